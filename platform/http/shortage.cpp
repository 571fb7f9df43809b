#include "platform/http/shortage.hpp"

#ifndef _WIN32
#include <netdb.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform::http {

#ifndef _WIN32
namespace {

// A lookup that ran out of memory leaves less room than this: its thread's stack stays mapped
// (glibc keeps it for the next thread), and what the lookup took (a few KiB to read /etc/hosts,
// tens of KiB for DNS) or the heap gives back after it is far less. A lookup that failed with
// more left failed for its own reasons.
constexpr size_t kLookupRoom = size_t{4} << 20;

// Under an address-space limit allocations fail, and curl's resolver thread, whose stack takes
// 8 MiB, runs short before the rest of the program.
bool addressSpaceLimited() {
  rlimit limit{};
  return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// A limit on tasks (RLIMIT_NPROC, a pids cgroup, the system's threads-max) refuses a process as
// it refuses a thread, and a vfork, which maps nothing, only for such a limit. So a thread that
// could not start met that limit where a vfork fails too, and had no room for its stack where
// a vfork starts.
bool taskLimitReached() {
  const pid_t child = ::vfork();
  if (child == 0) ::_exit(0);
  if (child < 0) return errno == EAGAIN;
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace

bool roomFor(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  ::munmap(p, bytes);
  return true;
}

ResolverShortage resolverShortage(bool threadFailed) {
  if (threadFailed) return taskLimitReached() ? ResolverShortage::threads : ResolverShortage::memory;
  return roomFor(kLookupRoom) ? ResolverShortage::none : ResolverShortage::memory;
}

// glibc 2.36 crashes in a lookup whose thread cannot allocate the state of the name services,
// which the process's first lookup of any kind makes: here it is made on this thread.
void prepareLookups() {
  if (!addressSpaceLimited()) return;
  static const bool prepared = ::getprotobyname("tcp") != nullptr;
  (void)prepared;
}
#else
// Windows sets no limit on threads short of memory: a thread that cannot start had no room.
ResolverShortage resolverShortage(bool threadFailed) {
  return threadFailed ? ResolverShortage::memory : ResolverShortage::none;
}

void prepareLookups() {}
#endif

}  // namespace platform::http
