// Test helpers for anything that reads the environment or the configuration: variables
// restored at the end of a scope, and a temporary HOME and XDG_CONFIG_HOME so that no test
// ever reads or writes the user's real configuration.
#pragma once

#include <stdlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// Restores one environment variable (set or unset) when it goes out of scope.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The TARNHOLD_ variables the program reads (token, login, base URL, repository): unset for
// the scope, each restored at its end. A test sets the ones it needs after it.
class NoTarnholdEnv {
 public:
  NoTarnholdEnv() {
    for (const char* v : {"TARNHOLD_TOKEN", "TARNHOLD_LOGIN", "TARNHOLD_BASE_URL", "TARNHOLD_REPO"}) ::unsetenv(v);
  }
  NoTarnholdEnv(const NoTarnholdEnv&) = delete;
  NoTarnholdEnv& operator=(const NoTarnholdEnv&) = delete;

 private:
  // Saved before the constructor's body clears them.
  EnvGuard token_{"TARNHOLD_TOKEN"}, login_{"TARNHOLD_LOGIN"}, baseURL_{"TARNHOLD_BASE_URL"}, repo_{"TARNHOLD_REPO"};
};

// A fresh directory that is HOME, with the per-user configuration directory at its ".config"
// (XDG_CONFIG_HOME, and AppData for Windows); removed at the end.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir_ = pattern;
    const std::string config = (dir_ / ".config").string();
    ::setenv("HOME", pattern.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("AppData", config.c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  EnvGuard home_{"HOME"}, xdg_{"XDG_CONFIG_HOME"}, appData_{"AppData"};
  std::filesystem::path dir_;
};

// Makes a directory the working directory until the end of the scope.
class WorkingDir {
 public:
  explicit WorkingDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;

 private:
  std::filesystem::path old_;
};

#ifndef _WIN32
// A null device of the test's own at `path` (character device 1,3, the null device's number on
// Linux), for tests of what must never be done to /dev/null: a fault then spoils only this
// node, never the machine's. Gives "" when made, else why not, for GTEST_SKIP.
inline std::string makeNullDevice(const std::string& path) {
  if (::geteuid() != 0) return "making a device node needs root";
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    return std::string("mknod ") + path + ": " + std::strerror(errno);
  }
  return "";
}
#endif

}  // namespace testsupport
