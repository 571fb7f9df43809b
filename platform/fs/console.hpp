// Colour on a terminal: whether text written to a stream may hold escape sequences. A Windows
// console shows them only once its virtual-terminal processing is on, so we turn it on and
// put the console's mode back before the program ends, on a stop too; a console that refuses
// (older Windows) gets plain text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

namespace platform::fs {

// ENABLE_VIRTUAL_TERMINAL_PROCESSING of a console's output mode.
inline constexpr uint32_t kVirtualTerminalProcessing = 0x0004;

// A console's output mode as the system reads and sets it for a descriptor, replaceable in
// tests. `get` gives none for a descriptor that is no console; `set` is false when the
// console refuses the mode. POSIX has no such mode: a terminal (a character device) reads as
// a console whose processing is on, as it shows escape sequences as they come.
struct ConsoleMode {
  std::function<std::optional<uint32_t>(int fd)> get;
  std::function<bool(int fd, uint32_t mode)> set;
};

// The descriptor behind the process's own streams and an OutFile's; -1 for any other stream.
int streamFd(const std::ostream& out);

// Puts `calls` in place of the ones in use (the system's) and gives those back.
ConsoleMode replaceConsoleMode(ConsoleMode calls);

// Whether `out` is a terminal that shows escape sequences; a console that does not yet is
// asked to, and its mode is put back by restoreConsoleModes.
bool showsEscapes(const std::ostream& out);

// Puts back the modes that showsEscapes changed, after flushing the standard streams. Runs at
// exit once a mode has changed; a stop does the same in the interrupt handler.
void restoreConsoleModes();

}  // namespace platform::fs
