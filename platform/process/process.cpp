#include "platform/process/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/text/text.hpp"

extern char** environ;

namespace platform::process {

namespace {

class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  void toNull(int fd) {
    const int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0);
  }
  void dup(int from, int to) { ::posix_spawn_file_actions_adddup2(&actions_, from, to); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Both ends close-on-exec: the child gets its end through dup2 only, and no other child
// inherits a stray copy that would keep the pipe from ending.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Result<> open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    read = fds[0];
    write = fds[1];
    return {};
  }
  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args,
                    const FileActions& actions) {
  // Output we hold must reach the shared descriptors before the child writes to them.
  std::cout.flush();
  std::cerr.flush();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int err = ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (err == 0) return pid;
  if (err == ENOENT && program.find('/') == std::string::npos) {
    return fail("exec: " + text::quote(program) + ": executable file not found in $PATH");
  }
  return fail("exec " + program + ": " + std::strerror(err));
}

Result<> wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(std::string("wait: ") + std::strerror(errno));
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return fail("exit status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    std::string name = ::strsignal(WTERMSIG(status));
    if (!name.empty()) {
      name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    }
    return fail("signal: " + name);
  }
  return fail("unexpected wait status " + std::to_string(status));
}

// Reads what is there; false at the end of the stream.
bool readSome(int fd, std::string& into) {
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.assign(buf, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    into.clear();
    return false;  // end, or an error that ends the stream just the same
  }
}

}  // namespace

Result<std::string> output(const std::string& program, const std::vector<std::string>& args) {
  Pipe out;
  TRY(out.open());
  FileActions actions;
  actions.dup(out.write, STDOUT_FILENO);
  actions.toNull(STDERR_FILENO);
  pid_t pid = TRY(spawn(program, args, actions));
  out.closeWrite();
  std::string captured;
  for (std::string chunk; readSome(out.read, chunk);) captured += chunk;
  out.closeRead();
  TRY(wait(pid));
  return text::trimSpace(captured);
}

Result<> run(const std::string& program, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err) {
  // The process's own streams are handed over as they are; anything else gets a pipe that
  // is copied into it.
  const bool directOut = &out == &std::cout;
  const bool directErr = &err == &std::cerr || &err == &std::clog;
  Pipe outPipe;
  Pipe errPipe;
  FileActions actions;
  if (!directOut) {
    TRY(outPipe.open());
    actions.dup(outPipe.write, STDOUT_FILENO);
  }
  if (!directErr) {
    TRY(errPipe.open());
    actions.dup(errPipe.write, STDERR_FILENO);
  }
  out.flush();
  err.flush();
  pid_t pid = TRY(spawn(program, args, actions));
  outPipe.closeWrite();
  errPipe.closeWrite();

  // Both pipes are drained together so that a child filling one of them never blocks.
  struct Source {
    Pipe& pipe;
    std::ostream& to;
  };
  Source sources[] = {{outPipe, out}, {errPipe, err}};
  for (;;) {
    pollfd fds[2];
    Source* owners[2];
    nfds_t n = 0;
    for (Source& s : sources) {
      if (s.pipe.read < 0) continue;
      fds[n] = {s.pipe.read, POLLIN, 0};
      owners[n++] = &s;
    }
    if (n == 0) break;
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      for (Source& s : sources) s.pipe.closeRead();  // the child then ends on SIGPIPE
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      std::string chunk;
      if (readSome(fds[i].fd, chunk)) {
        owners[i]->to.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      } else {
        owners[i]->pipe.closeRead();
      }
    }
  }
  TRY(wait(pid));
  out.flush();
  err.flush();
  if (!out || !err) return fail("write error");
  return {};
}

Result<> openURL(const std::string& url) {
#ifdef _WIN32
  const std::string opener = "rundll32";
  const std::vector<std::string> args = {"url.dll,FileProtocolHandler", url};
#else
  const std::string opener = "xdg-open";
  const std::vector<std::string> args = {url};
#endif
  // The opener's chatter must not mix into our standard output; its complaints stay visible.
  FileActions actions;
  actions.toNull(STDIN_FILENO);
  actions.toNull(STDOUT_FILENO);
  pid_t pid = TRY(spawn(opener, args, actions));
  return wait(pid);
}

}  // namespace platform::process
