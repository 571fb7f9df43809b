#include "platform/stack.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>

#include "platform/out_of_memory.hpp"

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#endif

namespace platform::stack {

namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kMostStack = 1024 * kMiB;
// Smaller than this, a stack is not worth making: the caller's serves.
constexpr size_t kLeastStack = kMiB / 4;
// Where the overflow handler runs: the alternate signal stack (Linux), the stack guarantee
// (Windows). Where the work runs without a thread of its own, a stop's handler runs there too.
constexpr size_t kHandlerStack = 64 * 1024;

std::atomic<bool> threadsRefused{false};

struct Job {
  void (*work)(void*) = nullptr;
  void* data = nullptr;
  std::exception_ptr thrown;
#ifndef _WIN32
  char* guard = nullptr;  // the lowest address of the mapping
  char* handlerStack = nullptr;
#endif
};

thread_local bool onDeepStack = false;

void runJob(Job& job) {
  onDeepStack = true;
  try {
    job.work(job.data);
  } catch (...) {
    job.thrown = std::current_exception();
  }
  onDeepStack = false;
}

#ifdef _WIN32

// The thread-local slot that marks a thread running deep work for the exception handler
// (which must not allocate, as the C++ runtime's thread-local storage may on a first use).
DWORD deepSlot = TLS_OUT_OF_INDEXES;

LONG CALLBACK onException(EXCEPTION_POINTERS* e) {
  if (e->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW && ::TlsGetValue(deepSlot) != nullptr) {
    platform::oom::exitWithReport();
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void prepare() {
  static const bool prepared = [] {
    deepSlot = ::TlsAlloc();
    if (deepSlot != TLS_OUT_OF_INDEXES) ::AddVectoredExceptionHandler(1, onException);
    return true;
  }();
  (void)prepared;
}

// While the work runs on this thread, whichever it is: room for the handler once the stack is
// spent, and the mark. A thread's guarantee only grows, and stays.
class Cover {
 public:
  explicit Cover(Job& job) {
    ULONG guarantee = kHandlerStack;
    if (deepSlot == TLS_OUT_OF_INDEXES || !::SetThreadStackGuarantee(&guarantee)) return;
    previous_ = ::TlsGetValue(deepSlot);
    covered_ = ::TlsSetValue(deepSlot, &job) != 0;
  }
  ~Cover() {
    if (covered_) ::TlsSetValue(deepSlot, previous_);
  }
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;

 private:
  void* previous_ = nullptr;
  bool covered_ = false;
};

unsigned __stdcall start(void* arg) {
  Job& job = *static_cast<Job*>(arg);
  const Cover cover(job);
  runJob(job);
  return 0;
}

size_t wantedStack() { return kMostStack; }

bool runOnStackOfItsOwn(Job& job, size_t size) {
  if (threadsRefused.load()) return false;
  // Reserved only: the system commits the pages as the stack grows into them.
  const uintptr_t made =
      ::_beginthreadex(nullptr, static_cast<unsigned>(size), start, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (made == 0) return false;
  const HANDLE thread = reinterpret_cast<HANDLE>(made);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return true;
}

void runOnCallersStack(Job& job) {
  const Cover cover(job);
  runJob(job);
}

#else

// Below the stack, never mapped for use: a frame larger than this could step over it.
constexpr size_t kGuard = 256 * 1024;

#ifndef TARN_SANITIZED
// The guard area of the stack that the running thread's deep work runs on, set only while it
// runs: a fault there is an overflow.
thread_local uintptr_t guardBegin = 0;
thread_local uintptr_t guardEnd = 0;
struct sigaction previousFault {};

void onFault(int, siginfo_t* info, void*) {
  // Sent by a process (kill, sigqueue, tgkill) rather than raised by a fault.
  const bool sent = info->si_code <= 0;
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  if (!sent && at >= guardBegin && at < guardEnd) platform::oom::exitWithReport();
  // Not an overflow of ours: it meets what would have met it without us. Ignored, a sent
  // signal stays ignored; a fault never is.
  struct sigaction before = previousFault;
  if (before.sa_handler == SIG_IGN) {
    if (sent) return;
    before.sa_handler = SIG_DFL;
  }
  ::sigaction(SIGSEGV, &before, nullptr);
  // A fault comes again as its instruction runs again; a sent signal, or the kernel's own
  // (a signal frame that did not fit, which no instruction repeats), is raised again, taken
  // as this returns.
  if (sent || info->si_code == SI_KERNEL) ::raise(SIGSEGV);
}
#endif

void prepare() {
  static const bool prepared = [] {
#ifdef __GLIBC__
    // One heap for every thread: a thread's own arena reserves 64 MiB of address space, which
    // a limit on it may not hold (glibc then maps each allocation on its own).
    ::mallopt(M_ARENA_MAX, 1);
#endif
#ifndef TARN_SANITIZED
    struct sigaction fault {};
    fault.sa_sigaction = onFault;
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Nothing interrupts the report.
    ::sigfillset(&fault.sa_mask);
    ::sigaction(SIGSEGV, &fault, &previousFault);
#endif
    return true;
  }();
  (void)prepared;
}

// While the work runs on this thread: a fault in [begin, end) is an overflow, whose handler
// runs on `handlerStack`. Where the work runs without a thread of its own, the thread takes
// every other signal too (a stop), and their handlers move to that stack for the time: one
// run on a stack the work has nearly spent would fault and be taken for an overflow. (Under
// the sanitizers, their handler is in charge and nothing is covered.)
class Cover {
 public:
  Cover(uintptr_t begin, uintptr_t end, char* handlerStack, bool everySignal) {
#ifndef TARN_SANITIZED
    stack_t mine{};
    mine.ss_sp = handlerStack;
    mine.ss_size = kHandlerStack;
    if (begin >= end || ::sigaltstack(&mine, &previousStack_) != 0) return;
    covered_ = true;
    guardBegin = begin;
    guardEnd = end;
    for (int sig = 1; everySignal && sig < NSIG && sig <= 64; ++sig) {
      struct sigaction action {};
      if (sig == SIGSEGV || ::sigaction(sig, nullptr, &action) != 0) continue;
      if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN || (action.sa_flags & SA_ONSTACK) != 0) continue;
      action.sa_flags |= SA_ONSTACK;
      if (::sigaction(sig, &action, nullptr) == 0) moved_ |= uint64_t{1} << (sig - 1);
    }
#else
    (void)begin, (void)end, (void)handlerStack, (void)everySignal;
#endif
  }
  ~Cover() {
#ifndef TARN_SANITIZED
    if (!covered_) return;
    for (int sig = 1; sig <= 64; ++sig) {
      struct sigaction action {};
      if ((moved_ & (uint64_t{1} << (sig - 1))) == 0 || ::sigaction(sig, nullptr, &action) != 0) continue;
      action.sa_flags &= ~SA_ONSTACK;
      ::sigaction(sig, &action, nullptr);
    }
    guardBegin = guardEnd = 0;
    ::sigaltstack(&previousStack_, nullptr);
#endif
  }
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;

 private:
#ifndef TARN_SANITIZED
  stack_t previousStack_{};
  bool covered_ = false;
  uint64_t moved_ = 0;  // bit n-1: signal n
#endif
};

// What the process has mapped now, from /proc; 0 where that cannot be read.
size_t mappedBytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  size_t pages = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + static_cast<size_t>(text[i] - '0');
  return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

size_t wantedStack() {
  rlimit cap{};
  if (::getrlimit(RLIMIT_AS, &cap) != 0 || cap.rlim_cur == RLIM_INFINITY) return kMostStack;
  const size_t used = mappedBytes() + kGuard + kHandlerStack;
  if (used >= cap.rlim_cur) return 0;
  // A deep value takes a few times more heap than its walks take stack.
  return std::min(kMostStack, static_cast<size_t>(cap.rlim_cur - used) / 4);
}

void* start(void* arg) {
  Job& job = *static_cast<Job*>(arg);
  const auto guard = reinterpret_cast<uintptr_t>(job.guard);
  const Cover cover(guard, guard + kGuard, job.handlerStack, false);
  runJob(job);
  return nullptr;
}

// Every signal but those that the thread's own work raises (a fault, abort, a write to a closed
// pipe or past the file-size limit), which must reach it: the others, stops among them, are
// taken by the caller's thread, on a stack with room for their handlers.
sigset_t notForTheDeepThread() {
  sigset_t set;
  ::sigfillset(&set);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT, SIGPIPE, SIGXFSZ}) ::sigdelset(&set, sig);
  return set;
}

bool runOnThread(Job& job, char* stack, size_t size) {
  if (threadsRefused.load()) return false;
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  int made = ::pthread_attr_setstack(&attr, stack, size);
  if (made == 0) {
    // The thread starts with them blocked: a mask set by the thread itself would come too late
    // for a signal sent as it starts.
    const sigset_t blocked = notForTheDeepThread();
    sigset_t callers;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &callers);
    made = ::pthread_create(&thread, &attr, start, &job);
    ::pthread_sigmask(SIG_SETMASK, &callers, nullptr);
  }
  ::pthread_attr_destroy(&attr);
  if (made != 0) return false;
  ::pthread_join(thread, nullptr);
  return true;
}

// Where no thread can be made (a process or thread limit): the same stack, switched to on this
// thread. (Not under AddressSanitizer, which follows no such switch and whose reports would be
// false: there the work runs on the caller's stack, and its handler reports an overflow.)
#ifndef TARN_SANITIZED
// makecontext passes ints only, so the job's address goes in two halves.
void enterJob(unsigned high, unsigned low) {
  runJob(*reinterpret_cast<Job*>(static_cast<uintptr_t>(high) << 32 | low));
}

bool runOnContext(Job& job, char* stack, size_t size) {
  ucontext_t caller{};
  ucontext_t deep{};
  if (::getcontext(&deep) != 0) return false;
  deep.uc_stack.ss_sp = stack;
  deep.uc_stack.ss_size = size;
  deep.uc_link = &caller;
  const auto at = reinterpret_cast<uintptr_t>(&job);
  ::makecontext(&deep, reinterpret_cast<void (*)()>(enterJob), 2, static_cast<unsigned>(at >> 32),
                static_cast<unsigned>(at));
  const auto guard = reinterpret_cast<uintptr_t>(job.guard);
  const Cover cover(guard, guard + kGuard, job.handlerStack, true);
  return ::swapcontext(&caller, &deep) == 0;
}
#else
bool runOnContext(Job&, char*, size_t) { return false; }
#endif

bool runOnStackOfItsOwn(Job& job, size_t size) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  size -= size % page;
  // From the bottom: the guard, the stack, the handler's stack. Only touched pages are taken.
  const size_t total = kGuard + size + kHandlerStack;
  void* mapped =
      ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED) return false;
  struct Unmap {
    void* at;
    size_t size;
    ~Unmap() { ::munmap(at, size); }
  } unmap{mapped, total};
  char* const base = static_cast<char*>(mapped);
  if (::mprotect(base, kGuard, PROT_NONE) != 0) return false;
  job.guard = base;
  job.handlerStack = base + kGuard + size;
  return runOnThread(job, base + kGuard, size) || runOnContext(job, base + kGuard, size);
}

#ifndef TARN_SANITIZED
// Where the caller's stack overflows, read from /proc/self/maps with system calls only (there
// may be no room for more): below the main thread's stack, what it may still grow into (down
// to RLIMIT_STACK or the mapping below, whichever is nearer) and a large frame more; below
// another thread's, the guard mapping there. Empty where unknown.
struct Range {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

Range callersGuard() {
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct Line {
    uintptr_t begin = 0, end = 0;
    bool inaccessible = false;  // "---p"
  } previous, line;
  char text[256];
  size_t length = 0;
  bool longer = false;  // more than `text` holds: no [stack] line is
  Range found;
  auto parse = [&] {
    size_t at = 0;
    auto hex = [&] {
      uintptr_t v = 0;
      for (; at < length; ++at) {
        const char c = text[at];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) break;
        v = v << 4 | static_cast<uintptr_t>(d);
      }
      ++at;  // the separator
      return v;
    };
    line.begin = hex();
    line.end = hex();
    line.inaccessible = at + 3 <= length && text[at] == '-' && text[at + 1] == '-' && text[at + 2] == '-';
    if (here < line.begin || here >= line.end) return false;
    constexpr char kMain[] = "[stack]";
    const size_t n = sizeof kMain - 1;
    if (!longer && length >= n && std::equal(kMain, kMain + n, text + length - n)) {
      rlimit limit{};
      uintptr_t lowest = previous.end;
      if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
          limit.rlim_cur + kGuard < line.end) {
        lowest = std::max(lowest, static_cast<uintptr_t>(line.end - limit.rlim_cur - kGuard));
      }
      found = {lowest, line.end};
    } else if (previous.inaccessible && previous.end == line.begin) {
      found = {previous.begin, line.begin};
    }
    return true;
  };
  char buf[4096];
  bool done = false;
  for (ssize_t n; !done && (n = ::read(fd, buf, sizeof buf)) > 0;) {
    for (ssize_t i = 0; i < n && !done; ++i) {
      if (buf[i] != '\n') {
        if (length < sizeof text) {
          text[length++] = buf[i];
        } else {
          longer = true;
        }
        continue;
      }
      done = parse();
      previous = line;
      length = 0;
      longer = false;
    }
  }
  ::close(fd);
  return found;
}

// The handler's stack where the work runs on the caller's: no mapping may be had, so it is
// kept from the start, with an inaccessible page below it, so that a handler that outgrew it
// would fault rather than write over what lies below. One thread at a time.
constexpr size_t kFence = 4096;
alignas(kFence) char callersHandlerStack[kFence + kHandlerStack];
std::atomic<bool> callersHandlerStackTaken{false};
#endif

void runOnCallersStack(Job& job) {
#ifndef TARN_SANITIZED
  if (!callersHandlerStackTaken.exchange(true)) {
    static const bool fenced = ::mprotect(callersHandlerStack, kFence, PROT_NONE) == 0;
    (void)fenced;
    const Range guard = callersGuard();
    {
      const Cover cover(guard.begin, guard.end, callersHandlerStack + kFence, true);
      runJob(job);
    }
    callersHandlerStackTaken.store(false);
    return;
  }
#endif
  runJob(job);
}

#endif

}  // namespace

void refuseThreads(bool refuse) { threadsRefused.store(refuse); }

void runDeep(void (*work)(void*), void* data) {
  if (onDeepStack) return work(data);
  prepare();
  Job job{.work = work, .data = data};
  bool ran = false;
  // A smaller stack where the larger cannot be had (a strict commit limit, a crowded space).
  for (size_t size = wantedStack(); !ran && size >= kLeastStack; size /= 2) ran = runOnStackOfItsOwn(job, size);
  if (!ran) runOnCallersStack(job);
  if (job.thrown) std::rethrow_exception(job.thrown);
}

}  // namespace platform::stack
