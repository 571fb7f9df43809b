#include "platform/interrupt.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <filesystem>

#include "platform/wide.hpp"
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform::interrupt {

namespace {

enum Kind : int { kFree = 0, kClaimed, kFile, kTree, kChild, kReaper, kJob, kConsole };

// Written by the main path before `kind` is published, read by the handler after it.
struct Slot {
  std::atomic<int> kind{kFree};
  intptr_t process = 0;
  intptr_t group = 0;
  uint32_t mode = 0;
  char path[4096] = {};
};

constexpr int kSlots = 16;
Slot slots[kSlots];
std::atomic<bool> stopping{false};

int claim(int kind, std::string_view path, intptr_t process, intptr_t group = 0, uint32_t mode = 0) {
  if (path.size() >= sizeof Slot::path) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].kind.compare_exchange_strong(expected, kClaimed)) continue;
    std::memcpy(slots[i].path, path.data(), path.size());
    slots[i].path[path.size()] = '\0';
    slots[i].process = process;
    slots[i].group = group;
    slots[i].mode = mode;
    slots[i].kind.store(kind, std::memory_order_release);
    return i;
  }
  return -1;
}

}  // namespace

Entry& Entry::operator=(Entry&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void Entry::release() {
  if (slot_ >= 0) slots[slot_].kind.store(kFree, std::memory_order_release);
  slot_ = -1;
}

bool requested() { return stopping.load(); }

#ifndef _WIN32
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

void pause(long nanoseconds) {
  timespec t{0, nanoseconds};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

long long nowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Calls `f` with the name of each entry of the open directory, from its start: getdents64,
// as opendir and readdir may allocate, which a signal handler must not. `f` returns whether
// it removed the entry.
template <class F>
bool forEachEntry(int dir, F f) {
  alignas(8) char buf[4096];
  bool removedAny = false;
  ::lseek(dir, 0, SEEK_SET);
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) return removedAny;
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buf + at);
      at += d->d_reclen;
      if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0 && f(d)) removedAny = true;
    }
  }
}

// Calls `f` with the pid of each child of `parent` (0: ours), as /proc lists them for each of
// its threads; false when there is no such list to read. System calls only.
template <class F>
bool forEachChild(F f, pid_t parent = 0) {
#ifdef __linux__
  char dir[48] = "/proc/self/task";
  if (parent > 0) {
    char digits[16];
    int n = 0;
    for (pid_t v = parent; v > 0 && n < 15; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    size_t len = 6;  // "/proc/"
    while (n > 0) dir[len++] = digits[--n];
    for (const char* c = "/task"; *c != '\0'; ++c) dir[len++] = *c;
    dir[len] = '\0';
  }
  const int tasks = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tasks < 0) return false;
  bool listed = false;
  forEachEntry(tasks, [&](const dirent64* d) {
    char path[64];
    size_t len = 0;
    for (const char* c = d->d_name; *c != '\0' && len < 40; ++c) path[len++] = *c;
    for (const char* c = "/children"; *c != '\0'; ++c) path[len++] = *c;
    path[len] = '\0';
    const int file = ::openat(tasks, path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    listed = true;
    // Space-separated decimal pids; a number may span two reads.
    char buf[512];
    long pid = -1;
    for (ssize_t got; (got = ::read(file, buf, sizeof buf)) > 0;) {
      for (ssize_t i = 0; i < got; ++i) {
        if (buf[i] >= '0' && buf[i] <= '9') {
          pid = (pid < 0 ? 0 : pid * 10) + (buf[i] - '0');
        } else if (pid > 0) {
          f(static_cast<pid_t>(pid));
          pid = -1;
        }
      }
    }
    if (pid > 0) f(static_cast<pid_t>(pid));
    ::close(file);
    return false;
  });
  ::close(tasks);
  return listed;
#else
  (void)f;
  (void)parent;
  return false;
#endif
}

// SIGCONT to every process below `pid`: a stopped git told to end waits in its clean-up for
// its children, which are stopped too.
void continueBelow(pid_t pid, int depth = 0) {
  if (depth >= 32) return;
  forEachChild(
      [&](pid_t child) {
        ::kill(child, SIGCONT);
        continueBelow(child, depth + 1);
      },
      pid);
}

// Reaps every child of ours that has ended; true when none is left at all.
bool reapAll() {
  for (;;) {
    const pid_t got = ::waitpid(-1, nullptr, WNOHANG);
    if (got > 0) continue;
    return got < 0 && errno == ECHILD;
  }
}

// SIGTERM, then SIGCONT, as service managers do: a stopped job (Ctrl-Z) acts on it too.
void terminate(pid_t pid) {
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
}

// In a reaper: `git` (0: already reaped) and every process of ours, which is all that git
// started, with SIGTERM now and to each newcomer (what a process that ends leaves to us), one
// deadline of 2 s for all of them, then SIGKILL until no child of ours is left.
void stopEveryChild(pid_t git) {
  constexpr int kMaxTermed = 128;
  pid_t termed[kMaxTermed];
  int nTermed = 0;
  auto term = [&](pid_t pid) {
    for (int i = 0; i < nTermed; ++i) {
      if (termed[i] == pid) return;
    }
    if (nTermed < kMaxTermed) termed[nTermed++] = pid;
    terminate(pid);
    continueBelow(pid);
  };
  if (git > 0) term(git);
  const long long deadline = nowNs() + 2'000'000'000;
  while (nowNs() < deadline) {
    if (reapAll()) return;
    forEachChild(term);
    pause(5'000'000);
  }
  // A bounded number of rounds: a process stuck in the kernel must not keep us forever.
  for (int round = 0; round < 500; ++round) {
    forEachChild([](pid_t pid) { ::kill(pid, SIGKILL); });
    if (reapAll()) return;
    pause(2'000'000);
  }
}

// The registered children, and nothing else of ours: a child we did not start (a job of the
// shell that exec'd us, an orphan that a PID namespace hands its first process) is not ours
// to end. Each gets SIGTERM at once; a reaper then ends what its git started within the
// one deadline of 2 s and is given 3 s more; a plain child gets SIGKILL after the deadline.
// A registered pid is signalled only until it is reaped here.
void stopChildren() {
  struct Registered {
    pid_t pid;
    bool reaper;
  };
  Registered registered[kSlots];
  int n = 0;
  for (Slot& s : slots) {
    const int kind = s.kind.load(std::memory_order_acquire);
    if (kind != kChild && kind != kReaper) continue;
    registered[n++] = {static_cast<pid_t>(s.process), kind == kReaper};
    terminate(static_cast<pid_t>(s.process));
  }
  const long long start = nowNs();
  // A bounded number of rounds past the deadlines, as above.
  for (int round = 0; round < 3000; ++round) {
    const long long waited = nowNs() - start;
    bool left = false;
    for (int i = 0; i < n; ++i) {
      if (registered[i].pid <= 0) continue;
      const pid_t got = ::waitpid(registered[i].pid, nullptr, WNOHANG);
      if (got == registered[i].pid || (got < 0 && errno == ECHILD)) {
        registered[i].pid = 0;
        continue;
      }
      left = true;
      if (waited > (registered[i].reaper ? 5'000'000'000LL : 2'000'000'000LL)) ::kill(registered[i].pid, SIGKILL);
    }
    if (!left) return;
    pause(2'000'000);
  }
}

// Recursive removal with system calls only.
void removeEntries(int dir, int depth) {
  for (int pass = 0; pass < 64; ++pass) {
    const bool removedAny = forEachEntry(dir, [&](const dirent64* d) {
      const char* name = d->d_name;
      if (d->d_type != DT_DIR && ::unlinkat(dir, name, 0) == 0) return true;
      if (depth >= 64) return false;
      const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) return false;
      removeEntries(sub, depth + 1);
      ::close(sub);
      return ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
    });
    if (!removedAny) return;  // a pass that found nothing more to remove
  }
}

void removeTreeNow(const char* path) {
  const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  removeEntries(dir, 0);
  ::close(dir);
  ::rmdir(path);
}

void onSignal(int sig) {
  // The stop signals are blocked while this runs, so a second one waits, and ends us only
  // after the clean-up (as the first one does); one that reaches another thread meanwhile
  // waits here for the end.
  if (stopping.exchange(true)) {
    for (;;) ::pause();
  }
  // Children first: git must be gone before its directory is removed. Never our own process
  // group: it holds the other programs of the user's pipeline.
  stopChildren();
  for (Slot& s : slots) {
    const int kind = s.kind.load(std::memory_order_acquire);
    if (kind == kFile) ::unlink(s.path);
    if (kind == kTree) removeTreeNow(s.path);
  }
  // Only now is the default put back: reset on entry (SA_RESETHAND), a second signal could
  // end us in the moment between the kernel's reset and its blocking of the signal, before any
  // clean-up. The signal ends the program with its own status once it is unblocked. The first
  // process of a PID namespace cannot die by a signal of its own, which the kernel drops: it
  // ends with the status a shell gives a process ended by that signal, and the main path never
  // sees the stop.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(sig, &dfl, nullptr);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  ::raise(sig);
  ::sigprocmask(SIG_UNBLOCK, &self, nullptr);
  ::_exit(128 + sig);
}

sigset_t heldMask;

}  // namespace

void install() {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sa.sa_mask = handledSignals();
  sa.sa_flags = 0;  // no SA_RESTART: a blocking call returns to its loop
  for (int sig : kSignals) {
    struct sigaction old {};
    // A signal ignored by whoever started us stays ignored (nohup).
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

Hold::Hold() {
  const sigset_t set = handledSignals();
  ::sigprocmask(SIG_BLOCK, &set, &heldMask);
}

Hold::~Hold() { ::sigprocmask(SIG_SETMASK, &heldMask, nullptr); }

#else
namespace {

CRITICAL_SECTION registryLock;

// Until no process of the job is left, for at most 2 s.
void waitForJob(HANDLE job) {
  for (int i = 0; i < 200; ++i) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) ||
        info.ActiveProcesses == 0) {
      return;
    }
    ::Sleep(10);
  }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
      event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  // This runs on a thread of its own beside the main path, which may still be writing: the
  // registry lock keeps it from starting a child or making a file meanwhile.
  stopping.store(true);
  ::EnterCriticalSection(&registryLock);
  for (Slot& s : slots) {
    const int kind = s.kind.load(std::memory_order_acquire);
    if (kind == kChild) ::TerminateProcess(reinterpret_cast<HANDLE>(s.process), 130);
    if (kind == kJob) ::TerminateJobObject(reinterpret_cast<HANDLE>(s.group), 130);
  }
  for (Slot& s : slots) {
    const int kind = s.kind.load(std::memory_order_acquire);
    if (kind == kChild) ::WaitForSingleObject(reinterpret_cast<HANDLE>(s.process), 2000);
    if (kind == kJob) waitForJob(reinterpret_cast<HANDLE>(s.group));
  }
  for (Slot& s : slots) {
    const int kind = s.kind.load(std::memory_order_acquire);
    if (kind == kFile) {
      // Open files were opened for shared deletion: they go when the process ends.
      ::DeleteFileW(win::widen(s.path).c_str());
    } else if (kind == kTree) {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(win::widen(s.path)), ec);
    }
  }
  for (Slot& s : slots) {
    if (s.kind.load(std::memory_order_acquire) == kConsole) {
      ::SetConsoleMode(reinterpret_cast<HANDLE>(s.process), s.mode);
    }
  }
  // No exit handlers: the main path may hold the C runtime's locks.
  ::TerminateProcess(::GetCurrentProcess(), 130);
  return TRUE;
}

struct LockInit {
  LockInit() { ::InitializeCriticalSection(&registryLock); }
} lockInit;

}  // namespace

void install() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

Hold::Hold() { ::EnterCriticalSection(&registryLock); }
Hold::~Hold() { ::LeaveCriticalSection(&registryLock); }
#endif

Entry removeFile(std::string_view path) { return Entry(claim(kFile, path, 0)); }
Entry removeTree(std::string_view path) { return Entry(claim(kTree, path, 0)); }
Entry stopChild(intptr_t process) { return Entry(claim(kChild, "", process)); }
#ifdef _WIN32
Entry stopJob(intptr_t process, intptr_t job) { return Entry(claim(kJob, "", process, job)); }
Entry restoreConsoleMode(intptr_t console, uint32_t mode) { return Entry(claim(kConsole, "", console, 0, mode)); }
#endif

#ifndef _WIN32
Entry stopReaper(intptr_t process) { return Entry(claim(kReaper, "", process)); }
#endif

#ifdef __linux__
namespace {

// The text of a file under /proc ("" when it cannot be read).
std::string procText(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return "";
  std::string text;
  char buf[4096];
  for (ssize_t got; (got = ::read(file, buf, sizeof buf)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buf, static_cast<size_t>(got));
  }
  ::close(file);
  return text;
}

enum class Marked { kYes, kNo, kEnding };

// Whether the process's environment, as /proc shows it, holds the entry `mark`; kEnding when
// it has no memory left to tell (it is ending, and what it started comes to us).
Marked markedBy(pid_t pid, const std::string& mark) {
  const std::string environment = '\0' + procText(pid, "environ") + '\0';
  if (environment.find('\0' + mark + '\0') != std::string::npos) return Marked::kYes;
  // statm's first number, the pages of its memory, is 0 once it has let go of them.
  if (environment.size() == 2 && procText(pid, "statm").starts_with("0 ")) return Marked::kEnding;
  return Marked::kNo;
}

}  // namespace

std::string adoptOrphans() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Unique to this start among every process of the machine: no other reaper of ours, nor of
  // another tarn (in another PID namespace too), hands out the same.
  static unsigned starts = 0;
  timespec t{};
  ::clock_gettime(CLOCK_BOOTTIME, &t);
  return "TARN_REAPER=" + std::to_string(::getpid()) + "-" + std::to_string(++starts) + "-" +
         std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
}

void endAdopted(const std::string& mark) {
  // What was told apart is not read again: `spared` runs on as it is.
  std::vector<pid_t> termed, spared;
  auto among = [](const auto& pids, pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); };
  const long long deadline = nowNs() + 2'000'000'000;
  // A bounded number of rounds past the deadline: a process stuck in the kernel must not keep
  // us forever.
  for (int late = 0; late < 500;) {
    const bool killing = nowNs() > deadline;
    bool left = false;
    forEachChild([&](pid_t pid) {
      if (among(spared, pid)) return;
      // One that ended: what it started came to us meanwhile, and is looked at next round.
      if (::waitpid(pid, nullptr, WNOHANG) == pid) {
        left = true;
        return;
      }
      if (!among(termed, pid)) {
        const Marked marked = markedBy(pid, mark);
        if (marked == Marked::kNo) spared.push_back(pid);
        if (marked == Marked::kEnding) left = true;
        if (marked != Marked::kYes) return;
        termed.push_back(pid);
        terminate(pid);
        continueBelow(pid);
      }
      left = true;
      if (killing) ::kill(pid, SIGKILL);
    });
    if (!left) return;
    if (killing) ++late;
    pause(killing ? 2'000'000 : 5'000'000);
  }
}

namespace {
// Whether whoever started us ignores SIGTERM: then only ours tells the reaper of a stop.
bool reaperTermIgnored = false;
}  // namespace

bool becomeReaper(int parent) {
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) return false;
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return false;
  ::prctl(PR_SET_NAME, "tarn-reaper");
  struct sigaction old {};
  reaperTermIgnored = ::sigaction(SIGTERM, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
  // Our handler must never run here, and a terminal's signals reach git, not the reaper;
  // SIGTERM and SIGCHLD are taken one by one below, and a failed write of the status gives
  // EPIPE rather than the end.
  sigset_t taken;
  sigemptyset(&taken);
  for (int sig : {SIGTERM, SIGCHLD, SIGPIPE}) sigaddset(&taken, sig);
  ::sigprocmask(SIG_SETMASK, &taken, nullptr);
  for (int sig : {SIGTERM, SIGCHLD}) ::signal(sig, SIG_DFL);
  for (int sig : {SIGINT, SIGHUP}) ::signal(sig, SIG_IGN);
  return true;
}

void reap(int child, int statusFd, int parent) {
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, SIGTERM);
  sigaddset(&wake, SIGCHLD);
  for (;;) {
    // What the child leaves is reaped as it ends; its own end is reported and leaves what it
    // started running, handed on to whoever adopts orphans above us.
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(-1, &status, WNOHANG)) > 0) {
      if (got != child) continue;
      // Ended by a stop signal (the terminal's Ctrl-C reaches git first): a stop, which ends
      // what it started before the status goes.
      if (WIFSIGNALED(status) &&
          (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGHUP)) {
        stopEveryChild(0);
      }
      while (::write(statusFd, &status, sizeof status) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    if (got < 0 && errno == ECHILD) ::_exit(127);
    siginfo_t info{};
    if (::sigwaitinfo(&wake, &info) != SIGTERM) continue;
    // Ours, or our end (the parent-death signal), is a stop; another's only when it would
    // have reached git too.
    if (reaperTermIgnored && info.si_pid != parent && ::getppid() == parent) continue;
    stopEveryChild(child);
    ::_exit(128 + SIGTERM);
  }
}
#endif

}  // namespace platform::interrupt
