// The built program stopped part-way, run twice at once and started with a closed stream:
// what it leaves behind and what it keeps. Each stop comes at a known point: the fake
// service holds the rest of the body, the stand-in git waits until it is killed, and the real
// git's remote helper waits on a server that never answers.
//
// POSIX only: signals, flock and closed descriptors. On Windows the console handler is shown
// in platform/interrupt_test.cpp and the lock in internal/config/config_test.cpp.
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "internal/config/config.hpp"
#include "platform/fs/fs.hpp"
#include "platform/process/process.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/eventually.hpp"
#include "testsupport/fake_server.hpp"
#include "testsupport/raw_server.hpp"
#include "testsupport/spawn.hpp"
#include "testsupport/standin/standin.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::entry {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;

using testsupport::eventually;
using testsupport::slurp;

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

  // The program, started with `closeFd` (if any) closed; its output is dropped (or goes to
  // `outPath`) and its error output goes to a file.
  Started start(const std::vector<std::string>& words, int closeFd = -1, const testsupport::SpawnOptions& options = {},
                const std::string& outPath = "/dev/null") {
    std::vector<testsupport::Stream> streams = {{0, "/dev/null", O_RDONLY},
                                                {1, outPath, O_WRONLY | O_CREAT | O_TRUNC},
                                                {2, errPath(), O_WRONLY | O_CREAT | O_APPEND}};
    if (closeFd >= 0) streams[static_cast<size_t>(closeFd)].path.clear();
    Started s{testsupport::spawnProgram(TARN_BINARY, words, streams, options)};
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

// A service whose repository o/r and pull request 7 (no diff to download) are served from
// `cloneURL`, which `tag` (in the branch names too) tells apart from every other test's.
testsupport::RawServer::Script repoAndPull(const std::string& cloneURL, const std::string& tag) {
  return [=](testsupport::RawConnection& c) {
    const std::string& head = c.request();
    if (head.empty()) return;
    if (head.find(".diff") != std::string::npos) {
      c.send(testsupport::rawHead("HTTP/1.1 404 Not Found", {"Content-Length: 0"}));
      return;
    }
    const std::string repo = R"({"full_name":"o/r","clone_url":")" + cloneURL + R"("})";
    const std::string body = head.starts_with("GET /repos/o/r ")
                                 ? repo
                                 : R"({"number":7,"base":{"ref":"main-)" + tag + R"(","repo":)" + repo +
                                       R"(},"head":{"ref":"topic-)" + tag + R"(","repo":)" + repo + "}}";
    c.send(testsupport::rawHead("HTTP/1.1 200 OK", {"Content-Type: application/json",
                                                    "Content-Length: " + std::to_string(body.size())}) +
           body);
  };
}

TEST_F(Stopped, DiffFallbackStopsGitAndRemovesItsDirectory) {
  testsupport::RawServer server(repoAndPull("https://git.example/o/r.git", "x"));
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

// The processes whose command line or environment holds `word`; zombies have ended and are
// left out.
std::vector<pid_t> runningWith(const std::string& word) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string seen = slurp(e.path() / "cmdline") + slurp(e.path() / "environ");
    if (seen.find(word) == std::string::npos) continue;
    const std::string stat = slurp(e.path() / "stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] == 'Z') continue;
    pids.push_back(std::stoi(name));
  }
  return pids;
}

// The first number of a space-separated list in a file ("" or none: -1).
pid_t firstPid(const stdfs::path& file) {
  const std::string text = slurp(file);
  const size_t at = text.find_first_of("0123456789");
  return at == std::string::npos ? -1 : std::stoi(text.substr(at));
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

// Real git, whose fetch and clone start a remote helper ("git remote-http", which starts
// git-remote-http): tarn's grandchildren, which the stand-in cannot show. Every git
// command of tarn is stopped while its helper waits on a server that accepts and never
// answers, by a signal to tarn alone (as a service manager sends) or by SIGKILL to tarn's
// whole process group (as a supervisor's time-out does).
class RealGit : public Stopped {
 protected:
  void SetUp() override {
    Stopped::SetUp();
    if (onPath("git").empty()) GTEST_SKIP() << "no git on PATH";
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_TERMINAL_PROMPT", "0", 1);
  }
  // Runs git for the test's own set-up.
  static void git(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-c", "user.name=t", "-c", "user.email=t@t.example", "-c", "init.defaultBranch=main"};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_OK(platform::process::output("git", all));
  }
  testsupport::EnvGuard noSystem_{"GIT_CONFIG_NOSYSTEM"}, noPrompt_{"GIT_TERMINAL_PROMPT"}, tag_{"TARN_TEST_TAG"},
      runTarn_{"RUN_TARN"}, runBase_{"RUN_BASE"}, runWork_{"RUN_WORK"};
};

TEST_F(RealGit, AStopLeavesNoGitBehind) {
  testsupport::RawServer silent([](testsupport::RawConnection& c) {
    while (!c.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  struct Command {
    std::string name;
    std::vector<std::string> words;
  };
  const Command commands[] = {{"diff", {"pr", "diff", "-R", "o/r", "7"}},
                              {"checkout", {"pr", "checkout", "-R", "o/r", "7"}},
                              {"clone", {"repo", "clone", "o/r"}}};
  enum class To { kTarn, kGroup, kStoppedJob, kReaper };
  struct Stop {
    std::string name;
    To to;
    int sig;
  };
  const Stop stops[] = {
      {"int", To::kTarn, SIGINT},
      {"term", To::kTarn, SIGTERM},
      // No handler runs: what the group kill took is only gone once the kernel is done.
      {"group-kill", To::kGroup, SIGKILL},
      // Nothing of tarn's runs any more, but its reaper still ends git within the deadline.
      {"kill", To::kTarn, SIGKILL},
      // The whole group stopped (Ctrl-Z), then SIGTERM and SIGCONT to tarn alone: a stopped
      // git and its stopped helper are continued, and git's own clean-up ends its helper well
      // before the deadline's SIGKILL.
      {"stopped-job", To::kStoppedJob, SIGTERM},
      // From outside (the OOM killer): git dies with it, and what git started comes to tarn,
      // which ends it as a stop would and reports git's failure.
      {"reaper-kill", To::kReaper, SIGKILL},
  };
  for (const Stop& stop : stops) {
    for (const Command& command : commands) {
      const std::string tag = "tarn-stop-" + command.name + "-" + stop.name + "-" + std::to_string(::getpid());
      SCOPED_TRACE(tag);
      ::setenv("TARN_TEST_TAG", tag.c_str(), 1);
      const std::string cloneURL = silent.baseURL() + "/" + tag + "/r.git";
      testsupport::RawServer service(repoAndPull(cloneURL, tag));
      const stdfs::path work = dir_ / tag;
      stdfs::create_directories(work);
      if (command.name == "checkout") {
        git({"init", "-q", work.string()});
        git({"-C", work.string(), "remote", "add", "origin", cloneURL});
      }
      std::vector<std::string> words = command.words;
      words.insert(words.end(), {"--base-url", service.baseURL()});
      const size_t asked = silent.requests().size();
      Started tarn = start(words, -1, {.dir = work.string(), .newGroup = true});
      const bool waiting = eventually([&] { return silent.requests().size() > asked && !runningWith(cloneURL).empty(); });
      if (!waiting) ::kill(-tarn.pid, SIGKILL);
      ASSERT_TRUE(waiting) << errText();
      const std::string self = std::to_string(tarn.pid);
      if (stop.to == To::kStoppedJob) {
        ::kill(-tarn.pid, SIGSTOP);
        EXPECT_TRUE(eventually([&] { return slurp("/proc/" + self + "/stat").find(") T") != std::string::npos; }));
      }
      const auto stopped = std::chrono::steady_clock::now();
      switch (stop.to) {
        case To::kTarn:
          ::kill(tarn.pid, stop.sig);
          break;
        case To::kGroup:
          ::kill(-tarn.pid, stop.sig);
          break;
        case To::kStoppedJob:
          ::kill(tarn.pid, SIGTERM);
          ::kill(tarn.pid, SIGCONT);
          break;
        case To::kReaper:
          // tarn's one child.
          ::kill(firstPid("/proc/" + self + "/task/" + self + "/children"), SIGKILL);
          break;
      }
      const int status = tarn.wait();
      if (stop.to == To::kReaper) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop.sig) << status;
      }
      EXPECT_TRUE(eventually([&] { return runningWith(tag).empty(); })) << runningWith(tag).size();
      if (stop.to != To::kGroup) {
        EXPECT_LT(std::chrono::steady_clock::now() - stopped,
                  stop.to == To::kStoppedJob ? std::chrono::milliseconds(1500) : std::chrono::milliseconds(3000));
      }
      if (stop.sig != SIGKILL && command.name == "diff") {
        EXPECT_EQ(diffDirs(), std::vector<std::string>{});
      }
      for (pid_t pid : runningWith(tag)) ::kill(pid, SIGKILL);
      for (const std::string& d : diffDirs()) stdfs::remove_all(stdfs::path(scratch_) / d);
    }
  }
}

// Whether this machine lets us make a PID namespace (as root, with unshare).
bool canUnshare() {
  if (onPath("unshare").empty()) return false;
  auto ran = platform::process::output("unshare", {"-fp", "--mount-proc", "true"});
  return ran.has_value();
}

// Runs of the built program under wrappers (unshare, a shell), all started before any is
// stopped so that their waits overlap; each has a tag, a working directory and an error
// output of its own.
class Wrapped : public RealGit {
 protected:
  struct Run {
    std::string tag;
    stdfs::path work;
    std::string cloneURL;
    std::unique_ptr<testsupport::RawServer> service;
    Started wrapper;
    std::string err() const { return slurp(work / "stderr"); }
    // tarn itself: the wrapper once a shell has exec'd it, or unshare's child.
    pid_t tarn(bool underUnshare) const {
      if (!underUnshare) return wrapper.pid;
      const std::string id = std::to_string(wrapper.pid);
      return firstPid("/proc/" + id + "/task/" + id + "/children");
    }
  };

  // `argv` is the wrapper's, with the word "TARN" where the program goes, "BASE" where the
  // service's base URL does (as the value of --base-url after the words) and "WORK" for the
  // run's directory. A shell script finds them, as they may hold blanks, in the variables
  // RUN_TARN, RUN_BASE and RUN_WORK.
  Run& start(const std::string& name, std::vector<std::string> argv, const std::string& serviceURL = "") {
    auto run = std::make_unique<Run>();
    run->tag = "tarn-wrapped-" + name + "-" + std::to_string(::getpid());
    run->work = dir_ / run->tag;
    stdfs::create_directories(run->work);
    run->cloneURL = silent_.baseURL() + "/" + run->tag + "/r.git";
    run->service = std::make_unique<testsupport::RawServer>(repoAndPull(run->cloneURL, run->tag));
    const std::string base = serviceURL.empty() ? run->service->baseURL() : serviceURL;
    const std::pair<std::string, std::string> filled[] = {{"TARN", TARN_BINARY}, {"BASE", base}, {"WORK", run->work.string()}};
    for (const auto& [from, to] : filled) {
      std::ranges::replace(argv, from, to);
      ::setenv(("RUN_" + from).c_str(), to.c_str(), 1);
    }
    ::setenv("TARN_TEST_TAG", run->tag.c_str(), 1);
    const std::string program = argv.front();
    argv.erase(argv.begin());
    const std::vector<testsupport::Stream> streams = {{0, "/dev/null", O_RDONLY},
                                                      {1, "/dev/null", O_WRONLY},
                                                      {2, (run->work / "stderr").string(), O_WRONLY | O_CREAT | O_TRUNC}};
    run->wrapper.pid = testsupport::spawnProgram(onPath(program), argv, streams, {.dir = run->work.string(), .newGroup = true});
    EXPECT_NE(run->wrapper.pid, -1) << program;
    runs_.push_back(std::move(run));
    return *runs_.back();
  }
  // Whether git of this run waits on the silent server.
  bool gitWaits(const Run& run) const {
    const auto heads = silent_.requests();
    return std::ranges::any_of(heads, [&](const std::string& h) { return h.find(run.tag) != std::string::npos; }) &&
           !runningWith(run.cloneURL).empty();
  }
  void TearDown() override {
    // A run that the test left running (a failed assertion) is killed here.
    for (const auto& run : runs_) {
      if (run->wrapper.pid > 0 && ::waitpid(run->wrapper.pid, nullptr, WNOHANG) == 0) {
        ::kill(-run->wrapper.pid, SIGKILL);
        ::waitpid(run->wrapper.pid, nullptr, 0);
      }
      for (pid_t pid : runningWith(run->tag)) ::kill(pid, SIGKILL);
    }
    RealGit::TearDown();
  }

  testsupport::RawServer silent_{[](testsupport::RawConnection& c) {
    while (!c.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }};
  std::vector<std::unique_ptr<Run>> runs_;
};

// tarn as the first process of a PID namespace, as a container runs it: the kernel drops the
// signal that it raises again, so it ends with the status a shell gives that signal, prints
// no error of its own and leaves nothing running, in each of its roads.
TEST_F(Wrapped, AStopOfAContainersFirstProcessEndsByItsSignal) {
  if (!canUnshare()) GTEST_SKIP() << "unshare cannot make a PID namespace here";
  const std::vector<std::string> unshare = {"unshare", "-fp", "--mount-proc", "TARN"};
  auto words = [&](std::vector<std::string> w) {
    std::vector<std::string> all = unshare;
    all.insert(all.end(), w.begin(), w.end());
    all.insert(all.end(), {"--base-url", "BASE"});
    return all;
  };
  struct Case {
    std::string name;
    std::vector<std::string> words;
    int sig;
    bool group;          // the signal to the whole process group, as a terminal sends it
    bool toSilent = false;  // the request itself waits
  };
  const Case cases[] = {
      {"clone-term", {"repo", "clone", "o/r"}, SIGTERM, false},
      {"clone-hup", {"repo", "clone", "o/r"}, SIGHUP, false},
      {"clone-int", {"repo", "clone", "o/r"}, SIGINT, true},
      {"view-term", {"issue", "view", "-R", "o/r", "1"}, SIGTERM, false, true},
      {"diff-term", {"pr", "diff", "-R", "o/r", "7"}, SIGTERM, false},
  };
  std::vector<Run*> started;
  for (const Case& c : cases) started.push_back(&start(c.name, words(c.words), c.toSilent ? silent_.baseURL() : ""));
  for (size_t i = 0; i < std::size(cases); ++i) {
    Run& run = *started[i];
    const bool waiting = eventually([&] {
      if (run.tarn(true) <= 0) return false;
      if (!cases[i].toSilent) return gitWaits(run);
      const auto heads = silent_.requests();
      return std::ranges::any_of(heads, [](const std::string& h) { return h.starts_with("GET /repos/o/r/issues/1 "); });
    });
    ASSERT_TRUE(waiting) << cases[i].name << ": " << run.err();
  }
  const auto stopped = std::chrono::steady_clock::now();
  for (size_t i = 0; i < std::size(cases); ++i) {
    ::kill(cases[i].group ? -started[i]->wrapper.pid : started[i]->tarn(true), cases[i].sig);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    Run& run = *started[i];
    const int status = run.wrapper.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + cases[i].sig) << status;
    EXPECT_THAT(run.err(), ::testing::Not(HasSubstr("Error:")));
    EXPECT_EQ(runningWith(run.tag), std::vector<pid_t>{});
  }
  // Within the one 2 s deadline, with room for five stops at once on a busy two-core machine.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(6));
  EXPECT_EQ(diffDirs(), std::vector<std::string>{});
}

// tarn's reaper: the child of `tarn` named tarn-reaper (-1: none).
pid_t reaperOf(pid_t tarn) {
  const std::string self = std::to_string(tarn);
  std::istringstream children(slurp("/proc/" + self + "/task/" + self + "/children"));
  for (pid_t pid; children >> pid;) {
    if (slurp("/proc/" + std::to_string(pid) + "/comm") == "tarn-reaper\n") return pid;
  }
  return -1;
}

// What tarn inherits from the shell that exec'd it (a job of that shell, and an orphan of
// such a job, which comes to tarn once git has started, as a PID namespace's first process or
// as a child subreaper) is not git's: a stop ends git and leaves them running, and so does a
// reaper killed from outside, after which tarn ends only what git left. The orphan tells of
// a stop signal by a mark of its own: as the first process, tarn's end takes its namespace,
// and the orphan, with it.
TEST_F(Wrapped, AStopLeavesWhatGitDidNotStart) {
  const bool pidNamespace = canUnshare();
  const std::string clone = "exec \"$RUN_TARN\" repo clone o/r --base-url \"$RUN_BASE\"";
  // Orphaned once the test has seen git wait, and so after tarn started it.
  const std::string orphan =
      "(while [ ! -e \"$RUN_WORK/go\" ]; do sleep 0.05; done; "
      "setsid sh -c 'trap \"echo stopped > \\\"$RUN_WORK/mark\\\"\" TERM INT HUP; "
      "echo $$ > \"$RUN_WORK/left\"; sleep 60 & echo $! >> \"$RUN_WORK/left\"; wait' "
      "</dev/null >/dev/null 2>&1 &) & ";
  const std::string job = "sleep 60 & echo $! > \"$RUN_WORK/left\"; ";
  struct Case {
    std::string name;
    std::string script;
    int sig;  // to tarn, or SIGKILL to its reaper
    bool underUnshare = false;
    bool toReaper = false;
  };
  std::vector<Case> cases = {
      {"job-term", job + clone, SIGTERM},
      {"job-int", job + clone, SIGINT},
      {"orphan", orphan + clone, SIGTERM},
      {"job-reaper-kill", job + clone, SIGKILL, false, true},
      {"orphan-reaper-kill", orphan + clone, SIGKILL, false, true},
  };
  if (pidNamespace) {
    cases.push_back({"orphan-pid1", orphan + clone, SIGTERM, true});
    cases.push_back({"orphan-pid1-reaper-kill", orphan + clone, SIGKILL, true, true});
  }
  std::vector<Run*> started;
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"sh", "-c", c.script};
    if (c.underUnshare) argv.insert(argv.begin(), {"unshare", "-fp", "--mount-proc"});
    started.push_back(&start(c.name, argv));
  }
  auto leftPids = [](const Run& run) {
    std::vector<pid_t> pids;
    std::istringstream in(slurp(run.work / "left"));
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    std::sort(pids.begin(), pids.end());
    return pids;
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(eventually([&] { return gitWaits(*started[i]); })) << cases[i].name << ": " << started[i]->err();
    std::ofstream(started[i]->work / "go").close();
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const size_t want = cases[i].name.starts_with("orphan") ? 2 : 1;
    const bool left = eventually([&] { return leftPids(*started[i]).size() == want; });
    ASSERT_TRUE(left) << cases[i].name << ": " << started[i]->err();
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const pid_t tarn = started[i]->tarn(cases[i].underUnshare);
    ::kill(cases[i].toReaper ? reaperOf(tarn) : tarn, cases[i].sig);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Run& run = *started[i];
    const int status = run.wrapper.wait();
    if (cases[i].toReaper) {
      // git's death, reported.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      EXPECT_THAT(run.err(), HasSubstr("Error:"));
    } else if (cases[i].underUnshare) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + cases[i].sig) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == cases[i].sig) << status;
    }
    if (!cases[i].toReaper) {
      EXPECT_THAT(run.err(), ::testing::Not(HasSubstr("Error:")));
    }
    // git, its reaper and what git left are gone; what the shell started runs on.
    if (!cases[i].underUnshare) {
      EXPECT_EQ(runningWith(run.tag), leftPids(run));
    }
    EXPECT_FALSE(stdfs::exists(run.work / "mark"));
  }
}

// A pull request of a local repository whose topic branch adds `lines` numbered lines.
class LocalPull : public RealGit {
 protected:
  void SetUp() override {
    RealGit::SetUp();
    if (IsSkipped()) return;
    const std::string bare = (dir_ / "r.git").string();
    const std::string work = (dir_ / "work").string();
    git({"init", "-q", "--bare", bare});
    git({"init", "-q", work});
    git({"-C", work, "commit", "-q", "--allow-empty", "-m", "base"});
    git({"-C", work, "push", "-q", bare, "HEAD:refs/heads/main-x"});
    std::ofstream numbers(stdfs::path(work) / "numbers", std::ios::binary);
    for (int i = 0; i < 200000; ++i) numbers << i << '\n';
    numbers.close();
    git({"-C", work, "add", "numbers"});
    git({"-C", work, "commit", "-q", "-m", "topic"});
    git({"-C", work, "push", "-q", bare, "HEAD:refs/heads/topic-x"});
    service_ = std::make_unique<testsupport::RawServer>(repoAndPull("file://" + bare, "x"));
  }
  std::vector<std::string> diff() const { return {"pr", "diff", "-R", "o/r", "7", "--base-url", service_->baseURL()}; }
  std::unique_ptr<testsupport::RawServer> service_;
};

// A normal end of git leaves what it started running (a credential cache, a watcher), also
// when a later git of the same run is stopped: the stop ends only what that git started.
TEST_F(LocalPull, AStopOfTheCheckoutLeavesWhatTheFetchStarted) {
  const std::string tag = "tarn-stop-after-fetch-" + std::to_string(::getpid());
  ::setenv("TARN_TEST_TAG", tag.c_str(), 1);
  const std::string work = (dir_ / "work").string();
  const std::string left = (dir_ / "left").string();
  const std::string hook = (dir_ / "hook").string();
  git({"-C", work, "remote", "add", "origin", "file://" + (dir_ / "r.git").string()});
  // The fetch's upload-pack leaves a process in a session of its own.
  ::setenv("RUN_WORK", dir_.c_str(), 1);
  git({"-C", work, "config", "remote.origin.uploadpack",
       "setsid sh -c 'echo $$ > \"$RUN_WORK/left\"; exec sleep 60' </dev/null >/dev/null 2>&1 & git upload-pack"});
  // The checkout's hook waits, with a child of its own, until it is stopped.
  const stdfs::path hookFile = stdfs::path(work) / ".git" / "hooks" / "post-checkout";
  std::ofstream(hookFile, std::ios::binary) << "#!/bin/sh\nsleep 60 &\necho $$ > \"$RUN_WORK/hook\"\nwait\n";
  stdfs::permissions(hookFile, stdfs::perms::owner_all);
  Started tarn = start({"pr", "checkout", "-R", "o/r", "7", "--base-url", service_->baseURL()}, -1, {.dir = work});
  const bool waiting = eventually([&] { return firstPid(hook) > 0; });
  if (!waiting) ::kill(tarn.pid, SIGKILL);
  ASSERT_TRUE(waiting) << errText();
  const pid_t leftPid = firstPid(left);
  ASSERT_GT(leftPid, 0);
  ::kill(tarn.pid, SIGTERM);
  const int status = tarn.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(runningWith(tag), std::vector<pid_t>{leftPid});
  for (pid_t pid : runningWith(tag)) ::kill(pid, SIGKILL);
}

// git writes the diff straight to tarn's output: a reader that goes away or a full device
// meets git, which says so and fails, and tarn reports it and cleans up.
TEST_F(LocalPull, TheDiffMeetsAClosedReaderOrAFullDevice) {
  const std::string fifo = (dir_ / "reader").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened first: posix_spawn returns only once tarn's side of it is open.
  const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(in, 0);
  Started reader = start(diff(), -1, {}, fifo);
  ::fcntl(in, F_SETFL, 0);
  std::string first(10, '\0');
  size_t got = 0;
  for (ssize_t n; got < first.size() && (n = ::read(in, first.data() + got, first.size() - got)) > 0;) got += size_t(n);
  ::close(in);
  EXPECT_EQ(first, "diff --git");
  int status = reader.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << errText();
  EXPECT_THAT(errText(), HasSubstr("Error: download pull request diff: status 404"));
  EXPECT_EQ(diffDirs(), std::vector<std::string>{});

  stdfs::remove(errPath());
  status = start(diff(), -1, {}, "/dev/full").wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << errText();
  EXPECT_THAT(errText(), HasSubstr("write failure on standard output"));
  EXPECT_THAT(errText(), HasSubstr("Error: download pull request diff: status 404"));
  EXPECT_EQ(diffDirs(), std::vector<std::string>{});
}

// tarn waits for git, not for whatever git leaves holding its output.
TEST_F(Stopped, AProcessGitLeavesHoldingTheOutputDoesNotHoldTarn) {
  testsupport::RawServer server(repoAndPull("https://git.example/o/r.git", "x"));
  testsupport::StandIn git("git");
  git.leaveChildAt("init", true);
  git.answer("diff --git a/x b/x\n");
  const stdfs::path out = dir_ / "out";
  const auto started = std::chrono::steady_clock::now();
  const int status = start({"pr", "diff", "-R", "o/r", "7", "--base-url", server.baseURL()}, -1, {}, out.string()).wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << errText();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_TRUE(stdfs::exists(git.heldPidFile()));
  const pid_t copy = std::stoi(slurp(git.heldPidFile()));
  // Left alone by a normal end, as a credential cache must be.
  EXPECT_EQ(::kill(copy, 0), 0);
  ::kill(copy, SIGKILL);
  EXPECT_THAT(slurp(out), HasSubstr("diff --git a/x b/x\n"));
}

// git asks at the user's terminal for what a clone URL that answers 401 needs, and sends what
// was typed there.
TEST_F(RealGit, GitPromptsAtTheTerminal) {
  ::unsetenv("GIT_TERMINAL_PROMPT");
  testsupport::RawServer gitServer([](testsupport::RawConnection& c) {
    if (c.request().empty()) return;
    c.send(testsupport::rawHead("HTTP/1.1 401 Unauthorized", {"WWW-Authenticate: Basic realm=\"t\"",
                                                                "Content-Length: 0", "Connection: close"}));
  });
  testsupport::RawServer service(repoAndPull(gitServer.baseURL() + "/o/r.git", "x"));
  const std::string work = (dir_ / "clone").string();
  stdfs::create_directories(work);
  const std::string base = service.baseURL();
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    ::execl(TARN_BINARY, TARN_BINARY, "repo", "clone", "o/r", "--base-url", base.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Reads the terminal until `want` shows; false after 20 s or at its end.
  std::string screen;
  auto until = [&](const std::string& want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen.find(want) == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 100) < 0) return false;
      if (p.revents == 0) continue;
      char buf[512];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return false;
      screen.append(buf, size_t(n));
    }
    return true;
  };
  const bool asked = until("Username for 'http://127.0.0.1:");
  if (asked) (void)!::write(master, "alice\n", 6);
  const bool askedAgain = asked && until("Password for 'http://alice@127.0.0.1:");
  if (askedAgain) (void)!::write(master, "s3cret\n", 7);
  until("\x04");  // to the end of what it prints
  ::close(master);
  Started tarn{pid};
  const int status = tarn.wait();
  EXPECT_TRUE(asked && askedAgain) << screen;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << screen;
  const auto requests = gitServer.requests();
  // alice:s3cret
  EXPECT_TRUE(std::ranges::any_of(requests, [](const std::string& r) {
    return r.find("Authorization: Basic YWxpY2U6czNjcmV0") != std::string::npos;
  })) << screen;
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


// Whether the process runs: not gone, and not a zombie that has ended.
bool runs(pid_t pid) {
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// The state letter of /proc/PID/stat and its parent's pid ({'?', -1} when it is gone).
std::pair<char, pid_t> stateAndParent(pid_t pid) {
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  if (end == std::string::npos || end + 4 >= stat.size()) return {'?', -1};
  return {stat[end + 2], std::atoi(stat.c_str() + end + 4)};
}

// A service that keeps its connections open between requests, as Tarnhold does, so that tarn
// holds one while git or the opener runs: o/r and its pull request 7, with no diff to download.
testsupport::FakeServer keptAliveService() {
  return testsupport::FakeServer([](httplib::Server& s) {
    testsupport::routeAll(s, [](const httplib::Request& req, httplib::Response& res) {
      if (req.target.find(".diff") != std::string::npos || req.get_header_value("Accept") == "text/plain") {
        res.status = 404;
        return;
      }
      const std::string repo =
          R"({"full_name":"o/r","html_url":"https://tarnhold.example/o/r","clone_url":"https://git.example/o/r.git"})";
      const std::string pull = R"({"number":7,"html_url":"https://tarnhold.example/o/r/pulls/7","base":{"ref":"main",)"
                               R"("repo":)" + repo + R"(},"head":{"ref":"topic","repo":)" + repo + "}}";
      res.set_content(req.path == "/repos/o/r" ? repo : pull, "application/json");
    });
  });
}

// What tarn holds open (its kept-alive connection to the service, libcurl's own descriptors)
// is not handed on: git and the URL opener find only the standard three.
TEST_F(Stopped, GitAndTheOpenerGetOnlyTheStandardDescriptors) {
  testsupport::FakeServer service = keptAliveService();
  struct Case {
    std::string program;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"git", {"repo", "clone", "o/r"}},
      {"git", {"pr", "checkout", "-R", "o/r", "7"}},
      {"git", {"pr", "diff", "-R", "o/r", "7"}},
      {"xdg-open", {"browse", "-R", "o/r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    testsupport::StandIn program(c.program);
    program.recordDescriptors();
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"--base-url", service.baseURL()});
    const int status = start(words).wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << errText();
    const std::vector<std::string> seen = program.descriptors();
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(seen, std::vector<std::string>(seen.size(), "0 1 2"));
  }
}

// A stop signal that comes twice, as `timeout` sends it (to tarn, then to its group) or a
// closing terminal does, is the one stop: its clean-up runs whole, and tarn ends by the first.
// Each kind is tried in many rounds at once, the second signal close behind the first, at the
// fallback's fetch and at a save (stopped while it waits on the lock, or as it writes).
TEST_F(Stopped, AStopSignalThatComesTwiceIsOneStop) {
  testsupport::RawServer server(repoAndPull("https://git.example/o/r.git", "x"));
  testsupport::StandIn git("git");
  git.holdAt("fetch");
  struct Pair {
    int first, second;
  };
  const Pair pairs[] = {{SIGTERM, SIGTERM}, {SIGHUP, SIGHUP}, {SIGINT, SIGTERM}};
  struct Round {
    stdfs::path dir;
    std::string tag;
    Started tarn;
    std::unique_ptr<platform::fs::FileLock> lock;
  };
  constexpr int kRounds = 50;
  testsupport::EnvGuard home{"HOME"}, config{"XDG_CONFIG_HOME"}, log{"TARN_STANDIN_LOG"}, tag{"TARN_TEST_TAG"};
  for (bool atFetch : {true, false}) {
    for (const Pair& pair : pairs) {
      SCOPED_TRACE(std::string(atFetch ? "fetch, " : "save, ") + ::strsignal(pair.first) + " then " +
                   ::strsignal(pair.second));
      std::vector<Round> rounds(kRounds);
      // Each round's tag starts with the batch's: one look at what runs serves them all.
      const std::string batch =
          "tarn-twice-" + std::to_string(::getpid()) + "-" + std::to_string(atFetch) + std::to_string(pair.first) + "-";
      for (int i = 0; i < kRounds; ++i) {
        Round& r = rounds[size_t(i)];
        r.tag = batch + std::to_string(i) + "-";
        r.dir = dir_ / r.tag;
        stdfs::create_directories(r.dir / "tmp");
        stdfs::create_directories(r.dir / "config" / "tarn");
        ::setenv("TMPDIR", (r.dir / "tmp").c_str(), 1);
        ::setenv("HOME", r.dir.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (r.dir / "config").c_str(), 1);
        ::setenv("TARN_STANDIN_LOG", (r.dir / "calls").c_str(), 1);
        ::setenv("TARN_TEST_TAG", r.tag.c_str(), 1);
        if (!atFetch) {
          auto held = platform::fs::FileLock::acquire((r.dir / "config" / "tarn" / "config.json.lock").string(),
                                                      std::chrono::milliseconds(0));
          ASSERT_OK(held);
          r.lock = std::move(*held);
        }
        const std::vector<std::string> words =
            atFetch ? std::vector<std::string>{"pr", "diff", "-R", "o/r", "7", "--base-url", server.baseURL()}
                    : std::vector<std::string>{"auth", "login", "add", "a", "--token", "ta"};
        r.tarn = start(words, -1, {.newGroup = true});
      }
      ::setenv("TMPDIR", scratch_.c_str(), 1);
      for (int i = 0; i < kRounds; ++i) {
        Round& r = rounds[size_t(i)];
        const std::string lockPath = (r.dir / "config" / "tarn" / "config.json.lock").string();
        const bool ready = eventually([&] {
          if (atFetch) return stdfs::exists(r.dir / "calls.held");
          std::error_code ec;
          for (const auto& fd : stdfs::directory_iterator("/proc/" + std::to_string(r.tarn.pid) + "/fd", ec)) {
            if (stdfs::read_symlink(fd.path(), ec) == stdfs::path(lockPath)) return true;
          }
          return false;
        });
        if (!ready) ::kill(-r.tarn.pid, SIGKILL);
        ASSERT_TRUE(ready) << r.tag << ": " << errText();
      }
      for (int i = 0; i < kRounds; ++i) {
        Round& r = rounds[size_t(i)];
        // Odd rounds free the lock first, so that the stop finds the save writing or done.
        if (i % 2 == 1) r.lock.reset();
        ::kill(r.tarn.pid, pair.first);
        ::kill(-r.tarn.pid, pair.second);
      }
      for (int i = 0; i < kRounds; ++i) {
        Round& r = rounds[size_t(i)];
        SCOPED_TRACE(r.tag);
        const int status = r.tarn.wait();
        const bool mayHaveSaved = !atFetch && i % 2 == 1;
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == pair.first) ||
                    (mayHaveSaved && WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;
        std::vector<std::string> left;
        for (const stdfs::path& d : {r.dir / "tmp", r.dir / "config" / "tarn"}) {
          for (const auto& e : stdfs::directory_iterator(d)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("tarn-pull-diff-") || name.starts_with(".config.json.tmp-")) left.push_back(name);
          }
        }
        EXPECT_EQ(left, std::vector<std::string>{});
      }
      EXPECT_EQ(runningWith(batch), std::vector<pid_t>{});
      for (pid_t pid : runningWith(batch)) ::kill(pid, SIGKILL);
    }
  }
}

// A stop reaches a job that is stopped (Ctrl-Z), then sent SIGTERM and SIGCONT to tarn alone
// as a service manager sends them; and git goes with a reaper killed from outside (as the OOM
// killer does). Either way nothing of that git is left once the one deadline is past.
TEST_F(Stopped, NothingOfGitOutlivesAStoppedJobOrAKilledReaper) {
  testsupport::RawServer server(repoAndPull("https://git.example/o/r.git", "x"));
  for (bool stoppedJob : {true, false}) {
    SCOPED_TRACE(stoppedJob ? "stopped job" : "killed reaper");
    testsupport::StandIn git("git");
    git.holdAt("fetch");
    Started tarn = start({"pr", "diff", "-R", "o/r", "7", "--base-url", server.baseURL()}, -1, {.newGroup = true});
    const bool held = eventually([&] { return stdfs::exists(git.heldPidFile()); });
    if (!held) ::kill(-tarn.pid, SIGKILL);
    ASSERT_TRUE(held) << errText();
    const pid_t child = std::stoi(slurp(git.heldPidFile()));
    const pid_t reaper = stateAndParent(child).second;
    ASSERT_GT(reaper, 0);
    ASSERT_NE(reaper, tarn.pid);
    if (stoppedJob) {
      ::kill(-tarn.pid, SIGSTOP);
      const bool stopped = eventually([&] {
        return std::ranges::all_of(std::vector<pid_t>{tarn.pid, reaper, child},
                                   [](pid_t pid) { return stateAndParent(pid).first == 'T'; });
      });
      EXPECT_TRUE(stopped);
      ::kill(tarn.pid, SIGTERM);
      ::kill(tarn.pid, SIGCONT);
    } else {
      ::kill(reaper, SIGKILL);
    }
    const auto stoppedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually([&] { return !runs(child) && !runs(reaper); }));
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(3));
    const int status = tarn.wait();
    if (stoppedJob) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    } else {
      // The fallback's git failed: tarn cleans up and reports the diff it could not download.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
    EXPECT_EQ(diffDirs(), std::vector<std::string>{});
    if (runs(child)) ::kill(child, SIGKILL);
    if (runs(reaper)) ::kill(reaper, SIGKILL);
  }
}

// Ctrl-C to the job while the checkout's hook runs, having started a watcher in a session of
// its own: git dies of the terminal's SIGINT, often before tarn's stop reaches its reaper, and
// the watcher goes all the same. Rounds run 25 at a time.
TEST_F(RealGit, CtrlCDuringACheckoutEndsWhatItsHookStarted) {
  const std::string bare = (dir_ / "r.git").string();
  const std::string seed = (dir_ / "seed").string();
  git({"init", "-q", "--bare", bare});
  git({"init", "-q", seed});
  git({"-C", seed, "commit", "-q", "--allow-empty", "-m", "base"});
  git({"-C", seed, "push", "-q", bare, "HEAD:refs/heads/main-x", "HEAD:refs/heads/topic-x"});
  testsupport::RawServer service(repoAndPull("file://" + bare, "x"));
  // The watcher tells its pid through its argument; the hook then waits on a child of its own.
  const std::string hook =
      "#!/bin/sh\n"
      "setsid sh -c 'echo $$ > \"$0\"; exec sleep 60' \"$PWD/../watcher\" </dev/null >/dev/null 2>&1 &\n"
      "sleep 60 &\n"
      "wait\n";
  constexpr int kRounds = 50, kAtOnce = 25;
  for (int first = 0; first < kRounds; first += kAtOnce) {
    struct Round {
      std::string tag;
      stdfs::path dir;
      Started tarn;
    };
    std::vector<Round> rounds;
    const std::string batch = "tarn-hooked-" + std::to_string(::getpid()) + "-" + std::to_string(first) + "-";
    for (int i = first; i < first + kAtOnce; ++i) {
      Round r;
      r.tag = batch + std::to_string(i) + "-";
      r.dir = dir_ / r.tag;
      const std::string work = (r.dir / "work").string();
      git({"init", "-q", work});
      git({"-C", work, "remote", "add", "origin", "file://" + bare});
      const stdfs::path hookFile = r.dir / "work" / ".git" / "hooks" / "post-checkout";
      std::ofstream(hookFile, std::ios::binary) << hook;
      stdfs::permissions(hookFile, stdfs::perms::owner_all);
      ::setenv("TARN_TEST_TAG", r.tag.c_str(), 1);
      r.tarn = start({"pr", "checkout", "-R", "o/r", "7", "--base-url", service.baseURL()}, -1,
                     {.dir = work, .newGroup = true});
      rounds.push_back(std::move(r));
    }
    for (Round& r : rounds) {
      const bool waiting = eventually([&] { return firstPid(r.dir / "watcher") > 0; });
      if (!waiting) ::kill(-r.tarn.pid, SIGKILL);
      ASSERT_TRUE(waiting) << r.tag << ": " << errText();
    }
    for (Round& r : rounds) ::kill(-r.tarn.pid, SIGINT);
    for (Round& r : rounds) {
      SCOPED_TRACE(r.tag);
      const int status = r.tarn.wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
      const pid_t watcher = firstPid(r.dir / "watcher");
      EXPECT_FALSE(runs(watcher));
      if (runs(watcher)) ::kill(watcher, SIGKILL);
    }
    EXPECT_EQ(runningWith(batch), std::vector<pid_t>{});
    for (pid_t pid : runningWith(batch)) ::kill(pid, SIGKILL);
  }
}

}  // namespace
}  // namespace tarn::entry
#endif
