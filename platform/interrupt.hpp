// What a stop by the user or the system must not leave behind: on SIGINT, SIGTERM or SIGHUP
// (Windows: Ctrl-C, Ctrl-Break, the console closing) the handler stops the registered child
// processes with what they started and waits for them, removes the registered files and
// directory trees, puts back the consoles' modes (Windows), and ends the program with the
// first signal's own status (re-raised; where that cannot end it, as the first process of a
// PID namespace, 128 + the signal's number; 130 on Windows): a second stop signal meanwhile
// is the same stop. The POSIX handler does only
// async-signal-safe work, so it acts at once, also while a transfer waits on a silent service.
#pragma once

#include <cstdint>
#include <string>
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
#else
  friend Entry stopReaper(intptr_t);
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
// registered. POSIX: SIGTERM (then SIGCONT, should it be stopped) to it at once, SIGKILL
// 2 s later. Windows: terminated, waited
// for 2 s. Nothing else of ours is signalled: what it started is left alone.
Entry stopChild(intptr_t process);
#ifdef _WIN32
// A child and everything it started: its process handle and the job object it runs in,
// terminated whole.
Entry stopJob(intptr_t process, intptr_t job);
#else
// A reaper (below) and, through it, its child and everything the child started: SIGTERM and
// SIGCONT to the reaper at once, which ends them within the one deadline of 2 s; waited for 3 s more,
// then killed.
Entry stopReaper(intptr_t process);
#endif

#ifdef __linux__
// A reaper is a process forked from ours, that starts one child (git) and adopts whatever
// that child's processes leave (a child subreaper), so that a stop ends what the child
// started and nothing else of ours. Both run with system calls only, as a fork of a process
// that may have other threads must.
//
// Makes the process just forked a reaper: told of a stop by SIGTERM from `parent` or by
// `parent`'s death, and never ended by a terminal's signals itself, which reach its child.
// Call it before the child is started; false when `parent` is already gone.
bool becomeReaper(int parent);
// With the child started: waits for it, reaping whatever its processes leave meanwhile, then
// writes its wait status (an int) to `statusFd` and ends at once, leaving what the child
// started running, unless the child died by a stop signal (SIGINT, SIGTERM, SIGHUP), which is
// a stop. On a stop, first ends the child and every process it left with SIGTERM and
// SIGCONT, 2 s later SIGKILL, until none is left. The child should get SIGKILL at our death
// (PR_SET_PDEATHSIG), as nothing else ends it if we are killed.
[[noreturn]] void reap(int child, int statusFd, int parent);
#endif

#ifdef __linux__
// Makes us a child subreaper too, so that what a reaper killed from outside (SIGKILL, the
// OOM killer) leaves comes to us, and returns a mark for the environment of that reaper's
// child: an entry (NAME=VALUE) unique to this start, which everything it starts inherits.
std::string adoptOrphans();
// What a reaper killed from outside left, ended as its stop would have: every child of ours
// whose environment holds `mark` (adoptOrphans' for that reaper) and what they leave us, with
// SIGTERM and SIGCONT, one deadline of 2 s, then SIGKILL. Every other child of ours (a job of
// the shell that exec'd us, an orphan that came to us meanwhile) is left alone, as is one of
// the child's that dropped the mark from its environment or cannot be read.
void endAdopted(const std::string& mark);
#endif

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
