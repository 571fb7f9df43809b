// The built program's deep work (libjq's, platform/stack.hpp) where it cannot have a thread of
// its own or the room is small, and the signals that come meanwhile: a SIGSEGV sent from
// outside, a stop. Each run is a child of ours with its limits set before exec: no thread (an
// unprivileged user at RLIMIT_NPROC 1), an address-space or stack limit.
//
// Linux only: limits, signals and /proc. The Windows side is in platform/stack_test.cpp.
#ifdef __linux__
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "testsupport/eventually.hpp"
#include "testsupport/raw_server.hpp"
#include "testsupport/spawn.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::entry::deep_work {
namespace {

namespace stdfs = std::filesystem;

using testsupport::eventually;
using testsupport::slurp;

struct Limits {
  bool noThreads = false;  // as the user nobody (when we are root) at RLIMIT_NPROC 1
  rlim_t addressSpace = 0;  // 0: none
  rlim_t stack = 0;         // 0: as ours
};

// In the child, after fork: only system calls. False where a limit could not be set.
bool limit(const Limits& l) {
  const rlimit noCore{0, 0};
  if (::setrlimit(RLIMIT_CORE, &noCore) != 0) return false;
  if (l.stack != 0) {
    const rlimit stack{l.stack, l.stack};
    if (::setrlimit(RLIMIT_STACK, &stack) != 0) return false;
  }
  if (l.addressSpace != 0) {
    const rlimit space{l.addressSpace, l.addressSpace};
    if (::setrlimit(RLIMIT_AS, &space) != 0) return false;
  }
  if (l.noThreads) {
    if (!testsupport::dropRoot()) return false;
    const rlimit one{1, 1};
    if (::setrlimit(RLIMIT_NPROC, &one) != 0) return false;
  }
  return true;
}

// The built program under `limits`, its output and error output to files; -1 when no child
// could be made.
pid_t startTarn(const std::vector<std::string>& words, const Limits& limits, const std::string& outPath,
                const std::string& errPath) {
  std::vector<std::string> args = {TARN_BINARY};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int null = ::open("/dev/null", O_RDONLY);
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (null < 0 || out < 0 || err < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
  if (!limit(limits)) ::_exit(125);
  // Whoever started the tests may ignore a stop; the program must see it.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// The wait status within 20 s; killed after that.
int waitFor(pid_t pid) {
  int status = 0;
  if (!eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "tarn did not end";
  }
  return status;
}

// Why no run without threads can be had here; empty where one can: the limit must refuse a
// new process to the child, which must still run tarn.
std::string noThreadsUnavailable() {
#ifdef TARN_SANITIZED
  return "LeakSanitizer needs a thread of its own at the program's exit";
#else
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!limit({.noThreads = true})) ::_exit(2);
    const pid_t other = ::fork();
    if (other == 0) ::_exit(0);
    if (other > 0) ::_exit(3);
    const char* argv[] = {TARN_BINARY, "--version", nullptr};
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execv(argv[0], const_cast<char**>(argv));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "no child could be made";
  switch (WEXITSTATUS(status)) {
    case 0:
      return "";
    case 2:
      return "neither the user nobody nor RLIMIT_NPROC can be had here";
    case 3:
      return "RLIMIT_NPROC does not refuse a new process here (a capability kept?)";
    default:
      return "tarn cannot run as the user nobody: " TARN_BINARY;
  }
#endif
}

class DeepWork : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user nobody reads the (absent) configuration below it.
    stdfs::permissions(home_.dir(), stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec |
                                        stdfs::perms::others_read | stdfs::perms::others_exec);
    ::setenv("TARNHOLD_TOKEN", "tok", 1);
  }

  struct Run {
    int status = 0;  // the wait status
    std::string out;
    std::string err;
  };
  Run run(const std::vector<std::string>& words, const Limits& limits, const std::string& name = "run") {
    const std::string out = (home_.dir() / (name + ".out")).string();
    const std::string err = (home_.dir() / (name + ".err")).string();
    Run r{waitFor(startTarn(words, limits, out, err))};
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }
  pid_t start(const std::vector<std::string>& words, const Limits& limits = {}) {
    return startTarn(words, limits, (home_.dir() / "started.out").string(), errPath());
  }
  std::string errPath() const { return (home_.dir() / "started.err").string(); }

  testsupport::TempHome home_;
  testsupport::NoTarnholdEnv env_;
};

// The run's error form, after its message.
const std::string kErrorEnd = "\",\n  \"kind\": \"validation\",\n  \"command\": \"config list\"\n}\n";
const std::string kReport = "{\n  \"error\": \"out of memory" + kErrorEnd;

std::vector<std::string> filter(const std::string& f) { return {"config", "list", "--json-compact", "--jq", f}; }

std::string deepLength(int levels) {
  return "reduce range(" + std::to_string(levels) + ") as $x (null; [.]) | length";
}

// How a run ended, for a failure's message.
std::string ended(int status) {
  if (WIFSIGNALED(status)) return std::string("killed by ") + ::strsignal(WTERMSIG(status));
  return "status " + std::to_string(WEXITSTATUS(status));
}

// The result, or the out-of-memory report with status 1: never a signal. Under the least
// limits libjq itself may not load, which is the run's one error too.
enum class Ended { kWhole, kReported, kNotLoaded, kOther };
Ended wholeOrReport(int status, const std::string& out, const std::string& err, const std::string& whole) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && out == whole && err.empty()) return Ended::kWhole;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) return Ended::kOther;
  if (err == kReport) return Ended::kReported;
  const bool notLoaded = err.starts_with("{\n  \"error\": \"parse jq expression: load libjq: ") &&
                         err.ends_with(kErrorEnd) && std::count(err.begin(), err.end(), '\n') == 5;
  return notLoaded ? Ended::kNotLoaded : Ended::kOther;
}

// Where no thread can be made, a value a million levels deep is still measured whole (its
// stack is had without a thread); under address-space limits each run ends with the result or
// the out-of-memory report, never a signal.
TEST_F(DeepWork, WhereNoThreadCanBeMadeDeepValuesRunWholeOrReportOutOfMemory) {
  if (const std::string why = noThreadsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const auto words = filter(deepLength(1000000));
  const Run unlimited = run(words, {.noThreads = true});
  EXPECT_EQ(unlimited.status, 0) << ended(unlimited.status) << unlimited.err;
  EXPECT_EQ(unlimited.out, "1\n");
  // The limits side by side, each run from a thread of its own.
  struct Limited {
    rlim_t mib;
    Run r;
  };
  std::vector<Limited> runs;
  for (rlim_t mib = 40; mib <= 200; mib += 32) runs.push_back({mib, {}});
  std::vector<std::thread> threads;
  for (Limited& l : runs) {
    threads.emplace_back([&] {
      l.r = run(words, {.noThreads = true, .addressSpace = l.mib << 20}, "as-" + std::to_string(l.mib));
    });
  }
  for (std::thread& t : threads) t.join();
  std::map<Ended, int> seen;
  for (const Limited& l : runs) {
    const Ended e = wholeOrReport(l.r.status, l.r.out, l.r.err, "1\n");
    ++seen[e];
    EXPECT_TRUE(e == Ended::kWhole || e == Ended::kReported) << l.mib << " MiB: " << ended(l.r.status) << "\n" << l.r.err;
  }
  // Both ends are met.
  EXPECT_GT(seen[Ended::kWhole], 0);
  EXPECT_GT(seen[Ended::kReported], 0);
}

// With a stack limit of 256 KiB and so little address space that no stack of the least size
// can be had, the work runs on the main thread's own stack. The limits where that stack
// overflows lie a little below the least that runs the filter (how far depends on what the
// run maps): at each limit from there down 4 MiB in 64 KiB steps, the result or the report,
// never a signal.
TEST_F(DeepWork, WithNoRoomForAStackTheMainStackOverflowsIntoTheReport) {
#ifdef TARN_SANITIZED
  GTEST_SKIP() << "a sanitizer build runs under no limit on its address space";
#endif
  const auto words = filter(deepLength(20000));
  constexpr rlim_t kStack = 256 * 1024;
  constexpr rlim_t kStep = 64 * 1024;
  auto runsAt = [&](rlim_t space) {
    const Run r = run(words, {.addressSpace = space, .stack = kStack}, "least");
    return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
  };
  // The least that runs it, within a step.
  rlim_t low = 4 << 20;
  rlim_t high = 256 << 20;
  ASSERT_TRUE(runsAt(high));
  while (high - low > kStep) {
    const rlim_t mid = (low + high) / 2;
    (runsAt(mid) ? high : low) = mid;
  }
  struct Limited {
    rlim_t space;
    Run r;
  };
  std::vector<Limited> runs;
  for (rlim_t space = high - kStep; space + (4 << 20) >= high; space -= kStep) runs.push_back({space, {}});
  // Eight at a time.
  for (size_t first = 0; first < runs.size(); first += 8) {
    std::vector<std::thread> threads;
    for (size_t i = first; i < std::min(runs.size(), first + 8); ++i) {
      threads.emplace_back([&, i] {
        runs[i].r = run(words, {.addressSpace = runs[i].space, .stack = kStack}, "as-" + std::to_string(i));
      });
    }
    for (std::thread& t : threads) t.join();
  }
  std::map<Ended, int> seen;
  for (const Limited& l : runs) {
    const Ended e = wholeOrReport(l.r.status, l.r.out, l.r.err, "1\n");
    ++seen[e];
    EXPECT_NE(e, Ended::kOther) << l.space << " bytes: " << ended(l.r.status) << "\n" << l.r.err;
  }
  EXPECT_GT(seen[Ended::kReported], 0);
}

// Whether libjq is loaded in the process and has had a moment to start its work.
bool jqRunning(pid_t pid) {
  const std::string maps = slurp("/proc/" + std::to_string(pid) + "/maps");
  if (maps.find("libjq") == std::string::npos) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return true;
}

// The process's threads other than the main one.
std::vector<std::string> otherThreads(pid_t pid) {
  std::vector<std::string> tids;
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    if (e.path().filename() != std::to_string(pid)) tids.push_back(e.path().filename().string());
  }
  return tids;
}

// A thread's blocked signals, from its status.
uint64_t blockedSignals(pid_t pid, const std::string& tid) {
  std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/task/" + tid + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:")) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

// A filter that runs for many seconds.
const std::vector<std::string> kLongFilter = filter("last(range(1e9))");

// A SIGSEGV sent by another process ends the run by it (a user sends it for a core dump),
// as it does a plain request: during a request whose answer a filter waits for, and during
// the filter's work, with or without a thread of its own.
TEST_F(DeepWork, ASegvSentEndsTheRunByIt) {
#ifdef TARN_SANITIZED
  GTEST_SKIP() << "a sanitizer build's own handler takes SIGSEGV";
#endif
  testsupport::RawServer server([](testsupport::RawConnection& c) {
    if (c.request().empty()) return;
    while (!c.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  const std::string noThreads = noThreadsUnavailable();
  struct Case {
    std::string name;
    std::vector<std::string> words;
    bool noThreads = false;
  };
  const std::vector<std::string> request = {"api", "/slow", "--base-url", server.baseURL()};
  std::vector<std::string> filtered = request;
  filtered.insert(filtered.end(), {"--json", "--jq", "."});
  const Case cases[] = {
      {"a plain request", request},
      {"a request a filter waits for", filtered},
      {"a filter's work", kLongFilter},
      {"a filter's work without a thread", kLongFilter, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.noThreads && !noThreads.empty()) {
      std::cout << "skipped \"" << c.name << "\": " << noThreads << '\n';
      continue;
    }
    const size_t asked = server.requests().size();
    const pid_t pid = start(c.words, {.noThreads = c.noThreads});
    ASSERT_GT(pid, 0);
    if (c.words == kLongFilter) {
      ASSERT_TRUE(eventually([&] { return jqRunning(pid); })) << slurp(errPath());
    } else {
      ASSERT_TRUE(eventually([&] { return server.requests().size() > asked; })) << slurp(errPath());
    }
    ::kill(pid, SIGSEGV);
    const int status = waitFor(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << ended(status);
  }
}

// A stop while the filter works is the stop, with or without a thread of its own: the deep
// thread leaves the stop signals to the main thread, whose stack has room for the handler.
TEST_F(DeepWork, AStopDuringTheWorkIsTheStop) {
  const std::string noThreads = noThreadsUnavailable();
  for (const bool withoutThreads : {false, true}) {
    if (withoutThreads && !noThreads.empty()) {
      std::cout << "skipped the runs without a thread: " << noThreads << '\n';
      continue;
    }
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(::strsignal(sig)) + (withoutThreads ? " without a thread" : ""));
      const pid_t pid = start(kLongFilter, {.noThreads = withoutThreads});
      ASSERT_GT(pid, 0);
      ASSERT_TRUE(eventually([&] { return jqRunning(pid); })) << slurp(errPath());
      const std::vector<std::string> others = otherThreads(pid);
      if (withoutThreads) {
        EXPECT_TRUE(others.empty());
      } else {
        ASSERT_EQ(others.size(), 1u);
        const uint64_t blocked = blockedSignals(pid, others[0]);
        for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
          EXPECT_NE(blocked & (uint64_t{1} << (stop - 1)), 0u) << ::strsignal(stop) << " reaches the deep thread";
        }
        // What its own work raises still reaches it.
        for (const int own : {SIGSEGV, SIGPIPE}) EXPECT_EQ(blocked & (uint64_t{1} << (own - 1)), 0u) << ::strsignal(own);
      }
      ::kill(pid, sig);
      const int status = waitFor(pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << ended(status);
    }
  }
}

}  // namespace
}  // namespace tarn::entry::deep_work
#endif
