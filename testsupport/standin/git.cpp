// A stand-in for git in tests, where no real git is to be had (Windows): records each call's
// arguments and answers as the test told it through the environment.
//   TARN_STANDIN_LOG     file that gets one record per call: every argument followed by a NUL,
//                        then a line break
//   TARN_STANDIN_STDOUT  written to standard output as it is
//   TARN_STANDIN_STDERR  written to standard error
//   TARN_STANDIN_EXIT    exit status (0 when unset)
//   TARN_STANDIN_ENV     names of variables, separated by ",", whose values each call records
//                        in the log's ".env" file: NAME=VALUE followed by a NUL for each one
//                        that is set, then a line break
//   TARN_STANDIN_HOLD    a word: a call with it among its arguments, once recorded, writes its
//                        process id to "$TARN_STANDIN_LOG.held" and waits until it is killed
//   TARN_STANDIN_CHILD   a word: a call with it among its arguments hands itself to a copy
//                        started as its child (without this variable, its standard streams
//                        on nothing of ours), waits until the copy is held (TARN_STANDIN_HOLD
//                        names the same word) and ends, leaving the copy behind
//   TARN_STANDIN_KEEP    set: that copy keeps the caller's standard streams instead
//   TARN_STANDIN_STDIN   set: each call appends all of its standard input to
//                        "$TARN_STANDIN_LOG.stdin"
//   TARN_STANDIN_FDS     set (Linux): each call appends the descriptors it was started with,
//                        as numbers separated by blanks, and a line break, to
//                        "$TARN_STANDIN_LOG.fds"
//   TARN_STANDIN_STATUS  set (Linux): each call first writes its /proc/self/status to standard
//                        output
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/fs.hpp"
#include "platform/io.hpp"

bool append(const std::string& path, const std::string& record) {
  std::string old;
  if (auto had = platform::fs::readFile(path)) old = *had;
  return bool(platform::fs::writeFileAtomic(path, old + record, 0600));
}

bool among(const std::vector<std::string>& args, const char* variable) {
  auto word = platform::fs::lookupEnv(variable);
  return word && std::find(args.begin() + 1, args.end(), *word) != args.end();
}

// The copy of this call that TARN_STANDIN_CHILD asks for; false when it cannot be started.
bool startCopy([[maybe_unused]] char** argv) {  // the Windows copy reads its own command line
  if (!platform::fs::unsetEnv("TARN_STANDIN_CHILD")) return false;
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  if (::GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return false;
  std::wstring line = ::GetCommandLineW();
  const bool keep = platform::fs::lookupEnv("TARN_STANDIN_KEEP").has_value();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;  // none, unless kept: no pipe of our caller's stays open in the copy
  if (keep) {
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(self, line.data(), nullptr, nullptr, keep, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
    return false;
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return true;
#else
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!platform::fs::lookupEnv("TARN_STANDIN_KEEP")) {
    for (int fd = 0; fd <= 2; ++fd) ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  }
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  return err == 0;
#endif
}

#ifdef __linux__
// The descriptors open now, the listing's own left out, in ascending order.
std::string openDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
  std::vector<int> fds;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.' && std::atoi(e->d_name) != ::dirfd(dir)) fds.push_back(std::atoi(e->d_name));
  }
  ::closedir(dir);
  std::sort(fds.begin(), fds.end());
  std::string list;
  for (int fd : fds) {
    if (!list.empty()) list += ' ';
    list += std::to_string(fd);
  }
  return list;
}
#endif

int main(int argc, char** argv) {
#ifdef __linux__
  // Before anything of ours is opened.
  const std::string startedWith = std::getenv("TARN_STANDIN_FDS") != nullptr ? openDescriptors() : "";
  if (std::getenv("TARN_STANDIN_STATUS") != nullptr) {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, status)) > 0;) std::fwrite(buf, 1, n, stdout);
      std::fclose(status);
    }
  }
#endif
  platform::io::initStandardStreams();
  std::vector<std::string> args = platform::io::commandLine(argc, argv);
  if (auto log = platform::fs::lookupEnv("TARN_STANDIN_LOG"); log && among(args, "TARN_STANDIN_CHILD")) {
    if (!startCopy(argv)) return 125;
    for (int waited = 0; !platform::fs::readFile(*log + ".held"); ++waited) {
      if (waited == 4000) return 125;  // 20 s: the copy is not held
#ifdef _WIN32
      ::Sleep(5);
#else
      ::usleep(5000);
#endif
    }
    return 0;
  }
  if (auto log = platform::fs::lookupEnv("TARN_STANDIN_LOG")) {
    std::string record;
    for (size_t i = 1; i < args.size(); ++i) record += args[i] + '\0';
    if (!append(*log, record + '\n')) return 125;
    if (auto names = platform::fs::lookupEnv("TARN_STANDIN_ENV")) {
      std::string seen;
      for (size_t start = 0; start <= names->size();) {
        size_t end = std::min(names->find(',', start), names->size());
        const std::string name = names->substr(start, end - start);
        if (auto value = platform::fs::lookupEnv(name)) seen += name + '=' + *value + '\0';
        start = end + 1;
      }
      if (!append(*log + ".env", seen + '\n')) return 125;
    }
#ifdef __linux__
    if (platform::fs::lookupEnv("TARN_STANDIN_FDS") && !append(*log + ".fds", startedWith + '\n')) return 125;
#endif
    if (platform::fs::lookupEnv("TARN_STANDIN_STDIN")) {
      std::string in;
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) in.append(buf, n);
      if (!append(*log + ".stdin", in)) return 125;
    }
    if (among(args, "TARN_STANDIN_HOLD")) {
#ifdef _WIN32
      const std::string pid = std::to_string(::GetCurrentProcessId());
#else
      const std::string pid = std::to_string(::getpid());
#endif
      if (!platform::fs::writeFileAtomic(*log + ".held", pid, 0600)) return 125;
      for (;;) {
#ifdef _WIN32
        ::Sleep(INFINITE);
#else
        ::pause();
#endif
      }
    }
  }
  if (auto out = platform::fs::lookupEnv("TARN_STANDIN_STDOUT")) std::fwrite(out->data(), 1, out->size(), stdout);
  if (auto err = platform::fs::lookupEnv("TARN_STANDIN_STDERR")) std::fwrite(err->data(), 1, err->size(), stderr);
  auto status = platform::fs::lookupEnv("TARN_STANDIN_EXIT");
  return status ? std::atoi(status->c_str()) : 0;
}
