#include "platform/fs/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>

#include "platform/wide.hpp"

#ifndef STDIN_FILENO
#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#endif
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <streambuf>
#include <vector>

#include "platform/fs/console.hpp"

namespace platform::fs {

namespace {

// "op path: reason", with errno kept as the payload.
Error osError(std::string_view op, std::string_view path, int code) {
  std::string msg(op);
  msg += ' ';
  msg += path;
  msg += ": ";
  msg += std::strerror(code);
  return Error::withPayload(std::move(msg), OSError{code});
}

std::unexpected<Error> failOS(std::string_view op, std::string_view path, int code = errno) {
  return std::unexpected<Error>(osError(op, path, code));
}

bool isSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Writes everything; 0, or the errno of the write that failed.
int writeFully(int fd, const char* data, size_t n) {
  while (n > 0) {
#ifdef _WIN32
    int k = ::_write(fd, data, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
#else
    ssize_t k = ::write(fd, data, n);
#endif
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += k;
    n -= static_cast<size_t>(k);
  }
  return 0;
}

#ifdef _WIN32
using mode_t = int;
#endif

Result<int> openFd(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
#ifdef _WIN32
  // Binary, never inherited; the UTF-8 name converted, not read in the ANSI code page.
  // Windows has no permission bits: the per-user profile protects our files.
  (void)mode;
  fd = ::_wopen(win::widen(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
#endif
  if (fd < 0) return failOS("open", path);
  return fd;
}

#ifdef _WIN32
// A new file that another handle may delete while it is open, as the console handler does
// on a stop (the file then goes when the process ends). errno is set on failure.
Result<int> createDeletable(const std::string& path, DWORD disposition) {
  HANDLE h = ::CreateFileW(win::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    errno = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS          ? EEXIST
            : code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND    ? ENOENT
            : code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES
                                                                              : EIO;
    return failOS("open", path);
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return failOS("open", path, EMFILE);
  }
  return fd;
}

using Stat = struct _stat64;
int statPath(const std::string& path, Stat* st) {
  // The C runtime's stat fails on "dir\\" though the directory exists.
  std::string_view p = path;
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\') && !(p.size() == 3 && p[1] == ':')) {
    p.remove_suffix(1);
  }
  return ::_wstat64(win::widen(p).c_str(), st);
}
int fstatFd(int fd, Stat* st) { return ::_fstat64(fd, st); }
#else
using Stat = struct stat;
int statPath(const std::string& path, Stat* st) { return ::stat(path.c_str(), st); }
int fstatFd(int fd, Stat* st) { return ::fstat(fd, st); }
#endif

// The directory part as written: cleaning it lexically would be wrong once a link is
// involved ("link/.." need not be ".").
std::string rawDir(const std::string& path) {
  size_t slash = path.size();
  while (slash > 0 && !isSeparator(path[slash - 1])) --slash;
  if (slash == 0) return ".";
  --slash;
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}


std::string randomDigits() {
  static std::mt19937_64 rng{std::random_device{}()};
  return std::to_string(rng() % 10000000000ULL);
}

}  // namespace

// Named, not anonymous: OutFile::Impl, outside that namespace, holds one.
namespace detail {

// An ostream buffer over a file descriptor: binary, buffered, and it remembers the first
// failed write so that close() can say why.
class FdBuf : public std::streambuf {
 public:
  FdBuf(int fd, std::string path, bool writeThrough)
      : fd_(fd), path_(std::move(path)), writeThrough_(writeThrough), buf_(64 * 1024) {
    setp(buf_.data(), buf_.data() + buf_.size());
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
      if (writeThrough_ && !drain()) return traits_type::eof();
    }
    return traits_type::not_eof(ch);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // Large blocks skip the buffer: downloads arrive in chunks bigger than it.
    if (writeThrough_ || n >= static_cast<std::streamsize>(buf_.size())) {
      if (!drain() || !put(s, static_cast<size_t>(n))) return 0;
      return n;
    }
    return std::streambuf::xsputn(s, n);
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  bool put(const char* data, size_t n) {
    if (error_ == 0) error_ = writeFully(fd_, data, n);
    return error_ == 0;
  }

  bool drain() {
    bool ok = put(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(buf_.data(), buf_.data() + buf_.size());
    return ok;
  }

  int fd_;
  std::string path_;
  bool writeThrough_;
  std::vector<char> buf_;
  int error_ = 0;
};

}  // namespace detail
using detail::FdBuf;

int streamFd(const std::ostream& out) {
  if (&out == &std::cout) return STDOUT_FILENO;
  if (&out == &std::cerr || &out == &std::clog) return STDERR_FILENO;
  if (auto* buf = dynamic_cast<const FdBuf*>(out.rdbuf())) return buf->fd();
  return -1;
}

std::filesystem::path nativePath(std::string_view utf8) {
  // A narrow string would be read in the ANSI code page on Windows.
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

bool isNotExist(const Error& e) {
  const OSError* os = e.as<OSError>();
  return os != nullptr && os->code == ENOENT;
}

Result<std::string> userConfigDir() {
#ifdef _WIN32
  auto appData = lookupEnv("AppData");
  if (!appData || appData->empty()) return fail("%AppData% is not defined");
  return *appData;
#else
  auto xdg = lookupEnv("XDG_CONFIG_HOME");
  if (xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg;
  auto home = lookupEnv("HOME");
  if (!home || home->empty()) {
    return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
  }
  return *home + "/.config";
#endif
}

Result<std::string> readFile(const std::string& path) {
  auto file = TRY(File::open(path));
  return io::readAll(*file);
}

#ifdef _WIN32
// Windows names are taken as given: links there need rights that ordinary users lack.
Result<std::string> resolveLinks(const std::string& path) { return path; }
#else
// Follows symbolic links to the file they finally name, so that replacing it keeps them.
Result<std::string> resolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;  // a new file, or a dangling link's target
      return failOS("lstat", current);
    }
    if (!S_ISLNK(st.st_mode)) return current;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size());
    if (n < 0) return failOS("readlink", current);
    std::string target(buf.data(), static_cast<size_t>(n));
    if (target[0] != '/') target = rawDir(current) + "/" + target;  // relative to the link
    current = target;
  }
  return failOS("open", path, ELOOP);
}
#endif

namespace {

// ".config.json.tmp-": what every temporary file of writeFileAtomic(path) begins with.
std::string atomicTempPrefix(const std::string& target) {
  // Appended piece by piece: GCC 12 at -O3 warns of "." + a temporary (-Wrestrict).
  std::string prefix = ".";
  prefix += baseName(target);
  prefix += ".tmp-";
  return prefix;
}

}  // namespace

void removeAtomicLeftovers(const std::string& path) {
  auto target = resolveLinks(path);
  if (!target) return;
  const std::string prefix = atomicTempPrefix(*target);
  std::error_code ec;
  std::filesystem::directory_iterator it(nativePath(rawDir(*target)), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::u8string name = it->path().filename().u8string();
    if (std::string_view(reinterpret_cast<const char*>(name.data()), name.size()).starts_with(prefix)) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

#ifdef _WIN32
Result<> writeFileAtomic(const std::string& path, std::string_view data, unsigned) {
  const std::string dir = rawDir(path);
  const std::string sep = dir.empty() || isSeparator(dir.back()) ? "" : "\\";
  std::string tmp;
  int fd = -1;
  interrupt::Entry removal;
  for (int attempt = 0; fd < 0; ++attempt) {
    tmp = dir + sep + atomicTempPrefix(path) + randomDigits();
    interrupt::Hold hold;
    auto opened = createDeletable(tmp, CREATE_NEW);
    if (opened) {
      fd = *opened;
      removal = interrupt::removeFile(tmp);  // a copy of every token must not outlive a stop
    } else if (errno != EEXIST || attempt >= 100) {
      return std::unexpected(opened.error());
    }
  }
  auto written = [&]() -> Result<> {
    if (int err = writeFully(fd, data.data(), data.size()); err != 0) return failOS("write", tmp, err);
    if (::_commit(fd) != 0) return failOS("sync", tmp);
    return {};
  }();
  const int closeErr = ::_close(fd) != 0 ? errno : 0;
  if (written && closeErr != 0) written = failOS("close", tmp, closeErr);
  const std::wstring wtmp = win::widen(tmp);
  // One step that replaces the old file, so a reader sees the old or the new one, whole.
  if (written && !::MoveFileExW(wtmp.c_str(), win::widen(path).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = ::GetLastError();
    const int err = code == ERROR_ACCESS_DENIED ? EACCES
                    : code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                                    : EIO;
    written = std::unexpected(Error::withPayload(
        "rename " + tmp + " " + path + ": " + win::systemMessage(code), OSError{err}));
  }
  if (!written) ::_wunlink(wtmp.c_str());
  return written;
}
#else
Result<> writeFileAtomic(const std::string& path, std::string_view data, unsigned newMode) {
  const std::string target = TRY(resolveLinks(path));
  mode_t mode = static_cast<mode_t>(newMode);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return failOS("stat", target);
  }

  std::string dir = rawDir(target);
  std::string tmp = (dir == "/" ? "" : dir) + "/" + atomicTempPrefix(target) + "XXXXXX";
  interrupt::Entry removal;
  int fd;
  {
    interrupt::Hold hold;
    fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // O_EXCL, mode 0600 while written
    if (fd < 0) return failOS("open", tmp);
    removal = interrupt::removeFile(tmp);  // a copy of every token must not outlive a stop
  }
  auto written = [&]() -> Result<> {
    if (int err = writeFully(fd, data.data(), data.size()); err != 0) return failOS("write", tmp, err);
    if (::fsync(fd) != 0) return failOS("sync", tmp);
    if (::fchmod(fd, mode) != 0) return failOS("chmod", tmp);
    return {};
  }();
  const int closeErr = ::close(fd) != 0 ? errno : 0;
  if (written && closeErr != 0) written = failOS("close", tmp, closeErr);
  if (written && ::rename(tmp.c_str(), target.c_str()) != 0) {
    written = failOS("rename", tmp + " " + target);
  }
  if (!written) ::unlink(tmp.c_str());
  return written;
}
#endif

#ifdef _WIN32
Result<> setMode(const std::string&, unsigned) { return {}; }
#else
Result<> setMode(const std::string& path, unsigned mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return failOS("chmod", path);
  return {};
}
#endif

Result<> mkdirAll(const std::string& path, unsigned mode) {
  Stat st;
  if (statPath(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return failOS("mkdir", path, ENOTDIR);
  }
  std::string parent = dirName(path);
#ifdef _WIN32
  // "C:" and "C:\\" are roots too.
  const bool root = parent.size() <= 3 && parent.size() >= 2 && parent[1] == ':';
  if (parent != path && parent != "." && parent != "/" && !root) TRY(mkdirAll(parent, mode));
  if (::_wmkdir(win::widen(path).c_str()) != 0) {
#else
  if (parent != path && parent != "." && parent != "/") TRY(mkdirAll(parent, mode));
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
#endif
    int err = errno;
    // Lost a race, or "a/b/." style paths: fine when a directory is there now.
    if (statPath(path, &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return failOS("mkdir", path, err);
  }
  return {};
}

Result<> remove(const std::string& path) {
#ifdef _WIN32
  const std::wstring wide = win::widen(path);
  if (::_wunlink(wide.c_str()) == 0) return {};
  int err = errno;
  if (::_wrmdir(wide.c_str()) == 0) return {};
#else
  if (::unlink(path.c_str()) == 0) return {};
  int err = errno;
  if (::rmdir(path.c_str()) == 0) return {};
#endif
  // Report the error that fits what the path is.
  if (errno != ENOTDIR) err = errno;
  return failOS("remove", path, err);
}

Result<> removeAll(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(nativePath(path), ec);
  if (ec) return failOS("remove", path, ec.value());
  return {};
}

bool isLockBusy(const Error& e) { return e.as<LockBusy>() != nullptr; }

namespace {

constexpr auto kLockPoll = std::chrono::milliseconds(20);

}  // namespace

#ifdef _WIN32
FileLock::~FileLock() {
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED at{};
  ::UnlockFileEx(h, 0, 1, 0, &at);
  ::CloseHandle(h);
}

Result<std::unique_ptr<FileLock>> FileLock::acquire(const std::string& path, std::chrono::milliseconds wait) {
  HANDLE h = ::CreateFileW(win::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return fail(Error::withPayload("open " + path + ": " + win::systemMessage(::GetLastError()), OSError{EACCES}));
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    OVERLAPPED at{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return std::unique_ptr<FileLock>(new FileLock(reinterpret_cast<intptr_t>(h)));
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      ::CloseHandle(h);
      return fail("lock " + path + ": " + win::systemMessage(code));
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    ::Sleep(static_cast<DWORD>(kLockPoll.count()));
  }
  ::CloseHandle(h);
  return fail(Error::withPayload("lock " + path + ": held by another process", LockBusy{}));
}
#else
FileLock::~FileLock() { ::close(static_cast<int>(handle_)); }  // closing releases the lock

Result<std::unique_ptr<FileLock>> FileLock::acquire(const std::string& path, std::chrono::milliseconds wait) {
  const int fd = TRY(openFd(path, O_CREAT | O_RDWR, 0600));
  std::unique_ptr<FileLock> lock(new FileLock(fd));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) return failOS("lock", path);
    if (std::chrono::steady_clock::now() >= deadline) break;
    ::usleep(static_cast<useconds_t>(std::chrono::microseconds(kLockPoll).count()));
  }
  return fail(Error::withPayload("lock " + path + ": held by another process", LockBusy{}));
}
#endif

Result<std::string> makeTempDir(std::string_view pattern, interrupt::Entry* removal) {
  for (char c : pattern) {
    if (isSeparator(c)) return fail("pattern contains path separator");
  }
  auto tmpdir = lookupEnv("TMPDIR");
#ifdef _WIN32
  std::string dir;
  if (tmpdir && !tmpdir->empty()) {
    dir = *tmpdir;
  } else {
    wchar_t buf[MAX_PATH + 2];
    DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
    if (n == 0 || n > MAX_PATH + 1) return fail("no temporary directory");
    dir = win::narrow(std::wstring_view(buf, n));
  }
  while (dir.size() > 3 && isSeparator(dir.back())) dir.pop_back();
#else
  std::string dir = tmpdir && !tmpdir->empty() ? *tmpdir : "/tmp";
#endif
  size_t star = pattern.rfind('*');
  std::string_view prefix = star == std::string_view::npos ? pattern : pattern.substr(0, star);
  std::string_view suffix = star == std::string_view::npos ? "" : pattern.substr(star + 1);
  for (int attempt = 0;; ++attempt) {
    std::string path = dir;
    if (path.empty() || !isSeparator(path.back())) path += kSeparator;
    path += prefix;
    path += randomDigits();
    path += suffix;
    interrupt::Hold hold;
#ifdef _WIN32
    const bool made = ::_wmkdir(win::widen(path).c_str()) == 0;
#else
    const bool made = ::mkdir(path.c_str(), 0700) == 0;
#endif
    if (made) {
      if (removal != nullptr) *removal = interrupt::removeTree(path);
      return path;
    }
    if (errno != EEXIST || attempt >= 10000) return failOS("mkdir", path);
  }
}

std::string dirName(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
#ifdef _WIN32
  // cleanPath knows only "/": the "\\" that ends the directory part goes here.
  while (i > 1 && path[i - 1] == '\\') --i;
#endif
  return cleanPath(path.substr(0, i));
}

std::string baseName(std::string_view path) {
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  return std::string(path.substr(i));
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t leadingDots = 0;  // ".." that a relative path cannot drop
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.size() > leadingDots) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
        ++leadingDots;
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

File::~File() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

Result<size_t> File::read(char* buf, size_t n) {
  for (;;) {
#ifdef _WIN32
    int k = ::_read(fd_, buf, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
#else
    ssize_t k = ::read(fd_, buf, n);
#endif
    if (k >= 0) return static_cast<size_t>(k);
    if (errno != EINTR) return failOS("read", path_);
  }
}

namespace {

// `st` is fd's own fstat.
bool regular(int fd, const Stat& st) {
#ifdef _WIN32
  // The C runtime's fstat calls every disk handle, a directory's too, a regular file.
  (void)st;
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info;
  return h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
  (void)fd;
  return S_ISREG(st.st_mode);
#endif
}

}  // namespace

std::optional<uint64_t> File::remainingSize() const {
  Stat st;
  if (fstatFd(fd_, &st) != 0 || !regular(fd_, st)) return std::nullopt;
#ifdef _WIN32
  int64_t offset = ::_lseeki64(fd_, 0, SEEK_CUR);
#else
  off_t offset = ::lseek(fd_, 0, SEEK_CUR);
#endif
  if (offset < 0) return std::nullopt;
  return offset >= st.st_size ? 0 : static_cast<uint64_t>(st.st_size - offset);
}

bool isNonRegular(const std::string& path) {
#ifdef _WIN32
  // Opened only to read its attributes, which needs no right to read it and shares with every
  // other opener; the handle's type then tells NUL and the other devices from a file.
  HANDLE h = ::CreateFileW(win::widen(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD type = ::GetFileType(h);
  BY_HANDLE_FILE_INFORMATION info;
  const bool other = type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ||
                     (type == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  ::CloseHandle(h);
  return other;
#else
  Stat st;
  return statPath(path, &st) == 0 && !S_ISREG(st.st_mode);
#endif
}

bool File::isRegular() const {
  Stat st;
  return fstatFd(fd_, &st) == 0 && regular(fd_, st);
}

#ifdef _WIN32
namespace {

// A directory opens as it does on POSIX systems (reading it then fails), so callers tell
// "not a regular file" from "cannot be opened" the same way on both.
Result<int> openDirectory(const std::string& path) {
  HANDLE h = ::CreateFileW(win::widen(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failOS("open", path, EACCES);
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return failOS("open", path, EACCES);
  }
  return fd;
}

}  // namespace
#endif

namespace {

Result<int> openForReading(const std::string& path, int flags) {
  auto opened = openFd(path, O_RDONLY | flags);
#ifdef _WIN32
  if (const OSError* os = opened ? nullptr : opened.error().as<OSError>(); os != nullptr && os->code == EACCES) {
    const DWORD attrs = ::GetFileAttributesW(win::widen(path).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) opened = openDirectory(path);
  }
#endif
  return opened;
}

#ifdef _WIN32
constexpr int kOpenWithoutWaiting = 0;  // opening waits on nothing there; the handle's type is checked next
// The device named NUL, in any letter case and in any directory.
bool isNullDevice(const Stat&, const std::string& path) {
  const std::string base = baseName(path);
  return base.size() == 3 && std::tolower(static_cast<unsigned char>(base[0])) == 'n' &&
         std::tolower(static_cast<unsigned char>(base[1])) == 'u' &&
         std::tolower(static_cast<unsigned char>(base[2])) == 'l';
}
#else
constexpr int kOpenWithoutWaiting = O_NONBLOCK;  // a FIFO without a writer would wait for one
// The null device under any name: the same character device as /dev/null.
bool isNullDevice(const Stat& st, const std::string&) {
  Stat null;
  return S_ISCHR(st.st_mode) && statPath("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         null.st_rdev == st.st_rdev;
}
#endif

}  // namespace

std::unique_ptr<File> File::owning(int fd, const std::string& path) {
  std::unique_ptr<File> file(new File(fd, true));
  file->path_ = path;
  return file;
}

Result<std::unique_ptr<File>> File::open(const std::string& path) {
  return owning(TRY(openForReading(path, 0)), path);
}

namespace {

std::unexpected<Error> notRegular(const std::string& path) {
  return std::unexpected(Error::withPayload("read " + path + ": not a regular file", NotRegularFile{}));
}

}  // namespace

Result<std::unique_ptr<File>> File::openRegular(const std::string& path) {
  auto file = owning(TRY(openForReading(path, kOpenWithoutWaiting)), path);
  Stat st;
  if (fstatFd(file->fd_, &st) != 0) return failOS("stat", path);
  if (!regular(file->fd_, st)) return notRegular(path);
#ifndef _WIN32
  // Read as any other file from here: blocking.
  const int flags = ::fcntl(file->fd_, F_GETFL);
  if (flags < 0 || ::fcntl(file->fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return failOS("fcntl", path);
#endif
  return file;
}

Result<std::string> readRegularFile(const std::string& path, uint64_t limit) {
  auto file = File::owning(TRY(openForReading(path, kOpenWithoutWaiting)), path);
  Stat st;
  if (fstatFd(file->fd_, &st) != 0) return failOS("stat", path);
  if (!regular(file->fd_, st)) {
    if (isNullDevice(st, path)) return std::string();
    return notRegular(path);
  }
  const auto tooLarge = [&] {
    return std::unexpected(
        Error::withPayload("read " + path + ": larger than " + std::to_string(limit) + " bytes", FileTooLarge{}));
  };
  if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > limit) return tooLarge();
  // The size is only a hint (the file may grow while it is read): no more than one byte past
  // the limit is ever read. The text is read into the string itself: a 64 KB buffer on the
  // stack put this call's callees on stack pages that a short run pays a fault for each.
  std::string data;
  size_t step = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096;  // +1: the end at once
  for (;;) {
    const uint64_t left = limit - data.size();
    const size_t want = left >= step ? step : static_cast<size_t>(left) + 1;
    const size_t have = data.size();
    data.resize(have + want);
    const size_t k = TRY(file->read(data.data() + have, want));
    data.resize(have + k);
    if (k == 0) return data;
    if (data.size() > limit) return tooLarge();
    step = 65536;
  }
}

std::unique_ptr<File> File::stdinStream() {
  std::unique_ptr<File> file(new File(STDIN_FILENO, false));
  file->path_ = "/dev/stdin";
  return file;
}

struct OutFile::Impl {
  Impl(int fd, const std::string& path, bool writeThrough)
      : fd(fd), buf(std::make_unique<FdBuf>(fd, path, writeThrough)),
        own(std::make_unique<std::ostream>(buf.get())), out(own.get()) {}
  explicit Impl(std::ostream& wrapped) : out(&wrapped) {}

  interrupt::Entry removal;
  int fd = -1;  // owned when >= 0
  std::unique_ptr<FdBuf> buf;
  std::unique_ptr<std::ostream> own;
  std::ostream* out = nullptr;
  bool closed = false;
};

OutFile::~OutFile() {
  if (impl_ && !impl_->closed) (void)close();
}

std::ostream& OutFile::stream() { return *impl_->out; }

Result<> OutFile::close() {
  Impl& impl = *impl_;
  if (impl.closed) return {};
  impl.closed = true;
  impl.out->flush();
  if (impl.fd < 0) {
    if (!*impl.out) return fail("write error");
    return {};
  }
  const int writeErr = impl.buf->error();
  const int closeErr = ::close(impl.fd) != 0 ? errno : 0;
  impl.fd = -1;
  if (writeErr != 0) return failOS("write", path_, writeErr);
  if (closeErr != 0) return failOS("close", path_, closeErr);
  return {};
}

Result<std::unique_ptr<OutFile>> OutFile::create(const std::string& path) {
  int fd = TRY(openFd(path, O_CREAT | O_TRUNC | O_RDWR, 0666));
  std::unique_ptr<OutFile> file(new OutFile());
  file->impl_ = std::make_unique<Impl>(fd, path, true);
  file->path_ = path;
  return file;
}

Result<std::unique_ptr<OutFile>> OutFile::createExclusive(const std::string& path, unsigned mode) {
  // Registered in the same breath: a stop between the two would leave the file, and one
  // before the creation must not remove a file of the same name that was not ours.
  interrupt::Hold hold;
#ifdef _WIN32
  (void)mode;
  int fd = TRY(createDeletable(path, CREATE_NEW));
#else
  int fd = TRY(openFd(path, O_CREAT | O_EXCL | O_WRONLY, static_cast<mode_t>(mode)));
#endif
  std::unique_ptr<OutFile> file(new OutFile());
  file->impl_ = std::make_unique<Impl>(fd, path, false);
  file->impl_->removal = interrupt::removeFile(path);
  file->path_ = path;
  return file;
}

void OutFile::keep() { impl_->removal.release(); }

std::unique_ptr<OutFile> OutFile::wrap(std::ostream& out) {
  std::unique_ptr<OutFile> file(new OutFile());
  file->impl_ = std::make_unique<Impl>(out);
  file->path_ = std::string("-");  // not = "-": GCC 12 at -O3 warns of that (-Wrestrict)
  return file;
}

namespace {

// Called right after a write or flush of `out` failed. Our own file buffer remembers why;
// behind a standard stream the C library's write has just set errno; any other stream has
// no system call behind it.
Error writeFailure(const std::ostream& out) {
  int code = streamFd(out) >= 0 ? errno : 0;
  std::string name = "standard output";
  if (const auto* buf = dynamic_cast<const FdBuf*>(out.rdbuf())) {
    name = buf->path();
    code = buf->error();
  }
  if (code != 0) return osError("write", name, code);
  return Error("write " + name + ": output stream failed");
}

}  // namespace

Result<> writeAll(std::ostream& out, std::string_view bytes) {
  errno = 0;
  if (out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return {};
  return fail(writeFailure(out));
}

Result<> flushAll(std::ostream& out) {
  errno = 0;
  if (out.flush()) return {};
  return fail(writeFailure(out));
}

bool isTerminal(const std::ostream& out) {
  int fd = streamFd(out);
#ifdef _WIN32
  // NUL is a character device too; only a console answers GetConsoleMode.
  DWORD mode = 0;
  return fd >= 0 && ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &mode);
#else
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
#endif
}

std::optional<std::string> lookupEnv(const std::string& name) {
#ifdef _WIN32
  // The system's own block, in UTF-16: the C runtime's copy is in the ANSI code page and
  // cannot hold an empty value.
  const std::wstring wname = win::widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return win::narrow(value);
    }
    value.resize(n);
  }
#else
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

Result<> setEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  if (!::SetEnvironmentVariableW(win::widen(name).c_str(), win::widen(value).c_str())) {
    return fail("setenv " + name + ": " + win::systemMessage(::GetLastError()));
  }
#else
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return failOS("setenv", name);
#endif
  return {};
}

Result<> unsetEnv(const std::string& name) {
#ifdef _WIN32
  if (!::SetEnvironmentVariableW(win::widen(name).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    return fail("unsetenv " + name + ": " + win::systemMessage(::GetLastError()));
  }
#else
  if (::unsetenv(name.c_str()) != 0) return failOS("unsetenv", name);
#endif
  return {};
}

}  // namespace platform::fs
