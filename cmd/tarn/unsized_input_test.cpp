// Request bodies read from a source of unknown size (standard input, a pipe, a FIFO, a device):
// one that passes the bound fails the run at once, naming its flag, with nothing sent and
// memory within the bound; one within it goes out whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/fs/fs.hpp"
#include "platform/io.hpp"
#include "testsupport/app_test.hpp"
#include "testsupport/program.hpp"
#include "testsupport/spawn.hpp"

namespace tarn::entry {
namespace {

constexpr uint64_t kBound = platform::io::kMaxUnsizedBytes;
const std::string kInputError = "--input must be a regular file to send more than 64 MiB";
const std::string kFileError = "--file must be a regular file to send more than 64 MiB";

// Writes `bytes` zeros to fd (none: until it fails, when its reader has gone), then closes it.
// The first 40,000 come alone, as a slow producer's would: a buffer doubled from the size of
// the first read would grow from 51 MiB to 103 MiB on its way to the bound, holding both.
void feed(int fd, std::optional<uint64_t> bytes) {
#ifndef _WIN32
  // A reader that goes away fails the write with EPIPE, for this thread alone.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
#endif
  static const std::string block(1 << 16, '\0');
  bool first = true;
  for (uint64_t left = bytes.value_or(UINT64_MAX); left > 0;) {
    const uint64_t size = first ? 40000 : block.size();
    const auto n = ::write(fd, block.data(), static_cast<unsigned>(std::min<uint64_t>(left, size)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (bytes) left -= static_cast<uint64_t>(n);
    if (first) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first = false;
  }
  ::close(fd);
}

// For one in-process run, the standard input is a pipe that a thread feeds.
class PipedStdin {
 public:
  explicit PipedStdin(std::optional<uint64_t> bytes) {
    int fds[2] = {-1, -1};
#ifdef _WIN32
    EXPECT_EQ(::_pipe(fds, 1 << 16, _O_BINARY), 0);
#else
    EXPECT_EQ(::pipe(fds), 0);
#endif
    saved_ = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    writer_ = std::thread(feed, fds[1], bytes);
  }
  ~PipedStdin() {
    ::dup2(saved_, 0);  // the pipe's last reader goes, and the writer stops
    ::close(saved_);
    writer_.join();
  }

 private:
  int saved_ = -1;
  std::thread writer_;
};

#ifndef _WIN32
// A FIFO that a thread feeds once something opens it for reading.
class FedFifo {
 public:
  FedFifo(std::filesystem::path path, std::optional<uint64_t> bytes) : path_(std::move(path)) {
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    writer_ = std::thread([this, bytes] {
      const int fd = ::open(path_.c_str(), O_WRONLY);
      if (fd >= 0) feed(fd, bytes);
      done_ = true;
    });
  }
  ~FedFifo() {
    // A run that did not open it, or stopped reading, leaves the writer waiting for a reader.
    while (!done_) {
      const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (fd >= 0) ::close(fd);
    }
    writer_.join();
    std::filesystem::remove(path_);
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
  std::atomic<bool> done_ = false;
  std::thread writer_;
};
#endif

enum class Source { Zero, Fifo, Stdin };

struct Case {
  std::string name;
  std::vector<std::string> words;  // the source's path goes last
  Source source;
  std::string error;
  std::string command;
};

// Every command that reads a body whole, from each kind of source it takes.
std::vector<Case> pastTheBound() {
  const std::vector<std::string> api = {"api", "-X", "POST", "/x", "--input"};
  const std::vector<std::string> bulk = {"issue", "bulk", "update", "-R", "o/r", "--input"};
  std::vector<Case> cases = {
      {"api from standard input", api, Source::Stdin, kInputError, "api"},
      {"bulk update from standard input", bulk, Source::Stdin, kInputError, "issue bulk update"},
  };
#ifndef _WIN32
  const std::vector<std::string> upload = {"release", "upload", "42", "-R", "o/r", "--file"};
  const std::vector<Case> named = {
      {"api from the zero device", api, Source::Zero, kInputError, "api"},
      {"api from a FIFO", api, Source::Fifo, kInputError, "api"},
      {"bulk update from the zero device", bulk, Source::Zero, kInputError, "issue bulk update"},
      {"upload from the zero device", upload, Source::Zero, kFileError, "release upload"},
      {"upload from a FIFO", upload, Source::Fifo, kFileError, "release upload"},
  };
  cases.insert(cases.end(), named.begin(), named.end());
#endif
  return cases;
}

using UnsizedInput = testsupport::AppTest;

// Fed a byte past the bound, not without end: a program that read on would send the body
// here, where an endless one would fill this process's memory. The zero device is left to the
// built program's capped runs.
TEST_F(UnsizedInput, SourcePastTheBoundFailsSendingNothing) {
  for (const auto& c : pastTheBound()) {
    if (c.source == Source::Zero) continue;
    for (const bool json : {false, true}) {
      SCOPED_TRACE(c.name + (json ? ", JSON error" : ""));
      std::vector<std::string> words = c.words;
      std::optional<PipedStdin> in;
#ifndef _WIN32
      std::optional<FedFifo> fifo;
      if (c.source == Source::Fifo) {
        fifo.emplace(home_.dir() / "fifo", kBound + 1);
        words.push_back(fifo->path());
      }
#endif
      if (c.source == Source::Stdin) {
        in.emplace(kBound + 1);
        words.push_back("-");
      }
      if (json) words.push_back("--json-errors");
      newApp();
      EXPECT_EQ(run(words), 1);
      EXPECT_EQ(out(), "");
      EXPECT_EQ(err(), json ? "{\n  \"error\": \"" + c.error + "\",\n  \"kind\": \"validation\",\n  \"command\": \"" +
                                  c.command + "\"\n}\n"
                            : "Error: " + c.error + "\n");
      EXPECT_THAT(lines(), ::testing::IsEmpty());
    }
  }
}

#ifndef _WIN32
// The built program against a service that takes every body these commands send.
class UnsizedInputProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)platform::fs::setEnv("TARNHOLD_TOKEN", "tok");
    (void)platform::fs::setEnv("TARNHOLD_BASE_URL", service_.baseURL());
    service_.answer("POST /x", 200, "{}");
    service_.answer("POST /repos/o/r/issues/bulk/update", 200, "{}");
    service_.answer("POST /repos/o/r/releases/42/assets", 200, R"({"id":1001,"name":"a","size":1})");
  }

  struct Ran {
    int status = -1;
    std::string err;
    double peakMiB = 0;
  };

  // One run of the case with its source fed `bytes` (none: without end), its address space
  // capped when `addressSpace` is not 0.
  Ran run(const Case& c, std::optional<uint64_t> bytes, rlim_t addressSpace = 0) {
    const std::string errPath = (home_.dir() / "stderr").string();
    testsupport::Setup setup{.streams = {{1, "/dev/null"}, {2, errPath, O_WRONLY | O_CREAT | O_TRUNC}},
                             .addressSpace = addressSpace};
    std::vector<std::string> words = c.words;
    std::optional<FedFifo> fifo;
    switch (c.source) {
      case Source::Zero:
        words.push_back("/dev/zero");
        break;
      case Source::Fifo:
        fifo.emplace(home_.dir() / "fifo", bytes);
        words.push_back(fifo->path());
        break;
      case Source::Stdin:
        fifo.emplace(home_.dir() / "stdin", bytes);
        setup.streams.push_back({0, fifo->path(), O_RDONLY});
        words.push_back("-");
        break;
    }
    const testsupport::Measured m = testsupport::runMeasured(TARN_BINARY, words, setup);
    std::ifstream in(errPath, std::ios::binary);
    return {m.status, std::string(std::istreambuf_iterator<char>(in), {}), m.peakMiB()};
  }

  // The methods of the requests that reached the service.
  std::vector<std::string> methods() const {
    std::vector<std::string> all;
    for (const auto& s : service_.requests()) all.push_back(s.method);
    return all;
  }

  testsupport::TempHome home_;
  testsupport::NoTarnholdEnv env_;
  testsupport::FakeService service_{testsupport::FakeService::Paths::BelowAPIRoot};
};

TEST_F(UnsizedInputProgram, EndlessSourceEndsTheRunWithinTheBound) {
#ifdef TARN_SANITIZED
  GTEST_SKIP() << "a sanitizer's allocator keeps what it frees, so the peak says nothing";
#else
  // A forked child's peak is at least what this process holds when it forks: what earlier
  // tests freed goes back first, or it would hide the run's own.
  malloc_trim(0);
  for (const auto& c : pastTheBound()) {
    SCOPED_TRACE(c.name);
    service_.forgetRequests();
    // A program that read without bound would run out of its 1 GiB, not of the machine's memory.
    const Ran ran = run(c, std::nullopt, rlim_t{1} << 30);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "Error: " + c.error + "\n");
    EXPECT_LT(ran.peakMiB, static_cast<double>(kBound >> 20) + 16);
    EXPECT_THAT(methods(), ::testing::IsEmpty());
  }
#endif
}

TEST_F(UnsizedInputProgram, SourceAtTheBoundIsSentWhole) {
  const Case api{"api from standard input", {"api", "-X", "POST", "/x", "--input"}, Source::Stdin, "", ""};
  Ran ran = run(api, kBound);
  ASSERT_EQ(ran.status, 0) << ran.err;
  auto seen = service_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].line(), "POST /x");
  EXPECT_EQ(seen[0].body.size(), kBound);
  EXPECT_EQ(seen[0].body.find_first_not_of('\0'), std::string::npos);
#ifndef TARN_SANITIZED
  EXPECT_LT(ran.peakMiB, static_cast<double>(kBound >> 20) + 16) << "the body is held once, not copied";
#endif

  service_.forgetRequests();
  const Case upload{"upload from a FIFO", {"release", "upload", "42", "-R", "o/r", "--file"}, Source::Fifo, "", ""};
  ran = run(upload, kBound);
  ASSERT_EQ(ran.status, 0) << ran.err;
  seen = service_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].line(), "POST /repos/o/r/releases/42/assets?name=fifo");
  EXPECT_EQ(seen[0].part("attachment").fileName, "fifo");
  EXPECT_EQ(seen[0].part("attachment").content.size(), kBound);
}

// A shell's process substitution hands the program a pipe by a /dev/fd name.
TEST_F(UnsizedInputProgram, ProcessSubstitutionIsReadAsAPipe) {
  struct Sub {
    std::string name;
    std::vector<std::string> words;
    std::string producer;
    std::string line;
    std::string body;
  };
  const Sub subs[] = {
      {"api", {"api", "-X", "POST", "/x", "--input"}, "printf 'a\\0b'", "POST /x", std::string("a\0b", 3)},
      {"bulk update", {"issue", "bulk", "update", "-R", "o/r", "--input"}, R"(printf '{"state":"closed"}')",
       "POST /repos/o/r/issues/bulk/update", R"({"state":"closed"})"},
      {"api at the bound", {"api", "-X", "POST", "/x", "--input"}, "head -c " + std::to_string(kBound) + " /dev/zero",
       "POST /x", std::string(kBound, '\0')},
  };
  for (const auto& sub : subs) {
    SCOPED_TRACE(sub.name);
    service_.forgetRequests();
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" <(" + sub.producer + ")", TARN_BINARY};
    args.insert(args.end(), sub.words.begin(), sub.words.end());
    const auto ran = testsupport::runProgram("/bin/bash", args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const auto seen = service_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line(), sub.line);
    EXPECT_TRUE(seen[0].body == sub.body) << seen[0].body.size() << " bytes";
  }

  // Past the bound, as any other pipe.
  service_.forgetRequests();
  const auto ran = testsupport::runProgram(
      "/bin/bash", {"-c", "exec \"$0\" \"$@\" <(head -c " + std::to_string(kBound + 1) + " /dev/zero)", TARN_BINARY,
                    "api", "-X", "POST", "/x", "--input"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "Error: " + kInputError + "\n");
  EXPECT_THAT(methods(), ::testing::IsEmpty());
}
#endif

}  // namespace
}  // namespace tarn::entry
