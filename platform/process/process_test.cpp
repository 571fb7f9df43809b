#include "platform/process/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/fs/fs.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/seccomp.hpp"
#include "testsupport/standin/standin.hpp"
#include "testsupport/test_home.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace platform::process {
namespace {

namespace stdfs = std::filesystem;

#ifdef _WIN32
// Windows: the children are the stand-in git (testsupport/standin/git.cpp), which records
// its arguments and answers as told; these are the counterparts of the /bin/sh tests below.
class StandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = fs::makeTempDir("process-test-*");
    ASSERT_TRUE(made.has_value());
    dir_ = *made;
    ::setenv("TARN_STANDIN_LOG", log().c_str(), 1);
  }
  void TearDown() override { stdfs::remove_all(fs::nativePath(dir_)); }

  std::string log() const { return dir_ + "\\calls"; }
  // The arguments of every call so far.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out;
    std::string data = fs::readFile(log()).value_or("");
    std::vector<std::string> call;
    std::string arg;
    for (char c : data) {
      if (c == '\0') {
        call.push_back(arg);
        arg.clear();
      } else if (c == '\n') {
        out.push_back(call);
        call.clear();
      } else {
        arg += c;
      }
    }
    return out;
  }

  std::string dir_;
  testsupport::EnvGuard log_{"TARN_STANDIN_LOG"}, out_{"TARN_STANDIN_STDOUT"},
      err_{"TARN_STANDIN_STDERR"}, exit_{"TARN_STANDIN_EXIT"}, path_{"PATH"};
};

TEST_F(StandIn, ArgumentsArriveWhole) {
  const std::vector<std::string> args = {
      "a b",          "say \"hi\"",       "C:\\dir with blank\\", "back\\\\\"slash", "",
      "-starts-dash", "tab\there",         "trailing\\",            "\\\\server\\share",
      "feature/\"quoted\" \\ branch",    "\xd0\x92\xd0\xb5\xd1\x82\xd0\xba\xd0\xb0 \xf0\x9f\x8c\xb2"};
  auto got = output(TARN_STANDIN_GIT, args);
  ASSERT_OK(got);
  EXPECT_EQ(calls(), std::vector<std::vector<std::string>>{args});
}

TEST_F(StandIn, OutputAndFailures) {
  ::setenv("TARN_STANDIN_STDOUT", "  main \n\n", 1);
  ::setenv("TARN_STANDIN_STDERR", "ignored\n", 1);
  EXPECT_EQ(output(TARN_STANDIN_GIT, {}).value(), "main");

  ::setenv("TARN_STANDIN_EXIT", "3", 1);
  auto failed = output(TARN_STANDIN_GIT, {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "exit status 3");
  ASSERT_NE(failed.error().as<ExitStatus>(), nullptr);
  EXPECT_EQ(failed.error().as<ExitStatus>()->status, 3);

  auto missing = output("tarn-no-such-program", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "exec: \"tarn-no-such-program\": executable file not found in %PATH%");
}

TEST_F(StandIn, RunCopiesBothStreams) {
  // More than a pipe holds, on stderr (an environment value holds at most 32767).
  const std::string big(30000, 'e');
  ::setenv("TARN_STANDIN_STDOUT", "done\n", 1);
  ::setenv("TARN_STANDIN_STDERR", big.c_str(), 1);
  ::setenv("TARN_STANDIN_EXIT", "128", 1);
  std::ostringstream out, err;
  auto got = run(TARN_STANDIN_GIT, {"fetch"}, out, err);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "exit status 128");
  EXPECT_EQ(out.str(), "done\n");  // bytes unchanged: no "\r\n"
  EXPECT_TRUE(err.str() == big) << err.str().size() << " bytes";
}

TEST_F(StandIn, FoundOnPathNotInTheWorkingDirectory) {
  // A git.exe in the working directory (a repository could hold one) is never started.
  const std::string bin = dir_ + "\\bin";
  ASSERT_TRUE(fs::mkdirAll(bin, 0700).has_value());
  stdfs::copy_file(TARN_STANDIN_GIT, fs::nativePath(bin + "\\git.exe"));
  stdfs::copy_file(TARN_STANDIN_GIT, fs::nativePath(dir_ + "\\tarn-planted.exe"));
  ::setenv("PATH", bin.c_str(), 1);
  testsupport::WorkingDir cwd(fs::nativePath(dir_));
  EXPECT_TRUE(output("git", {"status"}).has_value());
  EXPECT_FALSE(output("tarn-planted", {}).has_value());
  EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{{"status"}}));
}

TEST_F(StandIn, OpenURLRunsRundll32WithOneArgument) {
  const std::string bin = dir_ + "\\bin";
  ASSERT_TRUE(fs::mkdirAll(bin, 0700).has_value());
  stdfs::copy_file(TARN_STANDIN_GIT, fs::nativePath(bin + "\\rundll32.exe"));
  ::setenv("PATH", bin.c_str(), 1);
  ::setenv("TARN_STANDIN_STDOUT", "noise", 1);
  const std::string url = "https://tarnhold.example/o/r/pulls?a=1&b=\"x y\" ; %PATH%";
  EXPECT_TRUE(openURL(url).has_value());
  EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{{"url.dll,FileProtocolHandler", url}}));

  ::setenv("TARN_STANDIN_EXIT", "4", 1);
  auto failed = openURL(url);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "exit status 4");
}
#else
// POSIX: the children are /bin/sh and scripts; the StandIn tests above are their Windows
// counterparts.

Result<std::string> sh(const std::string& script) { return output("/bin/sh", {"-c", script}); }

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points one of the process's own descriptors at a file for the length of a test.
class FdRedirect {
 public:
  FdRedirect(int fd, const std::string& path, int flags) : fd_(fd), saved_(::dup(fd)) {
    int f = ::open(path.c_str(), flags, 0600);
    ::dup2(f, fd);
    ::close(f);
  }
  ~FdRedirect() {
    ::dup2(saved_, fd_);
    ::close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (stdfs::temp_directory_path() / "process-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { stdfs::remove_all(dir_); }

  void script(const std::string& name, const std::string& body) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), 0755);
  }

  std::string dir_;
};

TEST(Output, CapturesTrimmedStdout) {
  struct Case {
    std::string script;
    std::string want;
  };
  const Case cases[] = {
      {"printf '  main \\n\\n'", "main"},
      {"echo out; echo err >&2", "out"},
      {"printf 'a\\nb\\n'", "a\nb"},
      {"true", ""},
      {"head -c 300000 /dev/zero | tr '\\0' a", std::string(300000, 'a')},
  };
  for (const Case& c : cases) {
    auto got = sh(c.script);
    ASSERT_OK(got) << c.script;
    EXPECT_EQ(*got, c.want) << c.script;
  }
}

TEST(Output, Failures) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string want;
    int status;  // the payload's, -1 for none
  };
  const Case cases[] = {
      {"/bin/sh", {"-c", "echo partial; exit 3"}, "exit status 3", 3},
      {"/bin/sh", {"-c", "kill -9 $$"}, "signal: killed", -1},
      {"tarn-no-such-program", {}, "exec: \"tarn-no-such-program\": executable file not found in $PATH", -1},
      {"/nonexistent/git", {}, "exec /nonexistent/git: No such file or directory", -1},
  };
  for (const Case& c : cases) {
    auto got = output(c.program, c.args);
    ASSERT_FALSE(got.has_value()) << c.program;
    EXPECT_EQ(got.error().message(), c.want);
    const auto* exited = got.error().as<ExitStatus>();
    EXPECT_EQ(exited ? exited->status : -1, c.status) << c.program;
  }
}

TEST(Output, ArgumentsReachTheProgramUnchanged) {
  auto got = output("printf", {"%s|", "a b", "$HOME", ";", "'\"", ""});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "a b|$HOME|;|'\"||");
}

TEST(Output, InheritsEnvironmentAndDirectory) {
  {
    testsupport::EnvGuard var("TARN_PROCESS_TEST");
    ::setenv("TARN_PROCESS_TEST", "inherited", 1);
    EXPECT_EQ(sh("echo $TARN_PROCESS_TEST").value(), "inherited");
  }
  EXPECT_EQ(sh("pwd -P").value(), stdfs::canonical(stdfs::current_path()).string());
}

TEST(Run, CopiesBothStreamsWithoutDeadlock) {
  std::ostringstream out, err;
  // More than a pipe holds on stderr before anything on stdout.
  auto got = run("/bin/sh", {"-c", "head -c 200000 /dev/zero >&2; echo done; echo tail >&2"}, out, err);
  ASSERT_OK(got);
  EXPECT_EQ(out.str(), "done\n");
  EXPECT_EQ(err.str(), std::string(200000, '\0') + "tail\n");
}

TEST(Run, FailureKeepsWhatWasWritten) {
  std::ostringstream out, err;
  auto got = run("/bin/sh", {"-c", "echo fetching; echo 'fatal: no' >&2; exit 128"}, out, err);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "exit status 128");
  EXPECT_EQ(out.str(), "fetching\n");
  EXPECT_EQ(err.str(), "fatal: no\n");

  auto missing = run("tarn-no-such-program", {}, out, err);
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message().find("executable file not found"), std::string::npos);

  // The child's own end, as its reaper saw it.
  auto killed = run("/bin/sh", {"-c", "kill -9 $$"}, out, err);
  ASSERT_FALSE(killed.has_value());
  EXPECT_EQ(killed.error().message(), "signal: killed");
}

TEST_F(ProcessTest, RunSharesTheProcessStreamsInOrder) {
  const std::string outPath = dir_ + "/stdout";
  const std::string inPath = dir_ + "/stdin";
  std::ofstream(inPath) << "from stdin\n";
  {
    FdRedirect in(STDIN_FILENO, inPath, O_RDONLY);
    FdRedirect redirected(STDOUT_FILENO, outPath, O_WRONLY | O_CREAT | O_TRUNC);
    std::cout << "before\n";  // still buffered in the stream when the child starts
    auto got = run("/bin/sh", {"-c", "echo child; cat"}, std::cout, std::cerr);
    std::cout << "after\n" << std::flush;
    ASSERT_OK(got);
  }
  EXPECT_EQ(slurp(outPath), "before\nchild\nfrom stdin\nafter\n");
}

// git must be able to prompt at our terminal and be reached by a kill of our group, and a
// closed reader or a full device must meet git itself.
TEST_F(ProcessTest, RunKeepsTheChildInOurGroupOnOurOwnDescriptors) {
  const std::string outPath = dir_ + "/stdout";
  const std::string inPath = dir_ + "/stdin";
  std::ofstream(inPath) << "from stdin\n";
  {
    FdRedirect in(STDIN_FILENO, inPath, O_RDONLY);
    FdRedirect redirected(STDOUT_FILENO, outPath, O_WRONLY | O_CREAT | O_TRUNC);
    // Field 5 of its stat is its process group; descriptor 1 is our very file, not a pipe.
    auto got = run("/bin/sh",
                   {"-c", "cat; cut -d' ' -f5 /proc/$$/stat; readlink /proc/$$/fd/1"},
                   std::cout, std::cerr);
    std::cout.flush();
    ASSERT_OK(got);
  }
  EXPECT_EQ(slurp(outPath), "from stdin\n" + std::to_string(::getpgrp()) + "\n" +
                                stdfs::canonical(outPath).string() + "\n");
}

#ifdef __linux__
// A signal that whoever started us ignores stays ignored for the child (nohup); none other
// is ignored or blocked, whatever its reaper ignores and blocks itself.
TEST(Run, TheChildIgnoresWhatWeIgnoreAndNothingElse) {
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &old), 0);
  // The program's own masks, as it starts: not a shell's, which blocks signals around its forks.
  testsupport::StandIn program("program");
  program.reportStatus();
  std::ostringstream out, err;
  auto got = run("program", {}, out, err);
  ::sigaction(SIGHUP, &old, nullptr);
  ASSERT_OK(got);
  std::istringstream lines(out.str());
  std::map<std::string, unsigned long long> masks;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name, hex;
    if (fields >> name >> hex && (name == "SigIgn:" || name == "SigBlk:")) masks[name] = std::stoull(hex, nullptr, 16);
  }
  ASSERT_EQ(masks.size(), 2u) << out.str();
  auto bit = [](int sig) { return 1ull << (sig - 1); };
  EXPECT_EQ(masks["SigIgn:"] & (bit(SIGHUP) | bit(SIGINT) | bit(SIGTERM) | bit(SIGCHLD)), bit(SIGHUP));
  EXPECT_EQ(masks["SigBlk:"], 0u);
}
#endif

#ifdef __linux__
// The number of descriptors the process has open.
int openDescriptors() {
  const auto listed = std::distance(stdfs::directory_iterator("/proc/self/fd"), stdfs::directory_iterator());
  return static_cast<int>(listed) - 1;  // the directory's own
}

// What a start did in a child of the test whose soft limit on open descriptors is `limit` and
// where close_range fails with `refused` (0: as the system answers): the descriptors open as
// it began, and the closes of each process it forked before that process ran a program.
struct CountedStart {
  std::string skipped;  // why it could not be tried here
  std::string failed;
  int open = 0;
  std::vector<int> closes;
};

CountedStart startCounted(const std::function<platform::Result<>()>& start, int refused, rlim_t limit) {
  const std::string said = testsupport::inChildWithLimit(limit, [&]() -> std::string {
    // Open without close-on-exec, as a library's sockets may be, up to the highest number.
    for (int fd : {900, static_cast<int>(limit) - 1}) ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, fd);
    testsupport::CloseCounter counter;
    const int open = openDescriptors();
    const int listener = testsupport::filterCloses(refused, true);
    if (listener < 0) return std::string("skip: no seccomp filter with a listener here: ") + std::strerror(errno);
    counter.listen(listener);
    const auto ran = start();
    std::string result = ran ? "ok " + std::to_string(open) : "failed: " + ran.error().message();
    // Nothing closes after this point but the exit.
    counter.stop();
    for (const auto& [process, closes] : counter.counts()) result.append(" ").append(std::to_string(closes));
    if (!counter.letThrough()) return "skip: this kernel cannot let a held close through";
    return result;
  });
  CountedStart got;
  std::istringstream words(said);
  std::string first;
  words >> first;
  if (first == "skip:") {
    got.skipped = said.substr(6);
  } else if (first != "ok") {
    got.failed = said.empty() ? "the child died" : said;
  } else {
    words >> got.open;
    for (int n; words >> n;) got.closes.push_back(n);
  }
  return got;
}

// Descriptors of ours that were opened without close-on-exec (as libraries open sockets) stay
// ours: each way of starting a program hands it the standard three and nothing else. Where
// close_range fails (Linux before 5.9 answers ENOSYS, a container's seccomp profile ENOSYS or
// EPERM), each process of a start closes about as many descriptors as are open, whatever the
// limit on them, and not every number below it.
TEST(Start, TheChildGetsTheStandardDescriptorsAndNothingElse) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  struct Road {
    const char* name;
    size_t forks;  // the processes that start the program: the reaper and its child for run
    std::function<platform::Result<>()> start;
  };
  const Road roads[] = {
      {"output", 1, []() -> platform::Result<> {
         TRY(output("xdg-open", {}));
         return {};
       }},
      {"run, piped", 2, [] {
         std::ostringstream out, err;
         return run("xdg-open", {}, out, err);
       }},
      {"run, direct", 2, [] { return run("xdg-open", {}, std::cout, std::cerr); }},
      {"openURL", 1, [] { return openURL("https://tarnhold.example/o/r"); }},
  };
  constexpr rlim_t kLimit = 20000;
  for (int refused : {0, ENOSYS, EPERM}) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(road.name) + ", close_range " + (refused == 0 ? "as it is" : std::strerror(refused)));
      testsupport::StandIn opener("xdg-open");
      opener.recordDescriptors();
      const CountedStart got = startCounted(road.start, refused, kLimit);
      if (!got.skipped.empty()) GTEST_SKIP() << got.skipped;
      ASSERT_EQ(got.failed, "");
      EXPECT_EQ(opener.descriptors(), std::vector<std::string>{"0 1 2"});
      if (refused != 0) {
        EXPECT_EQ(got.closes.size(), road.forks);
      }
      for (int closes : got.closes) {
        // Those open, the start's own pipes and the filter's descriptor (nine), and the
        // directory that lists them.
        EXPECT_LE(closes, got.open + 16) << got.open << " open";
      }
    }
  }
  for (int fd : pair) ::close(fd);
}
#endif

TEST_F(ProcessTest, OpenURLPassesOneArgument) {
  const std::string argsFile = dir_ + "/args";
  script("xdg-open", "printf '%s\\n' \"$#\" \"$1\" > '" + argsFile + "'; echo noise");
  testsupport::EnvGuard path("PATH");
  const char* oldPath = std::getenv("PATH");
  ::setenv("PATH", (dir_ + ":" + (oldPath ? oldPath : "")).c_str(), 1);

  const std::string url = "https://tarnhold.example/o/r/pulls?a=1&b=$(id) ; x";
  auto got = openURL(url);
  EXPECT_TRUE(got.has_value());
  EXPECT_EQ(slurp(argsFile), "1\n" + url + "\n");

  script("xdg-open", "exit 4");
  auto failed = openURL(url);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "exit status 4");

  ::setenv("PATH", (dir_ + "/empty").c_str(), 1);
  auto missing = openURL(url);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "exec: \"xdg-open\": executable file not found in $PATH");
}
#endif

// Whether the process has ended (a zombie has).
bool ended(long pid) {
#ifdef _WIN32
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return true;
  const bool done = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  ::CloseHandle(h);
  return done;
#else
  ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG);  // ours to reap once its parent ended
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return true;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat", std::ios::binary);
  const std::string stat(std::istreambuf_iterator<char>(in), {});
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z';
#endif
}

void killProcess(long pid) {
#ifdef _WIN32
  if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
    ::TerminateProcess(h, 1);
    ::CloseHandle(h);
  }
#else
  ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

// The stand-in ends and leaves a copy of itself running, as git leaves a credential cache or
// a stray child that holds its output: run returns with the child, and the copy runs on.
TEST(Run, WhatTheChildLeftRunningIsLeftAlone) {
  for (bool keepStreams : {false, true}) {
    SCOPED_TRACE(keepStreams ? "the copy holds our pipes" : "the copy on streams of its own");
    testsupport::StandIn git("git");
    git.leaveChildAt("fetch", keepStreams);
    git.answer("fetched\n");
    std::ostringstream out, err;
    const auto started = std::chrono::steady_clock::now();
    auto ran = run("git", {"fetch"}, out, err);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_OK(ran);
    const long copy = std::stol(fs::readFile(git.heldPidFile()).value());
    EXPECT_LT(took, std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(ended(copy)) << "the copy " << copy << " was ended";
    killProcess(copy);
  }
}

#ifdef _WIN32
// Our standard input is the child's (POSIX: RunSharesTheProcessStreamsInOrder).
TEST(Run, TheChildReadsOurStandardInput) {
  testsupport::StandIn git("git");
  git.readStdin();
  const std::string in = git.dir() + "\\stdin";
  ASSERT_OK(fs::writeFileAtomic(in, "typed\n", 0600));
  HANDLE file = ::CreateFileW(fs::nativePath(in).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE saved = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, file);
  std::ostringstream out, err;
  auto ran = run("git", {"credential", "fill"}, out, err);
  ::SetStdHandle(STD_INPUT_HANDLE, saved);
  ::CloseHandle(file);
  ASSERT_OK(ran);
  EXPECT_EQ(git.stdinRead(), "typed\n");
}
#endif

}  // namespace
}  // namespace platform::process
