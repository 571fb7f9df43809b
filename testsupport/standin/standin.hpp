// The stand-in program (standin/git.cpp) installed under another program's name, for tests
// that start git or the URL opener: it sits alone on PATH, records each call's arguments and
// answers as told. Needs TARN_STANDIN_GIT (link testsupport).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/fs.hpp"
#include "testsupport/test_home.hpp"

namespace testsupport {

class StandIn {
 public:
  // `name` without ".exe"; the program is copied in before the test can change the working
  // directory (TARN_STANDIN_GIT may be relative to the drive on Windows).
  explicit StandIn(const std::string& name) {
    for (const char* v : {"TARN_STANDIN_STDOUT", "TARN_STANDIN_STDERR", "TARN_STANDIN_EXIT", "TARN_STANDIN_ENV",
                          "TARN_STANDIN_HOLD", "TARN_STANDIN_CHILD", "TARN_STANDIN_KEEP", "TARN_STANDIN_STDIN",
                          "TARN_STANDIN_FDS", "TARN_STANDIN_STATUS"}) {
      ::unsetenv(v);
    }
    dir_ = platform::fs::makeTempDir("tarn-standin-*").value();
    bin_ = dir_ + platform::fs::kSeparator + "bin";
    std::filesystem::create_directory(platform::fs::nativePath(bin_));
#ifdef _WIN32
    const std::string file = name + ".exe";
#else
    const std::string file = name;
#endif
    std::filesystem::copy_file(TARN_STANDIN_GIT, platform::fs::nativePath(bin_ + platform::fs::kSeparator + file));
    ::setenv("TARN_STANDIN_LOG", log().c_str(), 1);
    ::setenv("PATH", bin_.c_str(), 1);
  }
  ~StandIn() {
    std::error_code ec;
    std::filesystem::remove_all(platform::fs::nativePath(dir_), ec);
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // What every later call writes and how it exits.
  void answer(const std::string& out, const std::string& err = "", int status = 0) {
    ::setenv("TARN_STANDIN_STDOUT", out.c_str(), 1);
    ::setenv("TARN_STANDIN_STDERR", err.c_str(), 1);
    ::setenv("TARN_STANDIN_EXIT", std::to_string(status).c_str(), 1);
  }

  // The arguments of every call so far, the program's name left out.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> call;
    std::string arg;
    for (char c : platform::fs::readFile(log()).value_or("")) {
      if (c == '\0') {
        call.push_back(std::exchange(arg, ""));
      } else if (c == '\n') {
        out.push_back(std::exchange(call, {}));
      } else {
        arg += c;
      }
    }
    return out;
  }

  // Every later call records these variables; environments() gives what each call saw.
  void watch(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ",") + name;
    ::setenv("TARN_STANDIN_ENV", list.c_str(), 1);
  }
  std::vector<std::map<std::string, std::string>> environments() const {
    std::vector<std::map<std::string, std::string>> out(1);
    std::string entry;
    for (char c : platform::fs::readFile(log() + ".env").value_or("")) {
      if (c == '\0') {
        const size_t eq = entry.find('=');
        out.back()[entry.substr(0, eq)] = entry.substr(eq + 1);
        entry.clear();
      } else if (c == '\n') {
        out.emplace_back();
      } else {
        entry += c;
      }
    }
    out.pop_back();
    return out;
  }

  // A later call with `word` among its arguments waits until it is killed, once it has
  // written its process id to heldPidFile().
  void holdAt(const std::string& word) { ::setenv("TARN_STANDIN_HOLD", word.c_str(), 1); }
  std::string heldPidFile() const { return log() + ".held"; }
  // A later call with `word` among its arguments ends at once, leaving a copy of itself held
  // there (holdAt(word) is set too); with `keepStreams` the copy holds the call's standard
  // streams, as a process git leaves may hold git's.
  void leaveChildAt(const std::string& word, bool keepStreams) {
    holdAt(word);
    ::setenv("TARN_STANDIN_CHILD", word.c_str(), 1);
    if (keepStreams) ::setenv("TARN_STANDIN_KEEP", "1", 1);
  }

  // Every later call reads its standard input to the end; stdinRead() is all they read.
  void readStdin() { ::setenv("TARN_STANDIN_STDIN", "1", 1); }
  std::string stdinRead() const { return platform::fs::readFile(log() + ".stdin").value_or(""); }

  // Every later call records the descriptors it was started with (Linux); descriptors() has
  // one line per call, the numbers separated by blanks.
  void recordDescriptors() { ::setenv("TARN_STANDIN_FDS", "1", 1); }
  std::vector<std::string> descriptors() const {
    std::vector<std::string> lines;
    std::string line;
    for (char c : platform::fs::readFile(log() + ".fds").value_or("")) {
      if (c == '\n') lines.push_back(std::exchange(line, ""));
      else line += c;
    }
    return lines;
  }
  // Every later call writes its own /proc/self/status to its standard output first (Linux).
  void reportStatus() { ::setenv("TARN_STANDIN_STATUS", "1", 1); }

  // A scratch directory of the test's own (the program's directory is inside it).
  const std::string& dir() const { return dir_; }
  // Empties PATH of the program, so that starting it fails.
  void uninstall() const { ::setenv("PATH", (dir_ + platform::fs::kSeparator + "empty").c_str(), 1); }

 private:
  std::string log() const { return dir_ + platform::fs::kSeparator + "calls"; }

  EnvGuard log_{"TARN_STANDIN_LOG"}, out_{"TARN_STANDIN_STDOUT"}, err_{"TARN_STANDIN_STDERR"},
      exit_{"TARN_STANDIN_EXIT"}, env_{"TARN_STANDIN_ENV"}, hold_{"TARN_STANDIN_HOLD"}, child_{"TARN_STANDIN_CHILD"},
      keep_{"TARN_STANDIN_KEEP"}, stdin_{"TARN_STANDIN_STDIN"}, fds_{"TARN_STANDIN_FDS"},
      status_{"TARN_STANDIN_STATUS"}, path_{"PATH"};
  std::string dir_, bin_;
};

}  // namespace testsupport
