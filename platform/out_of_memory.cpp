#include "platform/out_of_memory.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/interrupt.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace platform::oom {

namespace {

constexpr std::string_view kPlainReport = "Error: out of memory\n";

std::function<std::string()>& maker() {
  static std::function<std::string()> made;
  return made;
}

// Made before it is needed: by then there may be no memory to make it. Empty until made.
std::string& report() {
  static std::string text;
  return text;
}

void writeAll(const char* data, size_t size) noexcept {
#ifdef _WIN32
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(err, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
#else
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
#endif
}

}  // namespace

void setReportMaker(std::function<std::string()> make) { maker() = std::move(make); }

void prepareReport() {
  std::string text = maker() ? maker()() : std::string(kPlainReport);
  report() = std::move(text);
}

void exitWithReport() noexcept {
  // A stop under way ends the run itself, as a stop: its handler runs on another thread, or on
  // a stack of its own (platform/stack.hpp), never below this, and the report waits for it.
  if (interrupt::requested()) {
    for (;;) {
#ifdef _WIN32
      ::Sleep(INFINITE);
#else
      ::pause();
#endif
    }
  }
  const std::string_view text = report().empty() ? kPlainReport : std::string_view(report());
  writeAll(text.data(), text.size());
  std::_Exit(1);
}

}  // namespace platform::oom
