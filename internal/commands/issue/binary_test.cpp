// The issue commands as users meet them: the built program against a loopback service,
// for exit statuses and what lands on which stream.
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "testsupport/fake_server.hpp"
#include "testsupport/fake_service.hpp"
#include "testsupport/program.hpp"
#include "testsupport/spawn.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::commands::issue {
namespace {

using ::testing::StartsWith;

using testsupport::Outcome;

// Starts the real program as a child process for each call. The child inherits this process's
// environment, which is how SetUp hands it the service's address, the token and the repository.
class IssueBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    api_.answer("GET /repos/acme/tools/issues", 200,
                R"([{"number":5,"title":"Crash","state":"open","user":{"login":"ann"}}])");
    // A reply with status 200 that mixes a result with an item error. The error has no message of
    // its own, which is why the output reads "unspecified error".
    api_.answer("GET /repos/acme/tools/issues/5/development", 200,
                R"({"branches":[{"name":"main","repository":{"full_name":"o/r"}}],)"
                R"("errors":{"pulls":[{"owner_name":"o","repo_name":"r","number":9}]}})");
    api_.answer("POST /repos/acme/tools/issues/3/comments/9/reactions", 200, R"({"id":77,"content":"heart"})");
    ::setenv("TARNHOLD_BASE_URL", api_.server().baseURL().c_str(), 1);
    ::setenv("TARNHOLD_TOKEN", "tok", 1);
    ::setenv("TARNHOLD_REPO", "acme/tools", 1);
  }

  Outcome tarn(const std::vector<std::string>& args) { return testsupport::runTarn(args); }

  testsupport::TempHome home_;
  testsupport::NoTarnholdEnv env_;
  testsupport::FakeService api_;
};

TEST_F(IssueBinary, ListPrintsToStandardOutputAndExitsZero) {
  const Outcome o = tarn({"issue", "list", "--json-compact"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, R"([{"number":5,"title":"Crash","state":"open","user":{"login":"ann"}}])" "\n");
  EXPECT_EQ(o.err, "");
}

// No answer is registered for issue 4, so the fake service replies 404. Nothing may reach standard
// output, or a script reading it would take the error for data.
TEST_F(IssueBinary, ServiceErrorGoesToStandardErrorWithStatusOne) {
  const Outcome o = tarn({"issue", "view", "4"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Error: Not Found (status 404)\n");
}

// The same environment serves both runs: the preview passes without a token, while the real view
// stops and adds a hint on how to log in.
TEST_F(IssueBinary, PreviewRunsWithoutAToken) {
  ::unsetenv("TARNHOLD_TOKEN");
  const Outcome o = tarn({"issue", "close", "7", "--dry-run"});
  EXPECT_EQ(o.status, 0);
  EXPECT_THAT(o.out, StartsWith("DRY RUN  COMMAND"));
  EXPECT_EQ(o.err, "");
  const Outcome view = tarn({"issue", "view", "7"});
  EXPECT_EQ(view.status, 1);
  EXPECT_THAT(view.err, StartsWith("Error: missing Tarnhold token\nRun `tarn auth login add"));
}

// The reply is compact and the flag asks for a table, yet the output is indented JSON.
TEST_F(IssueBinary, ReactionCreatePrintsIndentedJSONWhateverTheFormat) {
  const Outcome o = tarn({"issue", "reactions", "create", "3", "9", "--content", "heart", "-o", "table"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "{\n  \"id\": 77,\n  \"content\": \"heart\"\n}\n");
  EXPECT_EQ(o.err, "");
}

// The error object goes to standard error even in JSON form, so standard output stays empty.
TEST_F(IssueBinary, CommentDeleteWithoutYesPrintsTheHintedErrorObject) {
  const Outcome o = tarn({"issue", "comments", "delete", "3", "9", "--json-errors"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, R"({
  "error": "comment deletion requires --yes",
  "kind": "validation",
  "command": "issue comments delete",
  "hint": "Pass --yes to confirm this destructive operation."
}
)");
}

// The results that did arrive are printed before the command fails, so standard output and a
// status of 1 go together. A caller must not discard the output because of the status.
TEST_F(IssueBinary, PartialDevelopmentAnswerIsShownThenFails) {
  const Outcome o = tarn({"issue", "development", "view", "5"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "TYPE    RESOURCE  DETAIL\nbranch  o/r       main\nerror   o/r:9     unspecified error\n");
  EXPECT_EQ(o.err, "Error: development operation returned 1 item errors (applied results are shown): "
                   "o/r:9 unspecified error\n");
  // With JSON output the error is a JSON object too, although --json-errors was not given.
  const Outcome json = tarn({"issue", "development", "view", "5", "--json-compact"});
  EXPECT_EQ(json.status, 1);
  EXPECT_THAT(json.out, StartsWith(R"({"branches":[{"name":"main")"));
  EXPECT_THAT(json.err, StartsWith("{\n  \"error\": \"development operation returned 1 item errors"));
}

#ifndef _WIN32
// Peak memory of one run of the program, in MiB; its standard output goes to /dev/null.
double peakMiB(const std::vector<std::string>& words, int* status) {
  // Sending standard output to /dev/null keeps a downloaded body out of the test's own memory.
  const testsupport::Measured ran = testsupport::runMeasured(TARN_BINARY, words, {.streams = {{1, "/dev/null"}}});
  *status = ran.status;
  return ran.peakMiB();
}

// Uploads and downloads stream: 256 MiB either way in flat memory.
TEST(IssueBinaryLarge, AttachmentsOf256MiBStreamInFlatMemory) {
#if defined(TARN_SANITIZED)
  GTEST_SKIP() << "peak memory is only meaningful without the sanitizers";
#endif
  // 256 shifted left by 20 bits is 268,435,456 bytes.
  constexpr size_t size = size_t{256} << 20;
  // Atomic because the server's handlers run on other threads than the test.
  std::atomic<size_t> received{0};
  testsupport::FakeServer server([&](httplib::Server& s) {
    // The limit has to exceed the file size, since multipart boundaries and headers add to the
    // body.
    s.set_payload_max_length(size * 2);
    s.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
      for (const auto& [name, part] : req.files) received += part.content.size();
      res.set_content("[]", "application/json");
    });
    s.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
      // Static, so the provider lambda can use it without a capture. One 64 KiB block is sent over
      // and over, at least 4,096 times for the whole body, instead of building 256 MiB here.
      static const std::string chunk(1 << 16, 'z');
      res.set_content_provider(size, "application/octet-stream",
                               [](size_t offset, size_t length, httplib::DataSink& sink) {
                                 (void)offset;
                                 // `length` is what remains to be sent; the min keeps the last
                                 // write from going past the announced size.
                                 return sink.write(chunk.data(), std::min(length, chunk.size()));
                               });
    });
  });
  testsupport::TempHome home;
  testsupport::NoTarnholdEnv env;
  ::setenv("TARNHOLD_TOKEN", "tok", 1);
  ::setenv("TARNHOLD_BASE_URL", server.baseURL().c_str(), 1);
  ::setenv("TARNHOLD_REPO", "acme/tools", 1);
  const auto big = home.dir() / "big.bin";
  // The comma expression creates the empty file and then yields its path. resize_file extends it
  // to full size without this process writing the data.
  std::filesystem::resize_file((std::ofstream(big, std::ios::binary), big), size);

  // A child starts with what its parent holds, so the upload, whose data this process may go
  // on holding, is measured last.
  int status = -1;
  const auto copy = home.dir() / "copy.bin";
  const double down = peakMiB({"issue", "attachments", "download", "u", "--output-file", copy.string()}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::filesystem::file_size(copy), size);
  // 50 MiB is less than a fifth of the attachment, so holding the whole body in memory even once
  // would fail the test.
  EXPECT_LT(down, 50.0);
  // Measured separately because standard output takes its own branch in the download command, with
  // no file involved.
  const double toStdout = peakMiB({"issue", "attachments", "download", "u"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_LT(toStdout, 50.0);

  const double up = peakMiB({"issue", "attachments", "upload", "4", "--file", big.string()}, &status);
  EXPECT_EQ(status, 0);
  // Shows that the low peak was not reached by sending less than the whole file.
  EXPECT_GE(received.load(), size);
  EXPECT_LT(up, 50.0);
}
#endif

}  // namespace
}  // namespace tarn::commands::issue
