/*
 * Drives the `run` and `workflow` groups in process against a fake service and checks the returned
 * error text, the printed output and the requests the service recorded. An empty string from
 * `tarn()` means success, and `out_` holds the output of the latest command only, while
 * `api_.requests()` grows over a whole test. A test therefore registers its answers first, runs
 * commands, and reads the request list at the end, in sending order. The last part streams a
 * generated log far larger than a buffer and compares it while it arrives, with the server and the
 * command running at the same time.
 */
#include "internal/commands/actions/actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <mutex>

#include "internal/flags/repo.hpp"
#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::actions {
namespace {

using ::testing::HasSubstr;
namespace stdfs = std::filesystem;

class ActionsTest : public testfixture::GroupTest<&RunCommand, &WorkflowCommand> {
 protected:
  // Pins repository detection to acme/app, so commands run without -R resolve to it and the
  // expected paths do not depend on the directory the tests run in.
  void SetUp() override {
    GroupTest::SetUp();
    detectRepository([]() -> platform::Result<flags::RepoRef> { return flags::RepoRef{"acme", "app"}; });
  }
  // Reads in binary mode so line endings are compared as written. A file that cannot be opened
  // also gives an empty string, so existence has to be tested separately.
  std::string fileText(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Each case breaks at least one rule, and the error tells which check ran first. `run view abc`
// without a login reports the missing token, and the same arguments with a login report the id, so
// the client is built before the id is parsed.
TEST_F(ActionsTest, ChecksComeInTheirOrderAndSendNothing) {
  struct Case {
    std::vector<std::string> args;
    bool withLogin;
    std::string error;
  };
  const std::string noToken = "missing Tarnhold token";
  const Case cases[] = {
      // The repository and the client come before the id.
      {{"run", "view", "abc"}, false, noToken},
      {{"run", "logs", "abc"}, false, noToken},
      {{"workflow", "view", "a", "b"}, false, noToken},
      {{"run", "view", "abc"}, true, "positive run id is required"},
      {{"run", "view", "0"}, true, "positive run id is required"},
      {{"run", "view", "--", "-5"}, true, "positive run id is required"},
      {{"run", "view"}, true, "positive run id is required"},
      {{"run", "view-index", "x"}, true, "positive run index is required"},
      {{"run", "jobs", "1.5"}, true, "positive run id is required"},
      {{"run", "jobs-index", "0"}, true, "positive run index is required"},
      {{"run", "job", ""}, true, "positive job id is required"},
      {{"run", "logs", "abc"}, true, "positive job id is required"},
      {{"run", "logs", "5", "--output-file", ""}, true, "output file path is required"},
      {{"run", "list", "extra"}, false, "unexpected argument \"extra\"; use -R/--repo to select a repository"},
      {{"workflow", "list", "extra"}, true, "unexpected argument \"extra\"; use -R/--repo to select a repository"},
      {{"run", "links", "create", "x"}, true, "unexpected argument \"x\"; use -R/--repo to select a repository"},
      {{"run", "links", "create", "--run-id", "0", "--name", "n", "--link", "l"}, true,
       "--run-id, --name, and --link are required"},
      {{"run", "links", "create", "--run-id", "3", "--link", "l"}, true, "--run-id, --name, and --link are required"},
      {{"workflow", "view", "  "}, true, "workflow is required"},
      {{"workflow", "view", "ci.yml", "b"}, true, "unexpected argument \"b\""},
      {{"workflow", "params"}, true, "workflow is required"},
      {{"workflow", "run", ""}, true, "workflow is required"},
      // cancel and rerun test their arguments before any client.
      {{"run", "cancel"}, false, "exactly one API run ID is required; use --job for a job"},
      {{"run", "cancel", "1", "2"}, false, "exactly one API run ID is required; use --job for a job"},
      {{"run", "rerun"}, false, "exactly one API run ID is required; use --job for a job"},
      {{"run", "rerun", "5", "--job", "6"}, false, "supply either a run ID or --job, not both"},
      {{"run", "rerun", "--job", "0"}, false, "a positive API run or job ID is required"},
      {{"run", "cancel", "abc"}, false, "a positive API run or job ID is required"},
      {{"run", "cancel", "--", "-1"}, false, "a positive API run or job ID is required"},
      {{"run", "cancel", "12"}, false, noToken},
  };
  for (const auto& c : cases) {
    // Rewritten for each case, since a login left over from the case before would hide a
    // missing-token error.
    writeConfig(c.withLogin ? api_.configJSON() : "{}");
    EXPECT_EQ(tarn(c.args), c.error) << testing::PrintToString(c.args);
  }
  // One check after the loop is enough because the record covers all the cases: a single request
  // from any of them fails it.
  EXPECT_TRUE(api_.requests().empty());
}

// A dry run must work with no login at all, although the same `run cancel 12` without --dry-run
// fails on the missing token.
TEST_F(ActionsTest, ControlPreviewsWithoutALoginAndSends) {
  writeConfig("{}");
  ASSERT_EQ(tarn({"run", "cancel", "12", "--dry-run", "-R", "acme/app"}), "");
  EXPECT_THAT(out_.str(), HasSubstr("true"));
  EXPECT_THAT(out_.str(), HasSubstr("run cancel"));
  EXPECT_THAT(out_.str(), HasSubstr("/repos/acme/app/actions/runs/12/cancel"));
  // The sign in "+9" is accepted and dropped: the id is parsed to a number, and the path is built
  // from it as jobs/9.
  ASSERT_EQ(tarn({"run", "rerun", "--job", "+9", "--dry-run", "--json-compact", "-R", "acme/app"}), "");
  EXPECT_EQ(out_.str(), R"({"dry_run":true,"command":"run rerun","method":"POST",)"
                        R"("path":"/repos/acme/app/actions/jobs/9/rerun",)"
                        R"("repo":{"owner":"acme","name":"app","full_name":"acme/app"}})" "\n");
  // Has to stand before the real commands below, which add to the same record.
  EXPECT_TRUE(api_.requests().empty());

  login();
  // The answers have empty bodies and differing 2xx codes, so success must not depend on parsing a
  // body or on one exact status.
  api_.answer("POST /api/v1/repos/acme/app/actions/jobs/9/rerun", 201, "");
  api_.answer("POST /api/v1/repos/acme/app/actions/runs/12/cancel", 202, "");
  api_.answer("POST /api/v1/repos/acme/app/actions/runs/12/rerun", 201, "");
  ASSERT_EQ(tarn({"run", "rerun", "-j", "9", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"action":"rerun","id":9,"kind":"jobs"})" "\n");
  ASSERT_EQ(tarn({"run", "cancel", "12"}), "");
  EXPECT_EQ(out_.str(), "Requested cancel\n");
  ASSERT_EQ(tarn({"run", "rerun", "12", "--quiet"}), "");
  EXPECT_EQ(out_.str(), "");
  auto seen = api_.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/api/v1/repos/acme/app/actions/jobs/9/rerun");
  EXPECT_EQ(seen[1].target, "/api/v1/repos/acme/app/actions/runs/12/cancel");
  EXPECT_EQ(seen[2].target, "/api/v1/repos/acme/app/actions/runs/12/rerun");
  EXPECT_EQ(seen[2].body, "");
}

// With a limit of 45 and 20 runs a page, three pages are fetched (60 runs) and the last 15 are
// cut.
TEST_F(ActionsTest, RunListPagesUpToTheLimitAndKeepsTheFirstTotal) {
  // Page n holds 20 runs and names page n+1 as the next, up to page 5; each page gives its
  // own total so the printed one shows which page it came from.
  api_.hook([](const testsupport::Seen& req) -> std::optional<testsupport::Answer> {
    const int page = std::stoi(req.query("page"));
    std::string runs;
    // Appended piece by piece: GCC 12 at -O3 warns of "," + a temporary (-Wstringop-overflow).
    for (int i = 0; i < 20; ++i) {
      if (i) runs += ',';
      runs += R"({"id":)";
      // Ids carry their page: item 4 of page 3 is 304. With 20 runs a page, ids of different pages
      // cannot collide.
      runs += std::to_string(page * 100 + i);
      runs += '}';
    }
    testsupport::Answer a{200, R"({"total_count":)" + std::to_string(1000 + page) + R"(,"workflow_runs":[)" + runs + "]}"};
    // Pages 4 and 5 are still on offer after page 3, so stopping there proves the limit ended the
    // loop, not the end of the data. The link carries no per_page, yet the expected targets do, so
    // the command does not follow the link as it stands.
    if (page < 5) {
      a.headers.emplace("Link", "<http://" + req.host + req.path + "?page=" + std::to_string(page + 1) + ">; rel=\"next\"");
    }
    return a;
  });
  // At the server's root, so the targets are the paths the command asks for.
  writeConfig(R"({"logins":[{"name":"w","base_url":")" + api_.url() + R"(","token":"t","default":true}]})");
  // Reads the whole record at each call, so it is called before the second listing adds its own
  // request.
  auto targets = [this] {
    std::vector<std::string> all;
    for (const auto& s : api_.requests()) all.push_back(s.target);
    return all;
  };
  ASSERT_EQ(tarn({"run", "list", "--limit", "45", "--per-page", "20", "--json-compact"}), "");
  EXPECT_EQ(targets(), (std::vector<std::string>{"/repos/acme/app/actions/runs?page=1&per_page=20",
                                               "/repos/acme/app/actions/runs?page=2&per_page=20",
                                               "/repos/acme/app/actions/runs?page=3&per_page=20"}));
  const std::string printed = out_.str();
  // The total is 1001, from page 1; taking it from the last page fetched would print 1003.
  EXPECT_THAT(printed, ::testing::StartsWith(R"({"total_count":1001,"workflow_runs":[{"id":100},)"));
  EXPECT_THAT(printed, HasSubstr(R"({"id":304}]})"));
  // Run 305 did arrive with page 3, so its absence shows the cut is made on the client.
  EXPECT_THAT(printed, ::testing::Not(HasSubstr(R"("id":305)")));

  // The table holds the same runs.
  ASSERT_EQ(tarn({"run", "list", "--limit", "3"}), "");
  // The service ignores the page size and sends 20 runs, of which three are kept. An index missing
  // from the answer prints as 0, a missing status or title as blanks.
  EXPECT_EQ(out_.str(), "ID   INDEX  STATUS  TITLE\n100  0              \n101  0              \n102  0              \n");
}

TEST_F(ActionsTest, RunListFiltersAndTables) {
  login();
  const std::string runs = R"({"total_count":1,"workflow_runs":[{"id":7,"index":3,"status":"done","title":"Build"}]})";
  api_.answer("GET /api/v1/repos/acme/app/actions/runs", 200, runs);
  // The service sees the escaped slash decoded.
  api_.answer("GET /api/v1/repos/acme/app/actions/workflows/ci/build.yml/runs", 200, runs);
  // A blank --workflow counts as not given and the plain runs path is used. The branch is not
  // trimmed: its leading space reaches the query as "+".
  ASSERT_EQ(tarn({"run", "list", "--workflow", "  ", "--branch", " main", "--actor", "al"}), "");
  EXPECT_EQ(out_.str(), "ID  INDEX  STATUS  TITLE\n7   3      done    Build\n");
  ASSERT_EQ(tarn({"run", "ls", "-w", " ci/build.yml ", "--event", "push", "--status", "done", "--json-compact"}), "");
  // The title comes before the status here but after it in the answer, so the JSON is written in
  // the command's own field order and not copied through.
  EXPECT_EQ(out_.str(), R"({"total_count":1,"workflow_runs":[{"id":7,"index":3,"title":"Build","status":"done"}]})" "\n");
  auto seen = api_.requests();
  ASSERT_EQ(seen.size(), 2u);
  // Query parameters are expected in alphabetical order, with 30 as the page size when no flag
  // sets it.
  EXPECT_EQ(seen[0].target, "/api/v1/repos/acme/app/actions/runs?actor=al&branch=+main&page=1&per_page=30");
  // The slash in the workflow name must be escaped as %2F, or it would split the name into two
  // path segments.
  EXPECT_EQ(seen[1].target,
            "/api/v1/repos/acme/app/actions/workflows/ci%2Fbuild.yml/runs?event=push&page=1&per_page=30&status=done");
}

TEST_F(ActionsTest, ViewsJobsAndWorkflows) {
  login();
  api_.answer("GET /api/v1/repos/acme/app/actions/runs/7", 200, R"({"id":7,"index":3,"status":"done","title":"Build"})");
  api_.answer("GET /api/v1/repos/acme/app/actions/runs/index/3", 200, R"({"id":7,"index":3})");
  api_.answer("GET /api/v1/repos/acme/app/actions/runs/7/jobs", 200,
              R"({"total_count":2,"jobs":[{"id":1,"run_id":7,"status":"ok","name":"lint"},{"id":2,"run_id":7,"name":"test"}]})");
  api_.answer("GET /api/v1/repos/acme/app/actions/runs/index/3/jobs", 200, R"({"total_count":0})");
  api_.answer("GET /api/v1/repos/acme/app/actions/jobs/2", 200, R"({"id":2,"run_id":7,"name":"test"})");
  api_.answer("GET /api/v1/repos/acme/app/actions/workflows", 200,
              R"({"total_count":1,"workflows":[{"name":"CI","state":"active","workflow":"ci.yml","path":".tarnhold/ci.yml"}]})");
  api_.answer("GET /api/v1/repos/acme/app/actions/workflows/ci.yml", 200, R"({"name":"CI"})");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // `run view` ignores an extra argument, unlike `workflow view`, which rejects one. An answer
  // with a zero total and no jobs prints as {}, because empty fields are left out.
  const Case cases[] = {
      {{"run", "view", "7", "extra"}, "ID  INDEX  STATUS  TITLE\n7   3      done    Build\n"},
      {{"run", "view-index", "3", "--json-compact"}, R"({"id":7,"index":3})" "\n"},
      {{"run", "jobs", "7"}, "ID  RUN  STATUS  NAME\n1   7    ok      lint\n2   7            test\n"},
      {{"run", "jobs-index", "3", "--json-compact"}, R"({})" "\n"},
      {{"run", "job", "2"}, "ID  RUN  STATUS  NAME\n2   7            test\n"},
      {{"workflow", "list"}, "NAME  STATE   WORKFLOW  PATH\nCI    active  ci.yml    .tarnhold/ci.yml\n"},
      {{"workflow", "view", "  ci.yml "}, "NAME  STATE  WORKFLOW  PATH\nCI                     \n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(tarn(c.args), "") << testing::PrintToString(c.args);
    EXPECT_EQ(out_.str(), c.out) << testing::PrintToString(c.args);
  }
}

TEST_F(ActionsTest, LinksParamsAndDispatch) {
  login();
  api_.answer("POST /api/v1/repos/acme/app/actions/links", 201, R"({"id":1,"run_id":42,"name":"logs","link":"https://l"})");
  // The path keeps the space before ci.yml because `workflow params` does not trim the name, while
  // `workflow view` does.
  api_.answer("GET /api/v1/repos/acme/app/actions/workflows/ ci.yml/dispatches", 200,
              R"({"inputs":[{"name":"env","required":true}]})");
  api_.answer("POST /api/v1/repos/acme/app/actions/workflows/ci.yml/dispatches", 204, "");

  // JSON whatever the format, also under --quiet.
  ASSERT_EQ(tarn({"run", "links", "create", "--run-id", "42", "--name", "logs", "--link", "https://l", "-o", "table", "--quiet"}), "");
  EXPECT_EQ(out_.str(), "{\n  \"id\": 1,\n  \"run_id\": 42,\n  \"name\": \"logs\",\n  \"link\": \"https://l\"\n}\n");
  ASSERT_EQ(tarn({"workflow", "params", " ci.yml", "--branch", "main", "--tag", "v1", "--quiet"}), "");
  EXPECT_EQ(out_.str(), "{\n  \"inputs\": [\n    {\n      \"name\": \"env\",\n      \"required\": true\n    }\n  ]\n}\n");
  ASSERT_EQ(tarn({"workflow", "run", "ci.yml", "--branch", "main", "--input", "a=1, b = 2 ,,c,=x,a=3"}), "");
  EXPECT_EQ(out_.str(), "Triggered workflow dispatch\n");
  ASSERT_EQ(tarn({"workflow", "run", "ci.yml", "--json-compact"}), "");
  // Without inputs or a branch only the workflow is printed. The service's 204 answer has no body,
  // so this object comes from the command itself.
  EXPECT_EQ(out_.str(), R"({"workflow":"ci.yml"})" "\n");
  ASSERT_EQ(tarn({"workflow", "run", "ci.yml", "--quiet"}), "");
  EXPECT_EQ(out_.str(), "");

  auto seen = api_.requests();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].body, R"({"run_id":42,"name":"logs","link":"https://l"})");
  EXPECT_EQ(seen[1].target, "/api/v1/repos/acme/app/actions/workflows/%20ci.yml/dispatches?branch=main&tag=v1");
  // The branch travels in the query and the inputs in the body, so neither shows up in the other.
  EXPECT_EQ(seen[2].target, "/api/v1/repos/acme/app/actions/workflows/ci.yml/dispatches?branch=main");
  // Keys come out sorted because the inputs are held in a std::map, with the empty key from "=x"
  // first.
  EXPECT_EQ(seen[2].body, R"({"":"x","a":"3","b":"2"})");
  // A dispatch without inputs still sends an empty JSON object, not an empty body.
  EXPECT_EQ(seen[3].body, "{}");
}

TEST(ParseInputs, Pieces) {
  struct Case {
    std::string text;
    std::map<std::string, std::string> inputs;
  };
  // In the second case "a=1" is stored, " b = 2 " trims to b and 2, the empty piece and "c" have
  // no "=" and are dropped, "=x" gives an empty key, and "a=3" replaces the 1. The url case shows
  // that a piece splits at its first "=", so later ones stay in the value.
  const Case cases[] = {
      {"", {}},
      {"a=1, b = 2 ,,c,=x,a=3", {{"", "x"}, {"a", "3"}, {"b", "2"}}},
      {"url=https://x?a=b", {{"url", "https://x?a=b"}}},
      {" , ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseInputs(c.text), c.inputs) << c.text;
}

TEST_F(ActionsTest, LogsStreamToTheDestination) {
  login();
  api_.answer("GET /api/v1/repos/acme/app/actions/jobs/42/logs", 200, "line 1\nline 2\n");
  api_.answer("GET /api/v1/repos/acme/app/actions/jobs/43/logs", 404, R"({"message":"job not found"})");

  ASSERT_EQ(tarn({"run", "logs", "42"}), "");
  EXPECT_EQ(out_.str(), "line 1\nline 2\n");
  EXPECT_EQ(err_.str(), "");

  // The old content is longer than the 14 bytes of the new log, so a file opened without
  // truncation would keep a visible tail.
  const stdfs::path file = dir_ / "job.log";
  { std::ofstream(file, std::ios::binary) << "an older and longer log that must go away"; }
  ASSERT_EQ(tarn({"run", "logs", "42", "--output-file", file.string()}), "");
  EXPECT_EQ(fileText(file), "line 1\nline 2\n");
  EXPECT_EQ(out_.str(), "");

  // A failed answer leaves the file created and empty.
  const stdfs::path missing = dir_ / "missing.log";
  // The destination is opened before the service's status is known, which is why a 404 still
  // leaves a file behind.
  EXPECT_THAT(tarn({"run", "logs", "43", "--output-file", missing.string()}), HasSubstr("job not found"));
  ASSERT_TRUE(stdfs::exists(missing));
  EXPECT_EQ(stdfs::file_size(missing), 0u);

  // A bad id creates nothing.
  const stdfs::path never = dir_ / "never.log";
  // The id is checked before the destination is opened, so a typing error cannot wipe an existing
  // file.
  EXPECT_EQ(tarn({"run", "logs", "0", "--output-file", never.string()}), "positive job id is required");
  EXPECT_FALSE(stdfs::exists(never));

  // A destination that cannot be written fails the command with the reason, whether the
  // log fills the file's buffer (44) or not (42).
  std::ostringstream broken;
  // With badbit set, each write to the stream fails at once without reaching its buffer.
  broken.setstate(std::ios::badbit);
  EXPECT_EQ(tarn({"run", "logs", "42"}, &broken), "write standard output: output stream failed");
#ifndef _WIN32  // no device refuses writes on Windows; the broken stream above stands for it
  api_.answer("GET /api/v1/repos/acme/app/actions/jobs/44/logs", 200, std::string(300000, 'x'));
  // The 14 bytes of job 42 fit in a buffer, so the device refuses them only at the flush or close,
  // and that result must be checked too. The 300000 bytes of job 44 can fail during the writes.
  for (const char* job : {"42", "44"}) {
    EXPECT_EQ(tarn({"run", "logs", job, "--output-file", "/dev/full"}), "write /dev/full: No space left on device")
        << job;
  }
#endif
}

// The bytes of the large download: a pseudo-random block whose length is not a power of two,
// repeated, so a chunk lost, doubled or moved shows.
const std::string& patternBlock() {
  // Built once, on first use. Initialisation of a local static is thread-safe, which matters
  // because the server and the command's side both call this.
  static const std::string block = [] {
    std::string b((1u << 20) + 13, '\0');
    // The start value must not be zero: the shifts and xors below would then yield zeros for ever.
    // Being fixed, it gives the same bytes in each run.
    uint32_t x = 2463534242u;
    for (auto& c : b) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    return b;
  }();
  return block;
}

// Compares what it receives with the pattern as it arrives, holding nothing.
class patternCheck : public std::streambuf {
 public:
  // Atomic because the server's thread polls it while the command is writing.
  std::atomic<size_t> count{0};
  // A plain bool will do: outside the writer it is read only after the command or the copy has
  // finished.
  bool intact = true;

 protected:
  // Reports all bytes as written even after a mismatch, so the command runs to its end and the
  // damage shows in `intact`, not as a write error.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::string& block = patternBlock();
    size_t at = count.load(), done = 0;
    while (done < static_cast<size_t>(n) && intact) {
      // A write may cross the end of the block and is then compared in parts. With a block of
      // 1048589 bytes, 20 bytes arriving at 1048580 are checked as 9 up to the end and 11 from the
      // start.
      const size_t pos = (at + done) % block.size();
      const size_t len = std::min(static_cast<size_t>(n) - done, block.size() - pos);
      intact = std::memcmp(s + done, block.data() + pos, len) == 0;
      done += len;
    }
    // A separate load and store, not an atomic add, so only one thread may write to this buffer.
    count.store(at + static_cast<size_t>(n));
    return n;
  }
  // No put area is set up, so single characters land here; they take the same path as blocks. An
  // eof carries no byte and is not counted.
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return c;
    char ch = static_cast<char>(c);
    xsputn(&ch, 1);
    return c;
  }
};

TEST_F(ActionsTest, LargeLogsStreamByteExactWhileTheyArrive) {
  constexpr size_t kSize = 256u << 20;
  constexpr size_t kHold = 8u << 20;  // sent before the server waits for the destination
  // Called from the content provider during a download, so it must be set before the command
  // starts and replaced only between commands.
  std::function<size_t()> received;   // what the destination holds so far
  std::atomic<bool> sawStreaming{false};
  api_.otherwise({.provide = [&](httplib::Response& res) {
    res.set_content_provider(kSize, "text/plain", [&](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == kHold) {
        // The rest goes out only once the command has written part of what it got.
        for (int i = 0; i < 1000 && received() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sawStreaming = received() > 0;
      }
      const std::string& block = patternBlock();
      const size_t pos = offset % block.size();
      size_t len = std::min(kSize - offset, block.size() - pos);
      // Makes one chunk end exactly at kHold, or the equality test above might never match. Seven
      // whole blocks reach 7340123, so the eighth is cut to 1048485 bytes and ends at 8388608.
      if (offset < kHold) len = std::min(len, kHold - offset);
      return sink.write(block.data() + pos, len);
    });
  }});
  login();

  patternCheck check;
  std::ostream out(&check);
  received = [&] { return check.count.load(); };
  ASSERT_EQ(tarn({"run", "logs", "42"}, &out), "");
  EXPECT_EQ(check.count.load(), kSize);
  EXPECT_TRUE(check.intact);
  EXPECT_TRUE(sawStreaming.load());

  const stdfs::path file = dir_ / "big.log";
  // Reset so the result of the first download cannot stand in for the second.
  sawStreaming = false;
  received = [&] {
    std::error_code ec;
    auto size = stdfs::file_size(file, ec);
    // The server may ask before the file exists; the error then counts as nothing received, where
    // the throwing overload would raise an exception in the server's thread.
    return ec ? size_t{0} : static_cast<size_t>(size);
  };
  ASSERT_EQ(tarn({"run", "logs", "42", "--output-file", file.string()}), "");
  EXPECT_TRUE(sawStreaming.load());
  ASSERT_EQ(stdfs::file_size(file), kSize);
  std::ifstream in(file, std::ios::binary);
  patternCheck readBack;
  std::ostream sink(&readBack);
  // Copies from buffer to buffer, so the 256 MiB are compared without being held in memory.
  sink << in.rdbuf();
  EXPECT_EQ(readBack.count.load(), kSize);
  EXPECT_TRUE(readBack.intact);
}

}  // namespace
}  // namespace tarn::commands::actions
