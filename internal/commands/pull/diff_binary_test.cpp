// The built program's `pr diff`: what only a process shows (its memory, its exit status and
// what reached its standard output).
#include <filesystem>
#include <fstream>
#include <streambuf>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "internal/commands/pull/test_fixture.hpp"
#include "platform/process/process.hpp"
#include "testsupport/program.hpp"
#include "testsupport/spawn.hpp"

namespace tarn::commands::pull {
namespace {

namespace stdfs = std::filesystem;

// Counts what it receives and keeps only its start.
class countingBuf : public std::streambuf {
 public:
  size_t count = 0;
  std::string start;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    count += static_cast<size_t>(n);
    if (start.size() < 64) start.append(s, std::min<size_t>(static_cast<size_t>(n), 64 - start.size()));
    return n;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      char ch = static_cast<char>(c);
      xsputn(&ch, 1);
    }
    return c;
  }
};

class PullDiffBinary : public pulltest::PullTest {
 protected:
  void SetUp() override {
    PullTest::SetUp();
#ifdef _WIN32
    GTEST_SKIP() << "needs a POSIX shell and wait4";
#endif
    // A git that only says it ran, so any fallback shows in the output.
    const stdfs::path bin = home_.dir() / "bin";
    stdfs::create_directories(bin);
    { std::ofstream(bin / "git") << "#!/bin/sh\necho FALLBACK\n"; }
    stdfs::permissions(bin / "git", stdfs::perms::owner_all);
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + (path ? path : "")).c_str(), 1);
    answer("GET /repos/acme/tools/pulls/7",
           R"({"number":7,"base":{"ref":"main","repo":{"clone_url":"https://git.example/a.git"}},)"
           R"("head":{"ref":"f","repo":{"clone_url":"https://git.example/a.git"}}})");
  }

  // Runs the built tarn; its standard output is counted, not kept.
  int runBinary(countingBuf& buf, std::string& errors) {
    std::ostream out(&buf);
    std::ostringstream err;
    auto r = platform::process::run(TARN_BINARY, {"pr", "diff", "7", "-R", "acme/tools"}, out, err);
    errors = err.str();
    return testsupport::exitStatus(r);
  }

#ifndef _WIN32
  struct measured {
    int status = -1;
    size_t count = 0;
    long maxRSSKiB = 0;
  };

  // The built tarn with its standard output counted; its own peak resident set from wait4.
  measured runMeasured() {
    measured m;
    const std::string errFile = (home_.dir() / "stderr.txt").string();
    const auto ran = testsupport::runMeasured(
        TARN_BINARY, {"pr", "diff", "7", "-R", "acme/tools"},
        {.streams = {{2, errFile, O_WRONLY | O_CREAT | O_TRUNC}},
         .output = [&](std::string_view bytes) { m.count += bytes.size(); }});
    m.status = ran.status;
    m.maxRSSKiB = ran.peakKiB;
    return m;
  }
#endif

  testsupport::EnvGuard path_{"PATH"};
};

constexpr size_t chunk = 1 << 20;
constexpr size_t total = 256 * chunk;

TEST_F(PullDiffBinary, StreamsALargeDiffInFlatMemory) {
#ifndef _WIN32
  static const std::string piece(chunk, 'd');
  static size_t size = 0;
  answer("GET /repos/acme/tools/pulls/7.diff", pulltest::Answer{.provide = [](httplib::Response& res) {
           res.set_content_provider(size, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
             return sink.write(piece.data(), std::min(chunk, size - offset));
           });
         }});
  size = chunk;
  const measured small = runMeasured();
  size = total;
  const measured large = runMeasured();
  ASSERT_EQ(small.status, 0);
  ASSERT_EQ(large.status, 0);
  EXPECT_EQ(small.count, chunk);
  EXPECT_EQ(large.count, total);
  // A diff held in memory would add its 256 MiB to the peak of the small run.
  EXPECT_LT(large.maxRSSKiB - small.maxRSSKiB, 96 * 1024)
      << "peak resident set: " << small.maxRSSKiB << " KiB for 1 MiB, " << large.maxRSSKiB << " KiB for 256 MiB";
#endif
}

TEST_F(PullDiffBinary, ACutBodyKeepsItsBytesAndRunsNoFallback) {
  answer("GET /repos/acme/tools/pulls/7.diff", pulltest::Answer{.provide = [](httplib::Response& res) {
           res.set_content_provider(1 << 20, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
             if (offset > 0) return false;  // the connection drops after the first part
             return sink.write("diff --git a/x b/x\n", 19);
           });
         }});
  countingBuf buf;
  std::string errors;
  EXPECT_EQ(runBinary(buf, errors), 1);
  EXPECT_EQ(buf.start, "diff --git a/x b/x\n");
  EXPECT_EQ(buf.count, 19u);
  EXPECT_THAT(errors, ::testing::StartsWith("Error: "));

  // Without any byte of a diff the fallback runs, and this git shows it.
  answer("GET /repos/acme/tools/pulls/7.diff", "{}", 500);
  countingBuf fallback;
  ASSERT_EQ(runBinary(fallback, errors), 0) << errors;
  EXPECT_THAT(fallback.start, ::testing::StartsWith("FALLBACK\n"));
}

}  // namespace
}  // namespace tarn::commands::pull
