// A process that can start no thread and no process, as one in a pids cgroup at its limit, for a
// test's child that cannot be given that limit itself (root, whom RLIMIT_NPROC does not hold;
// no cgroup of its own): a seccomp filter answers every clone, fork and vfork with EAGAIN, as
// the kernel answers at the limit. Linux only; header-only.
#pragma once
#ifdef __linux__

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace testsupport {

// From now on, in the calling thread and what it execs. False where the system has no such
// filter (then nothing is refused). It allocates nothing, so a fork's child may call it.
inline bool refuseNewTasks() {
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#else
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#endif
  constexpr unsigned kRefused[] = {
    __NR_clone, __NR_clone3,
#ifdef __NR_fork
    __NR_fork,
#endif
#ifdef __NR_vfork
    __NR_vfork,
#endif
  };
  constexpr unsigned char kCount = sizeof kRefused / sizeof kRefused[0];
  sock_filter filter[kCount + 6] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  // Each refused call jumps over the ones after it and the ALLOW, to the refusal.
  for (unsigned char i = 0; i < kCount; ++i) {
    filter[4 + i] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kRefused[i], static_cast<unsigned char>(kCount - i), 0);
  }
  filter[4 + kCount] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  filter[5 + kCount] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA));
  sock_fprog program{static_cast<unsigned short>(kCount + 6), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
#else
  return false;
#endif
}

// Whether refuseNewTasks works here: "" if so, else why not, for GTEST_SKIP. Tried in a child.
inline std::string taskRefusalMissing() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(refuseNewTasks() ? 0 : 1);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return "cannot fork to try a seccomp filter";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "no seccomp filter can be set here";
}

}  // namespace testsupport
#endif
