#include "platform/stack.hpp"

#include <algorithm>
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
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#endif

namespace platform::stack {

namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kMostStack = 1024 * kMiB;
// Smaller than this, a thread is not worth making: the caller's stack serves.
constexpr size_t kLeastStack = kMiB / 4;
// Where the overflow handler runs: the alternate signal stack (Linux), the stack guarantee
// (Windows).
constexpr size_t kHandlerStack = 64 * 1024;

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
}

#ifdef _WIN32

// The thread-local slot that marks a deep thread for the exception handler (which must not
// allocate, as the C++ runtime's thread-local storage may on a first use).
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

unsigned __stdcall start(void* arg) {
  Job& job = *static_cast<Job*>(arg);
  // Room for the handler once the stack is spent.
  ULONG guarantee = kHandlerStack;
  const bool guarded = deepSlot != TLS_OUT_OF_INDEXES && ::SetThreadStackGuarantee(&guarantee);
  if (guarded) ::TlsSetValue(deepSlot, &job);
  runJob(job);
  if (guarded) ::TlsSetValue(deepSlot, nullptr);
  return 0;
}

size_t wantedStack() { return kMostStack; }

bool runOnThread(Job& job, size_t size) {
  // Reserved only: the system commits the pages as the stack grows into them.
  const uintptr_t made =
      ::_beginthreadex(nullptr, static_cast<unsigned>(size), start, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (made == 0) return false;
  const HANDLE thread = reinterpret_cast<HANDLE>(made);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return true;
}

#else

// Below the stack, never mapped for use: a frame larger than this could step over it.
constexpr size_t kGuard = 256 * 1024;

#ifndef TARN_SANITIZED
// The running thread's guard area, which only a deep thread sets, for its own faults.
thread_local uintptr_t guardBegin = 0;
thread_local uintptr_t guardEnd = 0;
struct sigaction previousFault {};

void onFault(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  if (at >= guardBegin && at < guardEnd) platform::oom::exitWithReport();
  // Not an overflow of ours: the fault comes again, and meets what would have met it.
  ::sigaction(SIGSEGV, &previousFault, nullptr);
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
    ::sigemptyset(&fault.sa_mask);
    ::sigaction(SIGSEGV, &fault, &previousFault);
#endif
    return true;
  }();
  (void)prepared;
}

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
#ifndef TARN_SANITIZED
  stack_t handlerStack{};
  handlerStack.ss_sp = job.handlerStack;
  handlerStack.ss_size = kHandlerStack;
  if (::sigaltstack(&handlerStack, nullptr) == 0) {
    guardBegin = reinterpret_cast<uintptr_t>(job.guard);
    guardEnd = guardBegin + kGuard;
  }
#endif
  runJob(job);
#ifndef TARN_SANITIZED
  guardBegin = guardEnd = 0;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
#endif
  return nullptr;
}

bool runOnThread(Job& job, size_t size) {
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
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  int made = ::pthread_attr_setstack(&attr, base + kGuard, size);
  if (made == 0) made = ::pthread_create(&thread, &attr, start, &job);
  ::pthread_attr_destroy(&attr);
  if (made != 0) return false;
  ::pthread_join(thread, nullptr);
  return true;
}

#endif

}  // namespace

void runDeep(void (*work)(void*), void* data) {
  if (onDeepStack) return work(data);
  prepare();
  Job job{.work = work, .data = data};
  bool ran = false;
  // A smaller stack where the larger cannot be had (a strict commit limit, a crowded space).
  for (size_t size = wantedStack(); !ran && size >= kLeastStack; size /= 2) ran = runOnThread(job, size);
  if (!ran) return work(data);
  if (job.thrown) std::rethrow_exception(job.thrown);
}

}  // namespace platform::stack
