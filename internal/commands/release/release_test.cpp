// The release group run in-process through the program's entry, against a loopback
// service; view opens pages through a recording browser opener.
#include "internal/commands/release/release.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/flags/repo.hpp"
#include "platform/fs/fs.hpp"
#include "testsupport/app_test.hpp"

namespace tarn::commands::release {
namespace {

using Args = std::vector<std::string>;
using ::testing::HasSubstr;
using testsupport::Seen;

// The service's answer for one release. It has no "prerelease" key, which the table shows as
// false, and compact JSON must give this text back byte for byte, so no absent field may be added.
const std::string kRelease =
    R"({"id":42,"tag_name":"v1.0","name":"First","html_url":"https://web.example/o/r/releases/v1.0","draft":true})";
// Each column is as wide as its longest cell plus two spaces, and the last one has no padding.
// "TAG" is therefore followed by three spaces, to line up with "v1.0" and its two.
const std::string kReleaseTable =
    "ID  TAG   NAME   DRAFT  PRERELEASE\n"
    "42  v1.0  First  true   false\n";

// Keeps the tests off the machine they run on: requests go to the loopback service, no git
// checkout is consulted and no browser starts. A command therefore finds a repository only through
// -R.
class ReleaseTest : public testsupport::AppTest {
 protected:
  void SetUp() override {
    (void)platform::fs::setEnv("TARNHOLD_BASE_URL", service_.baseURL());
    // The detector is a global of the process, so the old one is kept for TearDown; otherwise the
    // stub would stay in place for tests that run later.
    savedDetector_ = flags::defaultRepositoryDetector;
    flags::defaultRepositoryDetector = noGit;
    AppTest::SetUp();  // after the detector: the program's factory takes it as it is now
    // View resolves its repository through the factory and the other commands through flags, so
    // both routes are stubbed.
    app_.factory->CurrentRepository = noGit;
    // Records the address and reports success, so a test can check what would have been opened.
    app_.factory->BrowserOpener = [this](const std::string& url) -> platform::Result<> {
      opened_.push_back(url);
      return {};
    };
  }
  // Puts the global back after every test, including one that stopped early at a failed ASSERT.
  void TearDown() override { flags::defaultRepositoryDetector = savedDetector_; }

  // This message is also the expected error of `release list` without -R, which shows that the
  // stub is the one being asked.
  static platform::Result<flags::RepoRef> noGit() { return platform::fail("not a git working copy"); }

  // `tarn <args>` through the entry, on the same program; the exit status.
  int tarn(Args args) {
    // Cleared before each run, so that opened_ speaks only of the latest command even when a test
    // runs several.
    opened_.clear();
    return run(std::move(args));
  }

  flags::GitRepositoryResolver savedDetector_;
  // Addresses passed to the opener since the last run began, oldest first.
  Args opened_;
};

// Each case fails before any request, with the first check of its order.
TEST_F(ReleaseTest, ChecksInTheirOrder) {
  // One failing command line and the first line it must print, without the "Error: " prefix.
  struct Case {
    Args args;
    std::string error;
    // Defaults to a login being present, so a case says false only when the missing token is what
    // it tests, or when its check must come before the token is needed.
    bool token = true;
  };
  const std::string noToken = "missing Tarnhold token";
  // Neighbouring cases fix the order by failing several checks at once. Delete shows it in steps:
  // "x" without a token reports the token, "0" with a token reports the id even though --yes is
  // given, and "42" with a token reports the missing --yes.
  const Case cases[] = {
      {{"release", "list", "x"}, "unexpected argument \"x\"; use -R/--repo to select a repository"},
      {{"release", "list"}, "not a git working copy"},
      {{"release", "create", "v1"}, "unexpected argument \"v1\"; use -R/--repo to select a repository"},
      {{"release", "create", "-R", "o/r"}, "--tag is required", false},
      {{"release", "create", "-R", "o/r", "--tag", "", "--dry-run"}, "--tag is required", false},
      // view's flag conflict needs neither a repository nor a login.
      {{"release", "view", "--web", "--print", "42"}, "specify only one of --web or --print", false},
      {{"release", "view", "-R", "o/r"}, "release id or tag is required"},
      {{"release", "view", "-R", "o/r", ""}, "release id or tag is required"},
      {{"release", "view", "-R", "o/r", "0"}, "positive release id is required"},
      {{"release", "view", "-R", "o/r", "--", "-3"}, "positive release id is required"},
      {{"release", "view", "-R", "o/r", "42"}, noToken, false},
      // The client comes before any id, tag, file or --yes.
      {{"release", "delete", "-R", "o/r", "x"}, noToken, false},
      {{"release", "delete", "-R", "o/r", "42"}, noToken, false},
      {{"release", "delete-by-tag", "-R", "o/r"}, noToken, false},
      {{"release", "upload", "-R", "o/r", "42"}, noToken, false},
      {{"release", "edit", "-R", "o/r"}, "positive release id is required"},
      {{"release", "edit", "-R", "o/r", "1.5"}, "positive release id is required"},
      {{"release", "delete", "-R", "o/r", "0", "--yes"}, "positive release id is required"},
      {{"release", "delete", "-R", "o/r", "42"}, "release deletion requires --yes"},
      {{"release", "delete-by-tag", "-R", "o/r"}, "tag is required"},
      {{"release", "delete-by-tag", "-R", "o/r", "v1"}, "release deletion requires --yes"},
      {{"release", "by-tag", "-R", "o/r", ""}, "tag is required"},
      {{"release", "assets", "list", "-R", "o/r", "abc"}, "positive release id is required"},
      {{"release", "upload", "-R", "o/r", "42"}, "--file is required"},
      {{"release", "upload", "-R", "o/r", "42", "--file", ""}, "--file is required"},
      {{"release", "delete-asset", "-R", "o/r", "42"}, "positive asset id is required"},
      {{"release", "delete-asset", "-R", "o/r", "42", "0", "--yes"}, "positive asset id is required"},
      {{"release", "delete-asset", "-R", "o/r", "42", "1001"}, "asset deletion requires --yes"},
  };
  for (const auto& c : cases) {
    // Names the command line in any failure message, since all cases share the same assertions.
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The environment outlives a case, so the token is set or removed each time; otherwise a case
    // would inherit the choice of the one before it.
    if (c.token) {
      (void)platform::fs::setEnv("TARNHOLD_TOKEN", "tok");
    } else {
      (void)platform::fs::unsetEnv("TARNHOLD_TOKEN");
    }
    EXPECT_EQ(tarn(c.args), 1);
    // The newline is part of the match, so the first line must be exactly this message, while
    // further lines may follow it.
    EXPECT_THAT(err_.str(), ::testing::StartsWith("Error: " + c.error + "\n"));
    EXPECT_EQ(out_.str(), "");
    // Shows that the check ran before the network was used, and not that the service refused the
    // request.
    EXPECT_TRUE(seen().empty());
  }
}

// Runs each successful command once and compares the request it sends and the text it prints. The
// answers are set up first and shared by all cases, so edit prints the unchanged release even when
// it sends a new tag.
TEST_F(ReleaseTest, RequestsAndOutput) {
  // The key holds no query, so this one answer serves both list cases, whatever page they ask for.
  service_.answer("GET /repos/o/r/releases", 200, "[" + kRelease + "]");
  service_.answer("POST /repos/o/r/releases", 201, kRelease);
  service_.answer("GET /repos/o/r/releases/42", 200, kRelease);
  service_.answer("PATCH /repos/o/r/releases/42", 200, kRelease);
  service_.answer("DELETE /repos/o/r/releases/42", 204, "");
  // The answer is set under the plain slash, while the cases expect %2F in the recorded target.
  // Together they show that the tag travels as one escaped path segment.
  service_.answer("GET /repos/o/r/releases/tags/stable/1.2", 200, kRelease);
  service_.answer("DELETE /repos/o/r/releases/tags/stable/1.2", 204, "");
  // The answer for the assets table. 2048 and 7 must appear there as they are, under SIZE and
  // DOWNLOADS.
  service_.answer("GET /repos/o/r/releases/42/assets", 200,
              R"([{"id":1001,"name":"app.tar.gz","size":2048,"download_count":7}])");
  service_.answer("DELETE /repos/o/r/releases/42/assets/1001", 204, "");
  // Body is compared as exact text, and an empty one means that the request carries none.
  struct Case {
    Args args;
    std::string method, target, body;  // the one request
    std::string out;
  };
  // Create and edit differ on empty texts, and the cases hold both sides: `--name ""` on create
  // leaves the key out, while `--body ""` on edit sends "body":"".
  const Case cases[] = {
      {{"release", "list", "-R", "o/r"}, "GET", "/repos/o/r/releases?page=1&per_page=30", "", kReleaseTable},
      {{"release", "list", "-R", "o/r", "--page", "2", "--per-page", "5", "--json-compact"}, "GET",
       "/repos/o/r/releases?page=2&per_page=5", "", "[" + kRelease + "]\n"},
      {{"release", "create", "-R", "o/r", "--tag", "v1.0"}, "POST", "/repos/o/r/releases",
       R"({"tag_name":"v1.0"})", kReleaseTable},
      // Flags count when given; empty texts are left out.
      {{"release", "create", "-R", "o/r", "--tag", " v1 ", "--name", "", "--target", "main", "--draft=false",
        "--authorized-only"},
       "POST", "/repos/o/r/releases",
       R"({"tag_name":" v1 ","target_commitish":"main","draft":false,"is_authorized_only":true})", kReleaseTable},
      {{"release", "view", "-R", "o/r", "+42"}, "GET", "/repos/o/r/releases/42", "", kReleaseTable},
      {{"release", "view", "-R", "o/r", "stable/1.2", "--json", "--jq", ".id"}, "GET",
       "/repos/o/r/releases/tags/stable%2F1.2", "", "42\n"},
      {{"release", "by-tag", "-R", "o/r", "stable/1.2"}, "GET", "/repos/o/r/releases/tags/stable%2F1.2", "",
       kReleaseTable},
      {{"release", "edit", "-R", "o/r", "42"}, "PATCH", "/repos/o/r/releases/42", "{}", kReleaseTable},
      {{"release", "edit", "-R", "o/r", "42", "--draft=false"}, "PATCH", "/repos/o/r/releases/42",
       R"({"draft":false})", kReleaseTable},
      {{"release", "edit", "-R", "o/r", "42", "--body", "", "--tag", "v2", "--prerelease"}, "PATCH",
       "/repos/o/r/releases/42", R"({"tag_name":"v2","body":"","prerelease":true})", kReleaseTable},
      {{"release", "delete", "-R", "o/r", "42", "--yes"}, "DELETE", "/repos/o/r/releases/42", "",
       "Deleted release\n"},
      {{"release", "delete", "-R", "o/r", "42", "-y", "--json-compact"}, "DELETE", "/repos/o/r/releases/42",
       "", R"({"release_id":42})" "\n"},
      {{"release", "delete-by-tag", "-R", "o/r", "stable/1.2", "-y"}, "DELETE",
       "/repos/o/r/releases/tags/stable%2F1.2", "", "Deleted release stable/1.2\n"},
      {{"release", "delete-by-tag", "-R", "o/r", "stable/1.2", "--yes", "--json-compact"}, "DELETE",
       "/repos/o/r/releases/tags/stable%2F1.2", "", R"({"tag":"stable/1.2"})" "\n"},
      {{"release", "assets", "list", "-R", "o/r", "42"}, "GET", "/repos/o/r/releases/42/assets?page=1&per_page=30",
       "",
       "ID    NAME        SIZE  DOWNLOADS\n"
       "1001  app.tar.gz  2048  7\n"},
      {{"release", "delete-asset", "-R", "o/r", "42", "1001", "--yes"}, "DELETE",
       "/repos/o/r/releases/42/assets/1001", "", "Deleted release asset\n"},
      {{"release", "delete-asset", "-R", "o/r", "42", "1001", "--yes", "--json-compact"}, "DELETE",
       "/repos/o/r/releases/42/assets/1001", "", R"({"asset_id":1001})" "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // An ASSERT, since after a failed command there may be no request to inspect; the command's
    // own error is shown with the failure.
    ASSERT_EQ(tarn(c.args), 0) << err_.str();
    EXPECT_EQ(out_.str(), c.out);
    const Seen sent = only();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.target, c.target);
    // Comparing the whole text also catches a key that should have been left out, such as a draft
    // flag nobody gave.
    EXPECT_EQ(sent.body, c.body);
  }
}

// With the token removed, success is possible only if the preview returns before a client is made.
TEST_F(ReleaseTest, CreatePreviewSendsNothingAndNeedsNoLogin) {
  (void)platform::fs::unsetEnv("TARNHOLD_TOKEN");
  ASSERT_EQ(tarn({"release", "create", "-R", "o/r", "--tag", "v1", "--body", "notes", "--prerelease=false",
                  "--dry-run", "--json-compact"}),
            0)
      << err_.str();
  // Name, target and draft were not given and so are missing from the body, while
  // `--prerelease=false` is there as false. The path is put together from the owner and name of -R
  // o/r.
  EXPECT_EQ(out_.str(),
            R"({"dry_run":true,"command":"release create","method":"POST","path":"/repos/o/r/releases",)"
            R"("body":{"tag_name":"v1","body":"notes","prerelease":false},)"
            R"("repo":{"owner":"o","name":"r","full_name":"o/r"}})" "\n");
  // The preview's output alone would not prove this: a command that printed it and then sent the
  // request would pass the check above.
  EXPECT_TRUE(seen().empty());
}

// Covers both ways view uses html_url, with the answers that make each fail: no address, an
// address that is not a web page, and an opener that reports an error.
TEST_F(ReleaseTest, ViewPrintsOrOpensTheReleasePage) {
  service_.answer("GET /repos/o/r/releases/42", 200, kRelease);
  // Has no html_url, for the cases below; "beta" is no integer, so view reaches it through the tag
  // path.
  service_.answer("GET /repos/o/r/releases/tags/beta", 200, R"({"id":7,"tag_name":"beta"})");
  const std::string url = "https://web.example/o/r/releases/v1.0";

  // --print writes the bare address whatever the format.
  ASSERT_EQ(tarn({"release", "view", "-R", "o/r", "42", "--print", "--json"}), 0) << err_.str();
  // The address and a newline, although --json was given too.
  EXPECT_EQ(out_.str(), url + "\n");
  EXPECT_TRUE(opened_.empty());

  ASSERT_EQ(tarn({"release", "view", "-R", "o/r", "42", "-w"}), 0) << err_.str();
  EXPECT_EQ(opened_, Args{url});
  // The opening notice goes to standard error, so standard output stays empty.
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "Opening " + url + " in your browser.\n");

  // A page that is no web page is not opened, and no notice is shown for it.
  service_.answer("GET /repos/o/r/releases/43", 200, R"({"id":43,"html_url":"--help"})");
  // "--help" is not empty and so passes requireReleaseURL; the refusal comes from the later step
  // that opens the page.
  EXPECT_EQ(tarn({"release", "view", "-R", "o/r", "43", "--web"}), 1);
  EXPECT_EQ(err_.str(), "Error: refusing to open \"--help\": only http and https URLs are opened\n");
  EXPECT_TRUE(opened_.empty());

  // Without an address nothing opens.
  for (const char* flag : {"--web", "--print"}) {
    // Both flags go through requireReleaseURL, so they must fail with the same message and print
    // nothing.
    EXPECT_EQ(tarn({"release", "view", "-R", "o/r", "beta", flag}), 1);
    EXPECT_EQ(err_.str(), "Error: release response has no html_url\n");
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(out_.str(), "");
  }

  // Replaces the recording opener with a failing one for the rest of this test, to show that its
  // error becomes the command's error and exit status.
  app_.factory->BrowserOpener = [](const std::string&) -> platform::Result<> {
    return platform::fail("open browser: exit status 3");
  };
  EXPECT_EQ(tarn({"release", "view", "-R", "o/r", "42", "--web"}), 1);
  // A substring match, because other text such as the opening notice may stand before the error.
  EXPECT_THAT(err_.str(), HasSubstr("Error: open browser: exit status 3\n"));
}

// The refusal in its --json-errors form, where "command" names the full path "release delete" and
// the hint tells the user which flag is needed.
TEST_F(ReleaseTest, DeletionWithoutYesCarriesTheConfirmationHint) {
  EXPECT_EQ(tarn({"release", "delete", "-R", "o/r", "42", "--json-errors"}), 1);
  EXPECT_EQ(err_.str(),
            "{\n  \"error\": \"release deletion requires --yes\",\n  \"kind\": \"validation\",\n"
            "  \"command\": \"release delete\",\n"
            "  \"hint\": \"Pass --yes to confirm this destructive operation.\"\n}\n");
  // A deletion that had already gone out would make the error above a false report.
  EXPECT_TRUE(seen().empty());
}

// No answer is set up for this tag, so the service replies with 404. The message must reach the
// user as it came, with nothing added by the by-tag command.
TEST_F(ReleaseTest, ServiceErrorsComeBackUnchanged) {
  EXPECT_EQ(tarn({"release", "by-tag", "-R", "o/r", "nope"}), 1);
  EXPECT_EQ(err_.str(), "Error: Not Found (status 404)\n");
}

TEST_F(ReleaseTest, UploadSendsTheFileUnderItsBaseName) {
  // The table is made from this answer and not from the local file; its size of 5 matches the five
  // characters of "bytes" written below.
  service_.answer("POST /repos/o/r/releases/42/assets", 201,
              R"({"id":1001,"name":"app.tar.gz","size":5,"download_count":0})");
  const auto dist = home_.dir() / "dist";
  std::filesystem::create_directories(dist);
  // The stream is a temporary, destroyed at the end of this statement, so the content is on disk
  // and the file closed before the upload opens it.
  std::ofstream(dist / "app.tar.gz", std::ios::binary) << "bytes";
  const std::string path = (dist / "app.tar.gz").string();

  ASSERT_EQ(tarn({"release", "upload", "-R", "o/r", "42", "--file", path}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "ID    NAME        SIZE  DOWNLOADS\n"
            "1001  app.tar.gz  5     0\n");
  const Seen sent = only();
  EXPECT_EQ(sent.method, "POST");
  // The command was given a full path, but only its last component may appear in the name
  // parameter.
  EXPECT_EQ(sent.target, "/repos/o/r/releases/42/assets?name=app.tar.gz");

  // A file that cannot be opened: the open error, nothing sent.
  const std::string missing = (dist / "missing.bin").string();
  EXPECT_EQ(tarn({"release", "upload", "-R", "o/r", "42", "--file", missing}), 1);
  // Only the file name is matched, as the system's wording of the error can differ between
  // platforms.
  EXPECT_THAT(err_.str(), HasSubstr("missing.bin"));
  // The file is opened before the upload call, so a bad path must not leave a request behind.
  EXPECT_TRUE(seen().empty());
}

// Looks at the command tree the program really builds, so it also covers how the group is attached
// to the root.
TEST_F(ReleaseTest, TreeAndHelp) {
  const platform::cli::Command* group = app_.root->find("release");
  // Stops the test here when the group is absent, since the following lines dereference the
  // pointer.
  ASSERT_NE(group, nullptr);
  // CommandWithFactory names no category for the group, so this checks what the finished tree ends
  // up with.
  EXPECT_EQ(group->category, "CORE COMMANDS");
  Args names;
  for (const auto& sub : group->commands) names.emplace_back(sub.name());
  // Compares names and order exactly: a subcommand that is added, removed or moved in
  // CommandWithFactory needs the same change here.
  EXPECT_EQ(names, (Args{"list", "create", "view", "edit", "upload", "delete", "delete-asset", "by-tag",
                         "delete-by-tag", "assets"}));

  // Help succeeds without a release id, a repository or a subcommand.
  ASSERT_EQ(tarn({"release", "assets", "--help"}), 0);
  const std::string help = out_.str();
  // The hand-written usage line, which puts the release id after the flags.
  EXPECT_THAT(help, HasSubstr("  tarn release assets <command> [flags] <release-id>"));
  // The heading comes from the category given to `assets list`.
  EXPECT_THAT(help, HasSubstr("GENERAL COMMANDS"));
  EXPECT_THAT(help, HasSubstr("tarn release delete-asset -R owner/repo 42 1001 --yes"));
}

}  // namespace
}  // namespace tarn::commands::release
