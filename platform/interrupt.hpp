// What a stop by the user or the system must not leave behind: on SIGINT, SIGTERM or SIGHUP
// (Windows: Ctrl-C, Ctrl-Break, the console closing) the handler stops the registered child
// processes with what they started and waits for them, removes the registered files and
// directory trees, puts back the consoles' modes (Windows), and ends the program with the signal's own status (re-raised; 130 on
// Windows). The POSIX handler does only async-signal-safe work, so it acts at once, also
// while a transfer waits on a silent service.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::interrupt {

// Installs the handlers; called first in main (tests that need them call it too).
void install();

// One entry of the clean-up registry, taken back when destroyed or released. An entry that
// does not fit (a path of more than 4 KiB, a full registry) is simply not made.
class Entry {
 public:
  Entry() = default;
  Entry(Entry&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  Entry& operator=(Entry&& other) noexcept;
  ~Entry() { release(); }
  void release();

 private:
  friend Entry removeFile(std::string_view);
  friend Entry removeTree(std::string_view);
  friend Entry stopChild(intptr_t);
#ifdef _WIN32
  friend Entry stopJob(intptr_t, intptr_t);
  friend Entry restoreConsoleMode(intptr_t, uint32_t);
#endif
  explicit Entry(int slot) : slot_(slot) {}
  int slot_ = -1;
};

// A file to remove: the caller creates it inside a Hold, so a stop never removes a file that
// was not ours. On Windows the file must be open with FILE_SHARE_DELETE (or closed).
Entry removeFile(std::string_view path);
// A directory to remove with everything in it, after the children are stopped.
Entry removeTree(std::string_view path);
// A child to stop and wait for: a pid, on Windows a process handle that stays open while
// registered. POSIX: SIGTERM to it at once; SIGTERM too to each process of ours that appears
// meanwhile (what it started, once it ends, under AdoptOrphans); 2 s after the signal,
// SIGKILL to whatever of ours is left, until nothing is. Windows: terminated, waited for 2 s.
Entry stopChild(intptr_t process);
#ifdef _WIN32
// A child and everything it started: its process handle and the job object it runs in,
// terminated whole.
Entry stopJob(intptr_t process, intptr_t job);
#endif

// While one lives (Linux), the processes that our children leave behind when they end become
// our children rather than init's (a child subreaper), so that a stop finds and ends them.
// Elsewhere it does nothing.
class AdoptOrphans {
 public:
  AdoptOrphans();
  ~AdoptOrphans();
  AdoptOrphans(const AdoptOrphans&) = delete;
  AdoptOrphans& operator=(const AdoptOrphans&) = delete;

 private:
  bool was_ = false;
};

#ifdef _WIN32
// A console's output handle and the mode to put back (POSIX changes no console's mode).
Entry restoreConsoleMode(intptr_t console, uint32_t mode);
#endif

// Defers the handler while held (POSIX: the signals blocked; Windows: the registry locked),
// for the moment between creating a file or a child and registering it. Not nested.
class Hold {
 public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

// Whether a stop has begun (Windows: the handler runs beside the main path, which then
// starts no further child).
bool requested();

}  // namespace platform::interrupt
