#include "platform/out_of_memory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace platform::oom {
namespace {

#ifndef _WIN32
struct Ended {
  int status = -1;  // -1: not by exit
  std::string err;
};

// Runs `body` in a child whose standard error is a pipe; what it wrote there and how it ended.
template <class F>
Ended inChild(F body) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe[1], STDERR_FILENO);
    ::close(pipe[0]);
    body();
    ::_exit(99);
  }
  ::close(pipe[1]);
  Ended ended;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) ended.err.append(buf, static_cast<size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  return ended;
}

// The report is what the maker gave when it was prepared, however the maker has changed
// since; the process ends at once with status 1 (no exit handlers: the child's own `atexit`
// would print). Windows has no fork; the built program's tests see the same there.
TEST(OutOfMemory, ExitWritesThePreparedReport) {
  struct Case {
    std::string name;
    bool maker;
    std::string want;
  };
  const Case cases[] = {
      {"without a maker", false, "Error: out of memory\n"},
      {"the maker's report", true, "{\n  \"error\": \"out of memory\"\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended ended = inChild([&] {
      static std::string later = "changed after";
      if (c.maker) setReportMaker([&] { return c.want; });
      prepareReport();
      setReportMaker([] { return later; });
      std::atexit([] { (void)!::write(STDERR_FILENO, "atexit ran", 10); });
      exitWithReport();
    });
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, c.want);
  }
  setReportMaker(nullptr);
}
#endif

}  // namespace
}  // namespace platform::oom
