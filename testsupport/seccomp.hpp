// A kernel without close_range, or a process that can start no thread, as a test or a
// benchmark meets it in a process of its own: seccomp filters that make close_range fail (and
// can hold each close for a counter that lets it through), or refuse every new task. Linux on
// x86-64 only; header-only, so that the benchmarks, built without the tests, use it too.
#pragma once
#ifdef __linux__
#ifndef __x86_64__
#error "the filters name x86-64's system calls"
#endif

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

namespace detail {

// Installs a filter of `rules` for x86-64's system calls (the call's number loaded), which
// allows every call of another architecture: what seccomp returns, -1 where the system
// has no such filter. Allocates nothing.
inline long installFilter(std::initializer_list<sock_filter> rules, unsigned flags) {
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
  sock_filter filter[16] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  constexpr size_t kPrelude = 4;
  if (rules.size() > sizeof filter / sizeof filter[0] - kPrelude) return -1;
  std::copy(rules.begin(), rules.end(), filter + kPrelude);
  sock_fprog program{static_cast<unsigned short>(kPrelude + rules.size()), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
}

}  // namespace detail

// What `body` returns, run in a child of ours whose soft limit on open descriptors is `limit`
// (the hard one raised where it is lower, as root can); "skip: " and the reason when the limit
// cannot be had, "" when the child died.
inline std::string inChildWithLimit(rlim_t limit, const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return "";
  std::fflush(stdout);  // a start in the child would flush it
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    rlimit was{};
    ::getrlimit(RLIMIT_NOFILE, &was);
    const rlimit wanted{limit, std::max(limit, was.rlim_max)};
    const std::string said = ::setrlimit(RLIMIT_NOFILE, &wanted) == 0
                                 ? body()
                                 : "skip: the limit on open descriptors cannot be raised to " + std::to_string(limit);
    (void)!::write(report[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  ::close(report[0]);
  ::waitpid(pid, nullptr, 0);
  return said;
}

// From now on, in the calling thread and everything it forks and starts, close_range fails
// with `refused` unless that is 0 (ENOSYS as before Linux 5.9, EPERM as older container
// profiles answer); with `holdCloses`, each close waits for whoever reads the returned
// descriptor (a CloseCounter) to let it through. The returned descriptor, or -1 when the
// system has no such filter; 0 when there is nothing to read.
inline int filterCloses(int refused, bool holdCloses) {
  const unsigned onCloseRange =
      refused == 0 ? SECCOMP_RET_ALLOW : SECCOMP_RET_ERRNO | (static_cast<unsigned>(refused) & SECCOMP_RET_DATA);
  const unsigned onClose = holdCloses ? SECCOMP_RET_USER_NOTIF : SECCOMP_RET_ALLOW;
  const long got = detail::installFilter(
      {
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, onCloseRange),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, onClose),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      },
      holdCloses ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0);
  return got < 0 ? -1 : static_cast<int>(got);
}

// From now on, in the calling thread and what it execs, every clone, fork and vfork fails with
// EAGAIN, as the kernel answers a process in a pids cgroup at its limit: for a test's child
// that cannot be given such a limit itself (root, whom RLIMIT_NPROC does not hold; no cgroup
// of its own). False where the system has no such filter (then nothing is refused). It
// allocates nothing, so a fork's child may call it.
inline bool refuseNewTasks() {
  constexpr unsigned kRefusal = SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA);
  return detail::installFilter(
             {
                 BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 4, 0),
                 BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 3, 0),
                 BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fork, 2, 0),
                 BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_vfork, 1, 0),
                 BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                 BPF_STMT(BPF_RET | BPF_K, kRefusal),
             },
             0) >= 0;
}

// Whether refuseNewTasks works here: "" if so, else why not, for GTEST_SKIP. Tried in a child.
inline std::string taskRefusalMissing() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(refuseNewTasks() ? 0 : 1);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return "cannot fork to try a seccomp filter";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "no seccomp filter can be set here";
}

// Lets every close that the filter holds go through, counting those made by a fork of this
// process that has not exec'd (a process whose program is ours, but not the one whose thread
// installed the filter): the closes of a child's start before its program runs. Made before
// the filter, so that its own thread is not held, and given the filter's descriptor then.
class CloseCounter {
 public:
  CloseCounter() : thread_([this] { serve(); }) {}
  ~CloseCounter() { stop(); }
  void listen(int fd) { fd_.store(fd); }
  // Once nothing more can close under the filter (the program's last close behind it).
  void stop() {
    done_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // The closes of each such process, by pid.
  std::map<int, int> counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
  }
  // False when this kernel could not let a close through (before Linux 5.5): it failed
  // with ENOSYS instead, and what it was to close stayed open.
  bool letThrough() const { return letThrough_.load(); }

 private:
  void serve() {
    const std::string self = program(::getpid());
    while (!done_.load()) {
      const int fd = fd_.load();
      pollfd ready{fd, POLLIN, 0};
      if (fd < 0 || ::poll(&ready, 1, 10) <= 0 || (ready.revents & POLLIN) == 0) {
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      seccomp_notif call{};
      if (::ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) continue;
      // The caller waits in its close meanwhile, so its program is read as it is.
      const int pid = static_cast<int>(call.pid);
      const bool counted = pid != ::getpid() && program(pid) == self;
      seccomp_notif_resp answer{};
      answer.id = call.id;
      answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
      if (::ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &answer) != 0 && errno == EINVAL) {
        letThrough_.store(false);
        answer.flags = 0;
        answer.error = -ENOSYS;
        ::ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &answer);
      }
      if (counted) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++counts_[pid];
      }
    }
  }
  static std::string program(int pid) {
    char buf[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }

  std::atomic<int> fd_{-1};
  std::atomic<bool> done_{false};
  std::atomic<bool> letThrough_{true};
  std::mutex mutex_;
  std::map<int, int> counts_;
  std::thread thread_;
};

}  // namespace testsupport
#endif
