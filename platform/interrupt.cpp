#include "platform/interrupt.hpp"

#include <atomic>
#include <cstring>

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

enum Kind : int { kFree = 0, kClaimed, kFile, kTree, kChild, kGroup, kConsole };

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

// SIGTERM, then SIGKILL when the child has not ended within 2 s; reaped either way.
void stop(pid_t pid) {
  if (::kill(pid, SIGTERM) != 0) return;
  for (int i = 0; i < 200; ++i) {
    const pid_t got = ::waitpid(pid, nullptr, WNOHANG);
    if (got == pid || (got < 0 && errno != EINTR)) return;
    pause(10'000'000);
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Reaps what of the group is ours (its leader, and its orphans, whose reaper we are) until
// none of it is left; false when some of it still runs after `rounds` of 10 ms.
bool reapGroup(pid_t group, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    while (::waitpid(-group, nullptr, WNOHANG) > 0) {
    }
    if (::kill(-group, 0) != 0) return true;
    pause(10'000'000);
  }
  return false;
}

// The whole group, as stop() does one child.
void stopGroup(pid_t group) {
  if (::kill(-group, SIGTERM) != 0) return;
  if (reapGroup(group, 200)) return;
  ::kill(-group, SIGKILL);
  reapGroup(group, 200);
}

// Recursive removal with system calls only: opendir and readdir may allocate, which a
// signal handler must not.
void removeEntries(int dir, int depth) {
  alignas(8) char buf[4096];
  for (int pass = 0; pass < 64; ++pass) {
    ::lseek(dir, 0, SEEK_SET);
    bool removedAny = false;
    for (;;) {
      const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* d = reinterpret_cast<const dirent64*>(buf + at);
        at += d->d_reclen;
        const char* name = d->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (d->d_type != DT_DIR && ::unlinkat(dir, name, 0) == 0) {
          removedAny = true;
          continue;
        }
        if (depth >= 64) continue;
        const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        removeEntries(sub, depth + 1);
        ::close(sub);
        if (::unlinkat(dir, name, AT_REMOVEDIR) == 0) removedAny = true;
      }
    }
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
  stopping.store(true);
  // Children first: git must be gone before its directory is removed.
  for (Slot& s : slots) {
    const int kind = s.kind.load(std::memory_order_acquire);
    if (kind == kChild) stop(static_cast<pid_t>(s.process));
    if (kind == kGroup) stopGroup(static_cast<pid_t>(s.group));
  }
  for (Slot& s : slots) {
    const int kind = s.kind.load(std::memory_order_acquire);
    if (kind == kFile) ::unlink(s.path);
    if (kind == kTree) removeTreeNow(s.path);
  }
  // The disposition is the default again (SA_RESETHAND): the signal ends the program with
  // its own status once it is unblocked.
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  ::raise(sig);
  ::sigprocmask(SIG_UNBLOCK, &self, nullptr);
}

sigset_t heldMask;

}  // namespace

void install() {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sa.sa_mask = handledSignals();
  sa.sa_flags = SA_RESETHAND;  // no SA_RESTART: a blocking call returns to its loop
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
    if (kind == kGroup) ::TerminateJobObject(reinterpret_cast<HANDLE>(s.group), 130);
  }
  for (Slot& s : slots) {
    const int kind = s.kind.load(std::memory_order_acquire);
    if (kind == kChild) ::WaitForSingleObject(reinterpret_cast<HANDLE>(s.process), 2000);
    if (kind == kGroup) waitForJob(reinterpret_cast<HANDLE>(s.group));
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
Entry stopGroup(intptr_t process, intptr_t group) {
#ifdef __linux__
  // The processes of the group whose parent ends become ours rather than init's, so that a
  // stop can reap them and see the group gone at once.
  static const bool reaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)reaper;
#endif
  return Entry(claim(kGroup, "", process, group));
}
#ifdef _WIN32
Entry restoreConsoleMode(intptr_t console, uint32_t mode) { return Entry(claim(kConsole, "", console, 0, mode)); }
#endif

}  // namespace platform::interrupt
