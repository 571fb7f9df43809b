/*
 * Finds out whether a stream's console interprets escape sequences, tries to switch that on where
 * it is off, and later puts the changed modes back. `showsEscapes` records each change it makes,
 * and `restoreConsoleModes` undoes the records, at exit or when called earlier. Both go through a
 * replaceable pair of calls, and one mutex guards the calls and the records.
 */
#include "platform/fs/console.hpp"

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <vector>

#include "platform/interrupt.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace platform::fs {
namespace {

#ifdef _WIN32
HANDLE consoleHandle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }
#endif

ConsoleMode systemConsoleMode() {
#ifdef _WIN32
  return {
      .get = [](int fd) -> std::optional<uint32_t> {
        DWORD mode = 0;
        if (!::GetConsoleMode(consoleHandle(fd), &mode)) return std::nullopt;
        return mode;
      },
      .set = [](int fd, uint32_t mode) { return ::SetConsoleMode(consoleHandle(fd), mode) != 0; },
  };
#else
  return {
      .get = [](int fd) -> std::optional<uint32_t> {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
        // Reporting the bit as already set lets `showsEscapes` answer true for a character device
        // without reaching `set`, which always refuses here.
        return kVirtualTerminalProcessing;
      },
      .set = [](int, uint32_t) { return false; },
  };
#endif
}

struct Changed {
  int fd;
  uint32_t mode;  // the one to put back
  interrupt::Entry onStop;
};

struct State {
  std::mutex mu;
  ConsoleMode calls = systemConsoleMode();
  std::vector<Changed> changed;
};

// Never destroyed: restoring at exit may come after the static objects are gone.
State& state() {
  static State* s = new State;
  return *s;
}

}  // namespace

ConsoleMode replaceConsoleMode(ConsoleMode calls) {
  State& s = state();
  std::lock_guard lock(s.mu);
  // After the swap the parameter holds the previous calls, which the caller gets back and can
  // reinstall.
  std::swap(s.calls, calls);
  return calls;
}

bool showsEscapes(const std::ostream& out) {
  const int fd = streamFd(out);
  if (fd < 0) return false;
  State& s = state();
  std::lock_guard lock(s.mu);
  const std::optional<uint32_t> mode = s.calls.get(fd);
  if (!mode) return false;
  if (*mode & kVirtualTerminalProcessing) return true;
  {
    // A stop between the change and its record would leave the console changed.
    interrupt::Hold hold;
    if (!s.calls.set(fd, *mode | kVirtualTerminalProcessing)) return false;
    Changed changed{fd, *mode, {}};
#ifdef _WIN32
    changed.onStop = interrupt::restoreConsoleMode(reinterpret_cast<intptr_t>(consoleHandle(fd)), *mode);
#endif
    s.changed.push_back(std::move(changed));
  }
  // The initialiser of a local static runs once, so the handler is registered at the first change
  // and not again.
  static const bool atExit = std::atexit(restoreConsoleModes) == 0;
  (void)atExit;
  return true;
}

void restoreConsoleModes() {
  // What is still buffered was written for the mode being taken back.
  std::cout.flush();
  std::cerr.flush();
  State& s = state();
  std::lock_guard lock(s.mu);
  // Newest first, so if one descriptor was changed twice, its oldest recorded mode is written last
  // and stays.
  for (auto it = s.changed.rbegin(); it != s.changed.rend(); ++it) {
    s.calls.set(it->fd, it->mode);
    it->onStop.release();
  }
  s.changed.clear();
}

}  // namespace platform::fs
