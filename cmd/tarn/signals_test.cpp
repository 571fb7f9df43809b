// The built program stopped part-way, run twice at once and started with a closed stream:
// what it leaves behind and what it keeps. Each stop comes at a known point: the fake
// service holds the rest of the body, the stand-in git waits until it is killed, and the real
// git's remote helper waits on a server that never answers.
//
// POSIX only: signals, flock and closed descriptors. On Windows the console handler is shown
// in platform/interrupt_test.cpp and the lock in internal/config/config_test.cpp.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "internal/config/config.hpp"
#include "platform/fs/fs.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/raw_server.hpp"
#include "testsupport/spawn.hpp"
#include "testsupport/standin/standin.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::entry {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;

// Waits for a condition that another process brings about; fails the test after 20 s.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string slurp(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Started {
  pid_t pid = -1;
  // The wait status, within 20 s (the program is killed after that).
  int wait() {
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "tarn did not end";
    }
    return status;
  }
};

class Stopped : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TARNHOLD_TOKEN", "tok", 1);
    ::setenv("TMPDIR", scratch_.c_str(), 1);
    stdfs::create_directory(scratch_);
  }

  // The program, started with `closeFd` (if any) closed; its output is dropped and its
  // error output goes to a file.
  Started start(const std::vector<std::string>& words, int closeFd = -1) {
    std::vector<testsupport::Stream> streams = {{0, "/dev/null", O_RDONLY},
                                                {1, "/dev/null"},
                                                {2, errPath(), O_WRONLY | O_CREAT | O_APPEND}};
    if (closeFd >= 0) streams[static_cast<size_t>(closeFd)].path.clear();
    Started s{testsupport::spawnProgram(TARN_BINARY, words, streams)};
    EXPECT_NE(s.pid, -1) << TARN_BINARY;
    return s;
  }

  std::string errPath() const { return (home_.dir() / "stderr").string(); }
  std::string errText() const { return slurp(errPath()); }
  // The fallback's directories in TMPDIR (the stand-in keeps one of its own there too).
  std::vector<std::string> diffDirs() const {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(scratch_)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("tarn-pull-diff-")) names.push_back(name);
    }
    return names;
  }

  testsupport::TempHome home_;
  const stdfs::path dir_ = home_.dir();
  const std::string scratch_ = (home_.dir() / "tmp").string();
  testsupport::NoTarnholdEnv env_;
  testsupport::EnvGuard tmpdir_{"TMPDIR"};
};

// A 200 answer that promises `promised` bytes, sends `sent` of them and then holds.
testsupport::RawServer::Script partialBody(size_t promised, size_t sent, const std::string& fill) {
  return [=](testsupport::RawConnection& c) {
    if (c.request().empty()) return;
    std::string body;
    while (body.size() < sent) body += fill;
    body.resize(sent);
    c.send(testsupport::rawHead("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(promised)}) + body);
    while (!c.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
}

const int kStops[] = {SIGINT, SIGTERM, SIGHUP};

TEST_F(Stopped, AttachmentDownloadLeavesNoFile) {
  testsupport::RawServer server(partialBody(100000, 5000, "attachment "));
  for (int sig : kStops) {
    SCOPED_TRACE(::strsignal(sig));
    const stdfs::path out = dir_ / ("out-" + std::to_string(sig) + ".bin");
    const size_t asked = server.requests().size();
    Started tarn = start({"issue", "attachments", "download", "U-1", "--output-file", out.string(), "--base-url",
                          server.baseURL()});
    // The file is made before the request: once the service has the request, tarn waits.
    ASSERT_TRUE(eventually([&] { return server.requests().size() > asked; })) << errText();
    ASSERT_TRUE(stdfs::exists(out));
    ::kill(tarn.pid, sig);
    const int status = tarn.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(stdfs::exists(out));
  }
}

TEST_F(Stopped, DownloadKeepsEveryByteThatArrived) {
  // More than the 64 KiB that a buffered file would have held back.
  const size_t sent = 74752;
  testsupport::RawServer server(partialBody(200000, sent, "line of a log\n"));
  std::string want(sent, '\0');
  {
    std::string fill;
    while (fill.size() < sent) fill += "line of a log\n";
    want = fill.substr(0, sent);
  }
  const std::vector<std::vector<std::string>> commands = {{"run", "logs", "-R", "o/r", "42"},
                                                          {"artifact", "download", "-R", "o/r", "7"}};
  for (const auto& words : commands) {
    SCOPED_TRACE(words[0]);
    const stdfs::path out = dir_ / (words[0] + ".out");
    std::vector<std::string> args = words;
    args.insert(args.end(), {"--output-file", out.string(), "--base-url", server.baseURL()});
    Started tarn = start(args);
    // Written as it arrives, while the rest of the body is still held.
    ASSERT_TRUE(eventually([&] { return stdfs::exists(out) && stdfs::file_size(out) == sent; }))
        << (stdfs::exists(out) ? stdfs::file_size(out) : 0) << " bytes; " << errText();
    ::kill(tarn.pid, SIGTERM);
    const int status = tarn.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(slurp(out), want);
  }
}

// A service whose pull request 7 has no diff to download, so that `pr diff` falls back to
// git, which fetches both branches from `cloneURL`.
testsupport::RawServer::Script pullWithoutDiff(const std::string& cloneURL) {
  return [=](testsupport::RawConnection& c) {
    const std::string& head = c.request();
    if (head.empty()) return;
    if (head.find(".diff") != std::string::npos) {
      c.send(testsupport::rawHead("HTTP/1.1 404 Not Found", {"Content-Length: 0"}));
      return;
    }
    const std::string repo = R"({"full_name":"o/r","clone_url":")" + cloneURL + R"("})";
    const std::string pull = R"({"number":7,"base":{"ref":"main","repo":)" + repo + R"(},"head":{"ref":"topic","repo":)" +
                             repo + "}}";
    c.send(testsupport::rawHead("HTTP/1.1 200 OK", {"Content-Type: application/json",
                                                    "Content-Length: " + std::to_string(pull.size())}) +
           pull);
  };
}

TEST_F(Stopped, DiffFallbackStopsGitAndRemovesItsDirectory) {
  testsupport::RawServer server(pullWithoutDiff("https://git.example/o/r.git"));
  testsupport::StandIn git("git");
  git.holdAt("fetch");
  Started tarn = start({"pr", "diff", "-R", "o/r", "7", "--base-url", server.baseURL()});
  const bool held = eventually([&] { return stdfs::exists(git.heldPidFile()); });
  if (!held) ::kill(tarn.pid, SIGKILL);
  ASSERT_TRUE(held) << errText();
  const pid_t child = std::stoi(slurp(git.heldPidFile()));
  EXPECT_EQ(diffDirs().size(), 1u);
  // To tarn alone, as a service manager would: git is not in the signal's way.
  ::kill(tarn.pid, SIGTERM);
  const int status = tarn.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // Stopped and reaped by tarn: no orphan is left to run on.
  EXPECT_NE(::kill(child, 0), 0);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(diffDirs(), std::vector<std::string>{});
}

// The processes whose command line holds `word`; zombies have ended and are left out.
std::vector<pid_t> runningWith(const std::string& word) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = slurp(e.path() / "cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(word) == std::string::npos) continue;
    const std::string stat = slurp(e.path() / "stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] == 'Z') continue;
    pids.push_back(std::stoi(name));
  }
  return pids;
}

std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// The real git: git fetch starts its remote helper ("git remote-http", which starts
// git-remote-http) as a child of its own, a grandchild of tarn that the stand-in, which starts
// nothing, cannot show. The helper waits on a server that accepts and never answers.
TEST_F(Stopped, DiffFallbackStopsTheProcessesGitStarted) {
  if (onPath("git").empty()) GTEST_SKIP() << "no git on PATH: the remote helper needs the real git";
  testsupport::EnvGuard noSystem("GIT_CONFIG_NOSYSTEM");
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  testsupport::RawServer silent([](testsupport::RawConnection& c) {
    while (!c.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  const std::string cloneURL = silent.baseURL() + "/o/r.git";
  testsupport::RawServer service(pullWithoutDiff(cloneURL));
  for (int sig : kStops) {
    SCOPED_TRACE(::strsignal(sig));
    const size_t asked = silent.requests().size();
    Started tarn = start({"pr", "diff", "-R", "o/r", "7", "--base-url", service.baseURL()});
    const bool waiting = eventually([&] { return silent.requests().size() > asked && !runningWith(cloneURL).empty(); });
    if (!waiting) ::kill(tarn.pid, SIGKILL);
    ASSERT_TRUE(waiting) << errText();
    ::kill(tarn.pid, sig);
    const int status = tarn.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    // Waited for by tarn: nothing git started runs on once tarn has ended.
    const std::vector<pid_t> left = runningWith(cloneURL);
    EXPECT_EQ(left, std::vector<pid_t>{});
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    EXPECT_EQ(diffDirs(), std::vector<std::string>{});
  }
}

TEST_F(Stopped, ASaveRemovesTheCopiesOfKilledSaves) {
  const stdfs::path configDir = dir_ / ".config" / "tarn";
  stdfs::create_directories(configDir);
  std::ofstream(configDir / ".config.json.tmp-Kd83jQ") << R"({"logins":[{"name":"a","base_url":"x","token":"secret"}]})";
  Started tarn = start({"alias", "set", "co", "pr checkout"});
  const int status = tarn.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << errText();
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(configDir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"config.json", "config.json.lock"}));
}

// Both runs wait on the lock this test holds, each past its first read of the file; once
// the lock is free, each changes what the other saved.
TEST_F(Stopped, ConcurrentSavesKeepBothChanges) {
  const stdfs::path configDir = dir_ / ".config" / "tarn";
  stdfs::create_directories(configDir);
  const std::string config = (configDir / "config.json").string();
  const std::string lockPath = config + ".lock";
  auto held = platform::fs::FileLock::acquire(lockPath, std::chrono::milliseconds(0));
  ASSERT_OK(held);
  auto waitsOnLock = [&](pid_t pid) {
    std::error_code ec;
    for (const auto& fd : stdfs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
      if (stdfs::read_symlink(fd.path(), ec) == stdfs::path(lockPath)) return true;
    }
    return false;
  };
  Started a = start({"auth", "login", "add", "a", "--token", "ta"});
  Started b = start({"auth", "login", "add", "b", "--token", "tb"});
  ASSERT_TRUE(eventually([&] { return waitsOnLock(a.pid) && waitsOnLock(b.pid); })) << errText();
  held->reset();
  for (Started* s : {&a, &b}) {
    const int status = s->wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << errText();
  }
  auto cfg = config::Load(config);
  ASSERT_OK(cfg);
  ASSERT_TRUE(cfg->Logins);
  ASSERT_EQ(cfg->Logins->size(), 2u);
  EXPECT_NE(cfg->FindLogin("a"), nullptr);
  EXPECT_NE(cfg->FindLogin("b"), nullptr);
}

TEST_F(Stopped, ClosedStandardOutputIsLostOutput) {
  testsupport::RawServer server([](testsupport::RawConnection& c) {
    if (c.request().empty()) return;
    const std::string user = R"({"id":1,"login":"octo"})";
    c.send(testsupport::rawHead("HTTP/1.1 200 OK", {"Content-Type: application/json",
                                                    "Content-Length: " + std::to_string(user.size())}) +
           user);
  });
  Started tarn = start({"whoami", "--base-url", server.baseURL()}, STDOUT_FILENO);
  const int status = tarn.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_THAT(errText(), HasSubstr("write"));
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace tarn::entry
#endif
