#include "platform/interrupt.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fs/fs.hpp"

// POSIX only: a stop is a signal to a forked child. The built program's stops on Linux are
// in cmd/tarn/signals_test.cpp; the Windows console handler is not shown here (wine
// delivers no console events to a process without a console).
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::interrupt {
namespace {

namespace stdfs = std::filesystem;

class Stop : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = fs::makeTempDir("tarn-interrupt-test-*").value(); }
  void TearDown() override { (void)fs::removeAll(dir_); }

  // Forks a child that installs the handlers and runs `body`, which calls its argument once
  // it is ready to be stopped; stops it then with `sig` and gives its wait status.
  template <class F>
  int stopWhenReady(int sig, F body) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      install();
      body([&] { (void)!::write(ready[1], "r", 1); });
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  std::string dir_;
};

// Whether the process runs (a zombie has ended).
bool running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat", std::ios::binary);
  const std::string stat(std::istreambuf_iterator<char>(in), {});
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// Forks a reaper whose child, with the signals a program gets, runs `body`, which never
// returns; the child's status goes to `statusFd`.
template <class F>
pid_t forkReaper(int statusFd, F body) {
  const pid_t parent = ::getpid();
  const pid_t reaper = ::fork();
  if (reaper != 0) return reaper;
  if (!becomeReaper(parent)) ::_exit(127);
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGTERM, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    body();
  }
  reap(child, statusFd, parent);
}

TEST_F(Stop, RemovesFilesAndTreesAndStopsChildrenAndWhatTheyStartedFirst) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    const stdfs::path file = stdfs::path(dir_) / "download";
    const stdfs::path tree = stdfs::path(dir_) / "scratch";
    const stdfs::path kept = stdfs::path(dir_) / "kept";
    int childPipe[2];
    ASSERT_EQ(::pipe(childPipe), 0);
    // A child of ours that no one registered (a job of the shell that exec'd us), which holds
    // no end of the pipe and tells its pid through another.
    int strangerPipe[2];
    ASSERT_EQ(::pipe(strangerPipe), 0);
    const int status = stopWhenReady(sig, [&](auto ready) {
      std::ofstream(file) << "partial";
      stdfs::create_directories(tree / "a" / "b");
      for (const char* name : {"x", "a/y", "a/b/z"}) std::ofstream(tree / name) << name;
      std::ofstream(kept) << "kept";
      static Entry entries[4];
      entries[0] = removeFile(file.string());
      entries[1] = removeTree(tree.string());
      Entry released = removeFile(kept.string());
      released.release();
      const pid_t stranger = ::fork();
      if (stranger == 0) {
        ::close(childPipe[1]);
        for (;;) ::pause();
      }
      (void)!::write(strangerPipe[1], &stranger, sizeof stranger);
      // A grandchild that would outlive us; it holds a write end of the pipe until it ends.
      const pid_t grandchild = ::fork();
      if (grandchild == 0) {
        for (;;) ::pause();
      }
      entries[2] = stopChild(grandchild);
      // A child under a reaper that has a child of its own, as git has its remote helper,
      // which becomes the reaper's once its parent ends; in the first round it ignores
      // SIGTERM, which leaves it to the SIGKILL after the deadline.
      int started[2];
      (void)!::pipe(started);
      const pid_t reaper = forkReaper(started[1], [&] {
        if (::fork() == 0) {
          if (sig == SIGINT) ::signal(SIGTERM, SIG_IGN);
          (void)!::write(started[1], "s", 1);
        }
        for (;;) ::pause();
      });
      char c;
      (void)!::read(started[0], &c, 1);
      entries[3] = stopReaper(reaper);
      ready();
    });
    ::close(childPipe[1]);
    ::close(strangerPipe[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(stdfs::exists(file));
    EXPECT_FALSE(stdfs::exists(tree));
    EXPECT_TRUE(stdfs::exists(kept));
    // The children and what they started were stopped: the last of them closed the last
    // write end.
    pollfd end{childPipe[0], POLLIN, 0};
    ASSERT_EQ(::poll(&end, 1, 20000), 1);
    char c;
    EXPECT_EQ(::read(childPipe[0], &c, 1), 0);
    ::close(childPipe[0]);
    pid_t stranger = 0;
    EXPECT_EQ(::read(strangerPipe[0], &stranger, sizeof stranger), static_cast<ssize_t>(sizeof stranger));
    ::close(strangerPipe[0]);
    EXPECT_TRUE(running(stranger)) << "the unregistered child was stopped";
    ::kill(stranger, SIGKILL);
    stdfs::remove(kept);
  }
}

// A reaper's child that ends: its wait status comes back as it was, and what it left
// running stays, unless the child died by a stop signal (the terminal's reaches it first),
// which ends what it left before the status comes.
TEST_F(Stop, AReaperPassesOnTheStatusAndLeavesWhatItsChildStartedUnlessStopped) {
  struct Case {
    int exitStatus;  // or, when 0, ended by `sig` (0: exits 0)
    int sig;
    bool leftRuns;
  };
  const Case cases[] = {{0, 0, true},        {3, 0, true},        {128, 0, true},      {0, SIGKILL, true},
                        {0, SIGINT, false}, {0, SIGTERM, false}, {0, SIGHUP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig != 0 ? ::strsignal(c.sig) : ("exit " + std::to_string(c.exitStatus)).c_str());
    int status[2], left[2];
    ASSERT_EQ(::pipe(status), 0);
    ASSERT_EQ(::pipe(left), 0);
    const pid_t reaper = forkReaper(status[1], [&] {
      const pid_t daemon = ::fork();
      if (daemon == 0) {
        for (;;) ::pause();
      }
      (void)!::write(left[1], &daemon, sizeof daemon);
      if (c.sig != 0) {
        ::signal(c.sig, SIG_DFL);
        ::kill(::getpid(), c.sig);
      }
      ::_exit(c.exitStatus);
    });
    ::close(status[1]);
    ::close(left[1]);
    int got = -1;
    EXPECT_EQ(::read(status[0], &got, sizeof got), static_cast<ssize_t>(sizeof got));
    if (c.sig != 0) {
      EXPECT_TRUE(WIFSIGNALED(got) && WTERMSIG(got) == c.sig) << got;
    } else {
      EXPECT_TRUE(WIFEXITED(got) && WEXITSTATUS(got) == c.exitStatus) << got;
    }
    pid_t daemon = 0;
    EXPECT_EQ(::read(left[0], &daemon, sizeof daemon), static_cast<ssize_t>(sizeof daemon));
    EXPECT_EQ(running(daemon), c.leftRuns);
    int ended = 0;
    ASSERT_EQ(::waitpid(reaper, &ended, 0), reaper);
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << ended;
    if (c.leftRuns) ::kill(daemon, SIGKILL);
    ::close(status[0]);
    ::close(left[0]);
  }
}

TEST_F(Stop, ASaveStoppedLeavesNoTemporaryFile) {
  const std::string path = dir_ + "/config.json";
  const std::string big(1 << 20, 'x');  // a save long enough to be stopped inside
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    // Stopped at whatever point of a save it has reached.
    const int st = stopWhenReady(sig, [&](auto ready) {
      for (bool told = false;; told = true) {
        (void)fs::writeFileAtomic(path, big, 0600);
        if (!told) ready();
      }
    });
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << st;
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"config.json"});
  }
}

}  // namespace
}  // namespace platform::interrupt
#endif
