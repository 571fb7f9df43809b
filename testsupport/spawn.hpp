// Starts a program for a test with its standard streams set as the test says (opened on a
// path, or closed), and returns at once with its process id; or runs one to its end for its
// exit status and peak memory. POSIX only; on Windows the tests start their programs with
// CreateProcessW. Header-only, so that the benchmarks, built without the tests, measure their
// runs with it too.
#pragma once
#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace testsupport {

struct Stream {
  int fd;
  std::string path;  // empty: closed
  int flags = O_WRONLY;
};

struct SpawnOptions {
  std::string dir;        // working directory; empty: ours
  bool newGroup = false;  // leads a process group of its own, as a shell's job does
};

// -1 when the start failed.
inline pid_t spawnProgram(const std::string& program, const std::vector<std::string>& words,
                          const std::vector<Stream>& streams, const SpawnOptions& options = {}) {
  std::vector<std::string> args = {program};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const Stream& s : streams) {
    if (s.path.empty()) {
      posix_spawn_file_actions_addclose(&actions, s.fd);
    } else {
      posix_spawn_file_actions_addopen(&actions, s.fd, s.path.c_str(), s.flags, 0600);
    }
  }
  if (!options.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (options.newGroup) {
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  }
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return err == 0 ? pid : -1;
}

// How a measured run is set up beyond its words.
struct Setup {
  std::vector<Stream> streams;
  // Set: standard output is a pipe whose bytes are handed here as they arrive.
  std::function<void(std::string_view)> output;
  // Not 0: the cap on the child's address space (RLIMIT_AS).
  rlim_t addressSpace = 0;
  // Not 0: the cap on the processes and threads of the child's user (RLIMIT_NPROC). Root is not
  // held to it, so root's child runs as nobody (65534) then, or ends with kCannotDropRoot.
  rlim_t tasks = 0;
  // Not 0: a child still running after this many seconds is ended by SIGALRM.
  unsigned seconds = 0;
};

inline constexpr int kCannotDropRoot = 125;

// In a fork's child, system calls only: root becomes the user nobody (65534), whom a limit on
// tasks (RLIMIT_NPROC) holds, as it does not hold root; any other user stays. Set the limit
// after this: set before, it would refuse the change of user's exec too. False where root
// could not change.
inline bool dropRoot() {
  constexpr uid_t kNobody = 65534;
  return ::geteuid() != 0 ||
         (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
          ::setresuid(kNobody, kNobody, kNobody) == 0);
}

struct Measured {
  int status = -1;   // -1 when no child could be made or it did not exit (127: exec failed)
  int signal = 0;    // the signal that ended it
  long peakKiB = 0;  // its peak resident set, from wait4
  double peakMiB() const { return static_cast<double>(peakKiB) / 1024.0; }
};

// Runs the program (looked up on PATH when named without a slash) to its end. It is forked
// rather than spawned: a spawned child, sharing its parent's memory until exec, starts with the
// parent's peak as its own; a forked one with what the parent holds at the time, less its
// files' pages. The child makes only calls that are safe after a fork in a process with threads.
inline Measured runMeasured(const std::string& program, const std::vector<std::string>& words,
                            const Setup& setup = {}) {
  std::vector<std::string> args = {program};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2] = {-1, -1};
  if (setup.output && ::pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit cap{setup.addressSpace, setup.addressSpace};
    if (setup.addressSpace != 0 && ::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(126);
    if (out[1] >= 0 && ::dup2(out[1], 1) < 0) ::_exit(126);
    for (const Stream& s : setup.streams) {
      if (s.path.empty()) {
        ::close(s.fd);
        continue;
      }
      const int fd = ::open(s.path.c_str(), s.flags, 0600);
      if (fd < 0) ::_exit(126);
      if (fd != s.fd && (::dup2(fd, s.fd) < 0 || ::close(fd) != 0)) ::_exit(126);
    }
    if (setup.tasks != 0) {
      if (!dropRoot()) ::_exit(kCannotDropRoot);
      const rlimit tasks{setup.tasks, setup.tasks};
      if (::setrlimit(RLIMIT_NPROC, &tasks) != 0) ::_exit(126);
    }
    if (setup.seconds != 0) ::alarm(setup.seconds);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (setup.output) {
    ::close(out[1]);
    char buf[1 << 16];
    if (pid > 0) {
      for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) setup.output({buf, static_cast<size_t>(n)});
    }
    ::close(out[0]);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return {};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0, usage.ru_maxrss};
}

}  // namespace testsupport
#endif
