// Starts a program for a test with its standard streams set as the test says (opened on a
// path, or closed), and returns at once with its process id. POSIX only; on Windows the
// tests start their programs with CreateProcessW.
#pragma once
#ifndef _WIN32

#include <fcntl.h>
#include <spawn.h>

#include <string>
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

}  // namespace testsupport
#endif
