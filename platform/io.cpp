#include "platform/io.hpp"

#include <algorithm>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

#include "platform/wide.hpp"

// The C runtime's own parse of the UTF-16 command line (msvcrt); CommandLineToArgvW would
// load shell32 at every start.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                              int* startInfo);
#endif

namespace platform::io {

#ifdef _WIN32
namespace {

// A console takes text in UTF-16; bytes written to it would be read in its code page. A
// sequence split between two writes is held until the rest arrives.
class ConsoleBuf : public std::streambuf {
 public:
  explicit ConsoleBuf(HANDLE console) : console_(console) { setp(buf_, buf_ + sizeof buf_); }

 protected:
  int_type overflow(int_type ch) override {
    if (!flush(false)) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return flush(true) ? 0 : -1; }

 private:
  // Length of the complete UTF-8 sequences at the front of [p, p+n).
  static size_t complete(const char* p, size_t n) {
    size_t i = n;
    size_t back = 0;
    while (i > 0 && back < 4 && (static_cast<unsigned char>(p[i - 1]) & 0xC0) == 0x80) --i, ++back;
    if (i == 0) return n;
    const unsigned char lead = static_cast<unsigned char>(p[i - 1]);
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return back + 1 < need ? i - 1 : n;
  }

  bool flush(bool all) {
    const size_t n = static_cast<size_t>(pptr() - pbase());
    const size_t k = all ? n : complete(pbase(), n);
    const std::wstring text = win::widen(std::string_view(pbase(), k));
    bool ok = true;
    for (size_t done = 0; done < text.size();) {
      DWORD wrote = 0;
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
      if (!::WriteConsoleW(console_, text.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
        ok = false;
        break;
      }
      done += wrote;
    }
    std::memmove(buf_, pbase() + k, n - k);
    setp(buf_, buf_ + sizeof buf_);
    pbump(static_cast<int>(n - k));
    return ok;
  }

  HANDLE console_;
  char buf_[4096];
};

void attachConsole(std::ostream& stream, DWORD which) {
  HANDLE h = ::GetStdHandle(which);
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return;
  static ConsoleBuf* bufs[2] = {};
  ConsoleBuf*& slot = bufs[which == STD_OUTPUT_HANDLE ? 0 : 1];
  if (slot == nullptr) slot = new ConsoleBuf(h);  // lives as long as the stream
  stream.flush();
  stream.rdbuf(slot);
}

}  // namespace

void initStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  attachConsole(std::cout, STD_OUTPUT_HANDLE);
  attachConsole(std::cerr, STD_ERROR_HANDLE);
  std::clog.rdbuf(std::cerr.rdbuf());
}

std::vector<std::string> commandLine(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = nullptr;
  wchar_t** env = nullptr;
  int startInfo = 0;
  if (__wgetmainargs(&n, &wide, &env, 0, &startInfo) < 0 || wide == nullptr) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) args.push_back(win::narrow(wide[i]));
  return args;
}
#else
void initStandardStreams() {
  // A closed 0, 1 or 2 would be taken by the first file or socket we open, and our output
  // would go into it. The null device takes its place, read-only: reads end at once, and
  // writes to 1 and 2 fail, so lost output is reported as lost.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDONLY);  // the lowest free number: fd
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

std::vector<std::string> commandLine(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}
#endif

Result<std::string> readAll(Reader& r, uint64_t limit) {
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    // At most one byte past the limit: it tells a source of exactly `limit` bytes from more.
    const uint64_t room = limit - out.size();
    const size_t want = room < sizeof buf ? static_cast<size_t>(room) + 1 : sizeof buf;
    size_t n = TRY(r.read(buf, want));
    if (n == 0) return out;
    if (n > room) {
      const std::string size = limit != 0 && limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                                                       : std::to_string(limit) + " bytes";
      return std::unexpected(Error::withPayload("more than " + size, TooLarge{limit}));
    }
    // Doubling from 64 KiB up to the limit: for a limit of 64 KiB times a power of two (as
    // kMaxUnsizedBytes is) an old buffer and its copy in the new one never pass the limit.
    if (out.size() + n > out.capacity()) {
      const uint64_t grown = std::max<uint64_t>(out.capacity() * uint64_t{2}, sizeof buf);
      out.reserve(static_cast<size_t>(std::max<uint64_t>(std::min(grown, limit), out.size() + n)));
    }
    out.append(buf, n);
  }
}

Result<size_t> StringReader::read(char* buf, size_t n) {
  size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

}  // namespace platform::io
