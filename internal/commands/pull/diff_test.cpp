#include "internal/commands/pull/diff.hpp"

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "internal/commands/pull/test_fixture.hpp"
#include "platform/process/process.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/standin/standin.hpp"

namespace tarn::commands::pull {
namespace {

using ::testing::HasSubstr;
using pulltest::Answer;
using pulltest::GitCall;
namespace stdfs = std::filesystem;

// The rows cover a trailing slash, a record URL that equals the API's once trimmed, and a base
// with port, query and fragment. A blank in the owner becomes %20 and a slash %2F.
// "code.example/api" has no scheme, so it gives no API candidate, and with a blank record URL
// nothing is left.
TEST(PullDiffURLs, ApiCandidateThenTheRecordsURL) {
  struct Case {
    std::string base;
    std::string owner;
    std::string diffURL;
    std::vector<std::string> want;
  } cases[] = {
      {"https://code.example/", "owner", "", {"https://code.example/repos/owner/repo/pulls/7.diff"}},
      {"https://code.example", "owner", " https://code.example/repos/owner/repo/pulls/7.diff ",
       {"https://code.example/repos/owner/repo/pulls/7.diff"}},
      {"https://Code.example:8443/api/v1//?x=1#frag", "owner", "http://web.example/o/r/pull/7.diff",
       {"https://Code.example:8443/api/v1/repos/owner/repo/pulls/7.diff", "http://web.example/o/r/pull/7.diff"}},
      {"https://code.example/api", "my org", "", {"https://code.example/api/repos/my%20org/repo/pulls/7.diff"}},
      {"https://code.example/api", "a/b", "", {"https://code.example/api/repos/a%2Fb/repo/pulls/7.diff"}},
      {"code.example/api", "owner", "   ", {}},
      {"", "owner", "https://web.example/7.diff", {"https://web.example/7.diff"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pullDiffURLs(c.base, c.owner, "repo", 7, c.diffURL), c.want) << c.base;
  }
}

// " b" is kept as "b", the empty string is dropped, "a" is kept, "b " repeats "b", the blanks are
// dropped, the second "a" is a repeat and "c" is kept: b, a, c.
TEST(PullDiffURLs, UniqueStringsKeepsFirstSeenOrder) {
  EXPECT_EQ(uniqueStrings({" b", "", "a", "b ", "  ", "a", "c"}), (std::vector<std::string>{"b", "a", "c"}));
}

// Adds a private temporary directory, where leftovers of the fallback can be found, and a second
// name for the test server, which stands for a foreign host.
class PullDiff : public pulltest::PullTest {
 protected:
  void SetUp() override {
    PullTest::SetUp();
    // The scratch repositories are made under TMPDIR, so pointing it here keeps other programs'
    // directories out of scratchDirs().
    tmp_ = home_.dir() / "tmp";
    stdfs::create_directories(tmp_);
    ::setenv("TMPDIR", tmp_.string().c_str(), 1);
    // Same server and port as base_, but another host text. Hosts are compared as text, so this
    // counts as a different one and must not get the token.
    other_ = "http://localhost:" + std::to_string(server_->port()) + "/api/v1";
  }

  // Pull request 7 with both sides on different clone URLs unless told.
  void pull(const std::string& diffURL, const std::string& base = R"({"ref":"main","repo":{"clone_url":"https://git.example/acme/tools.git"}})",
            const std::string& head = R"({"ref":"feature","repo":{"clone_url":"https://git.example/fork/tools.git"}})") {
    // base and head are raw JSON objects. An empty string leaves the field out, which is how a
    // record without that side is made.
    std::string record = R"({"number":7,"diff_url":")" + diffURL + "\"";
    if (!base.empty()) record += R"(,"base":)" + base;
    if (!head.empty()) record += R"(,"head":)" + head;
    answer("GET /repos/acme/tools/pulls/7", record + "}");
  }

  // Lists what the fallback left behind; the prefix is the one streamGitPullDiff gives its
  // directory. Empty after a run means the cleanup worked.
  std::vector<std::string> scratchDirs() const {
    std::vector<std::string> found;
    for (const auto& e : stdfs::directory_iterator(tmp_)) {
      if (e.path().filename().string().starts_with("tarn-pull-diff-")) found.push_back(e.path().string());
    }
    return found;
  }

  // git answers, and its diff prints a line of its own.
  void gitSucceeds() {
    // The arguments begin with -C and the directory, so index 1 is the scratch directory and index
    // 2 the git command. The directory must exist during each call and be gone only afterwards.
    gitAnswer_ = [](const platform::cli::Command& cmd, const GitCall& args) -> platform::Result<> {
      EXPECT_TRUE(stdfs::is_directory(args.at(1))) << args.at(1);
      // Only the diff call prints, and to the command's own writer, so this line in out() proves
      // that the fallback ran to its end.
      if (args.at(2) == "diff") cmd.outWriter() << "git diff output\n";
      return {};
    };
  }

  testsupport::EnvGuard tmpdir_{"TMPDIR"};
  stdfs::path tmp_;
  std::string other_;  // the same service under another host name
};

TEST_F(PullDiff, DownloadsTheApiDiffWithTheToken) {
  pull("");
  answer("GET /repos/acme/tools/pulls/7.diff", Answer{.body = "diff --git a/x b/x\n", .contentType = "text/plain"});
  ASSERT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 0) << err();
  EXPECT_EQ(out(), "diff --git a/x b/x\n");
  auto all = seen();
  // The first request fetches the record, the second the diff.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].path, "/repos/acme/tools/pulls/7.diff");
  EXPECT_EQ(all[1].authorization, "Bearer tok");
  EXPECT_EQ(all[1].headers.find("Accept")->second, "text/plain");
  // The diff request is built by getDiff and not by the API client, so the headers checked here
  // must be missing.
  for (const char* own : {"User-Agent", "X-Tarnhold-Api-Version", "Content-Type"}) {
    EXPECT_FALSE(all[1].headers.contains(own)) << own;
  }
  EXPECT_TRUE(git_.empty());
}

// The foreign host is reached in two ways: as the second candidate after a 404, and through a
// redirect of the API's own URL. The redirect is the harder case, because that request started out
// with the token.
TEST_F(PullDiff, TheOtherHostNeverGetsTheToken) {
  struct Case {
    const char* name;
    int apiStatus;
  } cases[] = {
      {"404 then the record's URL", 404},
      {"redirect to another host", 302},
  };
  for (const auto& c : cases) {
    pull(other_ + "/other/7.diff");
    Answer api{.status = c.apiStatus, .body = "no", .contentType = "text/plain"};
    if (c.apiStatus == 302) api.headers.emplace("Location", other_ + "/moved/7.diff");
    answer("GET /repos/acme/tools/pulls/7.diff", api);
    answer("GET /other/7.diff", Answer{.body = "from the record\n", .contentType = "text/plain"});
    answer("GET /moved/7.diff", Answer{.body = "moved\n", .contentType = "text/plain"});
    ASSERT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 0) << c.name << err();
    // With the redirect the API candidate itself succeeds in the end, so the record's URL is not
    // asked.
    EXPECT_EQ(out(), c.apiStatus == 302 ? "moved\n" : "from the record\n") << c.name;
    auto all = seen();
    // The record, the API's diff and one request to the other host.
    ASSERT_EQ(all.size(), 3u) << c.name;
    EXPECT_EQ(all[1].authorization, "Bearer tok") << c.name;
    EXPECT_THAT(all[2].host, HasSubstr("localhost")) << c.name;
    EXPECT_EQ(all[2].authorization, "<none>") << c.name;
    EXPECT_TRUE(git_.empty()) << c.name;
  }
}

// Both candidates answer 500, so nothing was written and git may take over. The list below pins
// each argument and the order, for two clone URLs and then for one.
TEST_F(PullDiff, FallsBackToGitInAScratchRepository) {
  pull(other_ + "/other/7.diff");
  answer("GET /repos/acme/tools/pulls/7.diff", "{}", 500);
  answer("GET /other/7.diff", "{}", 500);
  gitSucceeds();
  ASSERT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 0) << err();
  EXPECT_EQ(out(), "git diff output\n");
  ASSERT_EQ(git_.size(), 6u);
  // GIT_DIR has to be taken out of the environment of every git call, or that call would work on
  // another repository.
  for (const auto& unset : gitUnset_) EXPECT_THAT(unset, ::testing::Contains("GIT_DIR"));
  // The directory's name differs from run to run, so it is read from the first call and then
  // expected in all the others.
  const std::string t = git_[0].at(1);
  EXPECT_THAT(stdfs::path(t).filename().string(), ::testing::StartsWith("tarn-pull-diff-"));
  EXPECT_EQ(git_, (std::vector<GitCall>{
                      {"-C", t, "init", "-q"},
                      {"-C", t, "remote", "add", "base", "https://git.example/acme/tools.git"},
                      {"-C", t, "fetch", "--quiet", "--no-tags", "--depth=1", "base", "+refs/heads/main:refs/remotes/base/main"},
                      {"-C", t, "remote", "add", "head", "https://git.example/fork/tools.git"},
                      {"-C", t, "fetch", "--quiet", "--no-tags", "--depth=1", "head",
                       "+refs/heads/feature:refs/remotes/head/feature"},
                      {"-C", t, "diff", "--no-ext-diff", "--no-color", "refs/remotes/base/main", "refs/remotes/head/feature"},
                  }));
  EXPECT_TRUE(scratchDirs().empty());

  // One clone URL for both sides: only the base remote, the head fetched into it.
  pull("", R"({"ref":" main ","repo":{"clone_url":"https://git.example/acme/tools.git"}})",
       R"({"ref":"feature","repo":{"clone_url":" https://git.example/acme/tools.git "}})");
  ASSERT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 0) << err();
  // One call fewer than before, as no second remote is added. The clone URLs differ only in the
  // blanks around one of them, so they must be compared after trimming.
  ASSERT_EQ(git_.size(), 5u);
  EXPECT_EQ(git_[3], (GitCall{"-C", git_[0].at(1), "fetch", "--quiet", "--no-tags", "--depth=1", "base",
                              "+refs/heads/feature:refs/remotes/base/feature"}));
  EXPECT_EQ(git_[4].back(), "refs/remotes/base/feature");
  EXPECT_TRUE(scratchDirs().empty());
}

// Where a script has exported GIT_DIR and its kin, the fallback's git must still work in its
// scratch repository, never add remotes and refs to the user's; the user's own settings
// reach it. pr checkout works in the user's repository and so keeps them all.
TEST_F(PullDiff, FallbackGitIgnoresAnExportedRepository) {
  pull(other_ + "/other/7.diff");
  answer("GET /repos/acme/tools/pulls/7.diff", "{}", 500);
  answer("GET /other/7.diff", "{}", 500);
  answer("GET /repos/acme/tools/pulls/32", R"({"number":32,"head":{"ref":"feature"}})");
  const std::string user = (home_.dir() / "user" / ".git").string();
  // These tell git which repository, index, objects or refs to use. None may reach the fallback,
  // and all must reach pr checkout.
  const std::map<std::string, std::string> located = {
      {"GIT_DIR", user},
      {"GIT_WORK_TREE", (home_.dir() / "user").string()},
      {"GIT_INDEX_FILE", user + "/index"},
      {"GIT_OBJECT_DIRECTORY", user + "/objects"},
      {"GIT_ALTERNATE_OBJECT_DIRECTORIES", user + "/alt"},
      {"GIT_COMMON_DIR", user},
      {"GIT_NAMESPACE", "ns"},
      {"GIT_SHALLOW_FILE", user + "/shallow"},
      {"GIT_GRAFT_FILE", user + "/grafts"},
      {"GIT_REPLACE_REF_BASE", "refs/replace/"},
      {"GIT_PREFIX", "sub/"},
  };
  // Configuration passed through the environment, here a proxy and a TLS setting. The fallback's
  // fetches may need it, so it must come through unchanged.
  const std::map<std::string, std::string> settings = {
      {"GIT_CONFIG_PARAMETERS", "'http.proxy'='http://proxy.example:3128'"},
      {"GIT_CONFIG_COUNT", "1"},
      {"GIT_CONFIG_KEY_0", "http.sslVerify"},
      {"GIT_CONFIG_VALUE_0", "true"},
  };
  // A deque does not move its elements when it grows at the end, so each guard stays where it was
  // built. Each one is made before its variable is set, so that it sees the old value.
  std::deque<testsupport::EnvGuard> guards;
  std::vector<std::string> names;
  for (const auto* vars : {&located, &settings}) {
    for (const auto& [name, value] : *vars) {
      guards.emplace_back(name.c_str());
      ::setenv(name.c_str(), value.c_str(), 1);
      names.push_back(name);
    }
  }
  // The user's pager never takes the fallback's diff; pr checkout keeps it.
  guards.emplace_back("GIT_PAGER");
  ::setenv("GIT_PAGER", "less", 1);
  names.push_back("GIT_PAGER");
  testsupport::StandIn git("git");
  git.watch(names);
  git.answer("diff --git a/x b/x\n");
  // The fixture's runner would only record arguments; what a git process finds in its environment
  // shows only when one is started.
  app_.factory->GitRunner = nullptr;  // the default runner, which starts the stand-in

  ASSERT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 0) << err();
  EXPECT_THAT(out(), HasSubstr("diff --git a/x b/x\n"));
  ASSERT_EQ(git.calls().size(), 6u);
  // The fallback is expected to see the settings with the pager replaced by cat. Comparing whole
  // maps also catches a repository variable that slipped through.
  auto unpaged = settings;
  unpaged["GIT_PAGER"] = "cat";
  for (const auto& seen : git.environments()) EXPECT_EQ(seen, unpaged);
  EXPECT_TRUE(scratchDirs().empty());

  const size_t before = git.environments().size();
  ASSERT_EQ(run({"pr", "checkout", "32", "-R", "acme/tools"}), 0) << err();
  // Checkout gets everything that was exported, the user's pager included.
  auto all = located;
  all.insert(settings.begin(), settings.end());
  all["GIT_PAGER"] = "less";
  const auto seen = git.environments();
  ASSERT_EQ(seen.size(), before + 2);
  EXPECT_EQ(seen[before], all);
  EXPECT_EQ(seen[before + 1], all);
}

// Whatever step of git fails, the user reads the download's status, and the directory is gone.
TEST_F(PullDiff, AFailedFallbackReportsTheDownloadAndLeavesNoDirectory) {
  pull(other_ + "/other/7.diff");
  answer("GET /repos/acme/tools/pulls/7.diff", "{}", 500);
  answer("GET /other/7.diff", "{}", 500);
  // Of the six calls, 0 is init, 2 the fetch of the base branch and 5 the diff itself, so the
  // failure comes at the start, midway and at the end.
  for (size_t failing : {0u, 2u, 5u}) {
    gitAnswer_ = [&](const platform::cli::Command&, const GitCall&) -> platform::Result<> {
      if (git_.size() - 1 == failing) return platform::fail("git: exit status 128");
      return {};
    };
    EXPECT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 1);
    EXPECT_EQ(err(), "Error: download pull request diff: status 500\n");
    // The calls after the failing one must not run: a failure at index 2 leaves three.
    EXPECT_EQ(git_.size(), failing + 1);
    EXPECT_TRUE(scratchDirs().empty()) << failing;
  }
}

// Each row spoils one thing pullGitDiffRefs needs: a side left out, a bad branch name, a clone URL
// that is missing, blank or starts with "-". The record's diff_url is empty, so the API's 404 is
// the only download answer.
TEST_F(PullDiff, FallbackChecksComeBeforeAnyDirectoryOrGit) {
  answer("GET /repos/acme/tools/pulls/7.diff", "{}", 404);
  const std::string okBase = R"({"ref":"main","repo":{"clone_url":"https://git.example/acme/tools.git"}})";
  const std::string okHead = R"({"ref":"feature","repo":{"clone_url":"https://git.example/fork/tools.git"}})";
  struct Case {
    std::string base, head;
  } cases[] = {
      {"", okHead},
      {okBase, ""},
      {R"({"ref":"-main","repo":{"clone_url":"https://git.example/acme/tools.git"}})", okHead},
      {okBase, R"({"ref":" ","repo":{"clone_url":"https://git.example/fork/tools.git"}})"},
      {R"({"ref":"main"})", okHead},
      {okBase, R"({"ref":"feature","repo":{"clone_url":"  "}})"},
      // The service's clone URL never passes for an option of git.
      {okBase, R"({"ref":"feature","repo":{"clone_url":"--upload-pack=touch x"}})"},
  };
  // git would succeed if it were called, so a check that let a bad record through would show as
  // exit status 0 and a recorded call.
  gitSucceeds();
  for (const auto& c : cases) {
    pull("", c.base, c.head);
    EXPECT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 1) << c.base << c.head;
    // The reason the fallback was refused is not shown; the message stays that of the download.
    EXPECT_EQ(err(), "Error: download pull request diff: status 404\n");
    EXPECT_TRUE(git_.empty()) << c.base << c.head;
    EXPECT_TRUE(scratchDirs().empty());
  }
}

// A request that fails without any status is unlike a refusal: the record's URL is not tried next,
// though the git fallback still is.
TEST_F(PullDiff, RequestThatCannotBeSentEndsTheDownload) {
  pull(other_ + "/other/7.diff");
  std::vector<platform::http::Request> sent;
  // Takes the diff download only. The record still comes from the server through the API client,
  // which is why a single request is recorded.
  app_.factory->HTTPDo = [&](platform::http::Request req,
                             const platform::http::BodyHandler&) -> platform::Result<platform::http::Response> {
    sent.push_back(req);
    return platform::fail("connection refused");
  };
  // The fallback must fail here, or the run would exit 0 and hide the download's error.
  gitAnswer_ = [](const platform::cli::Command&, const GitCall&) { return platform::Result<>(platform::fail("no")); };
  EXPECT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 1);
  EXPECT_EQ(err(), "Error: connection refused\n");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, base_ + "/repos/acme/tools/pulls/7.diff");
  // The complete list, so an extra header on the diff request would fail the test as well.
  EXPECT_EQ(sent[0].headers.entries(),
            (std::vector<std::pair<std::string, std::string>>{{"Accept", "text/plain"}, {"Authorization", "Bearer tok"}}));
  EXPECT_FALSE(git_.empty());
}

// After the API's 404 the record's URL is next. Without http or https it must end in an error, not
// be completed by guesswork.
TEST_F(PullDiff, ARecordURLWithoutSchemeIsNeverSent) {
  answer("GET /repos/acme/tools/pulls/7.diff", "{}", 404);
  answer("GET /d/7.diff", Answer{.body = "guessed\n", .contentType = "text/plain"});
  gitAnswer_ = [](const platform::cli::Command&, const GitCall&) { return platform::Result<>(platform::fail("no")); };
  // In "localhost:PORT/d/7.diff" the text before the colon reads as the scheme, so the error names
  // "localhost"; the row without a port has an empty one.
  struct Case {
    std::string diffURL;
    std::string scheme;  // as the URL reads
  } cases[] = {
      {"localhost/d/7.diff", ""},
      {"localhost:" + std::to_string(server_->port()) + "/d/7.diff", "localhost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.diffURL);
    pull(c.diffURL);
    EXPECT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 1);
    EXPECT_EQ(err(), "Error: Get \"" + c.diffURL + "\": unsupported protocol scheme \"" + c.scheme + "\"\n");
    EXPECT_EQ(out(), "");
    ASSERT_EQ(seen().size(), 2u);  // the pull request and the API's diff, nothing guessed
    EXPECT_EQ(seen()[1].path, "/repos/acme/tools/pulls/7.diff");
    EXPECT_FALSE(git_.empty());  // the download failed, so the fallback ran
  }
}

// The download fails midway, and the twelve bytes already written rule out the fallback, whose
// complete diff would otherwise follow a torn line.
TEST_F(PullDiff, APartialBodyIsNotFollowedByTheFallback) {
  pull("");
  answer("GET /repos/acme/tools/pulls/7.diff", Answer{.provide = [](httplib::Response& res) {
           // The answer promises 1000 bytes but delivers 12 and then breaks off, so the client
           // sees a cut transfer and not a short but complete body.
           res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
             if (offset > 0) return false;  // cut the answer after its first part
             sink.write("diff --git a", 12);
             return true;
           });
         }});
  // A fallback run by mistake would succeed and add its line to the output, so the checks below
  // would notice it.
  gitSucceeds();
  EXPECT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 1);
  EXPECT_EQ(out(), "diff --git a");
  EXPECT_TRUE(git_.empty());
  EXPECT_THAT(err(), HasSubstr("Error: "));
}

TEST_F(PullDiff, AnOutputThatCannotBeWrittenEndsTheCommand) {
  pull("");
  answer("GET /repos/acme/tools/pulls/7.diff", Answer{.body = "diff --git a/x b/x\n", .contentType = "text/plain"});
  gitSucceeds();
  // Every write now fails, the first included. The download counts as begun even so, because the
  // flag is set before the write is tried.
  out_.setstate(std::ios::badbit);
  EXPECT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 1);
  EXPECT_EQ(err(), "Error: write standard output: output stream failed\n");
  EXPECT_TRUE(git_.empty());  // what was written cannot be taken back
}

// Walks through the early stops in order: token, number, record, then no candidate URL. The number
// "0" is used with and without a token to show which check comes first.
TEST_F(PullDiff, OrderOfEarlyErrors) {
  pull("");
  ::unsetenv("TARNHOLD_TOKEN");
  EXPECT_EQ(run({"pr", "diff", "0", "-R", "acme/tools"}), 1);
  EXPECT_THAT(err(), HasSubstr("missing Tarnhold token"));
  ::setenv("TARNHOLD_TOKEN", "tok", 1);
  EXPECT_EQ(run({"pr", "diff", "0", "-R", "acme/tools"}), 1);
  EXPECT_EQ(err(), "Error: positive pull request number is required\n");
  // Only pull request 7 is served, so 8 gives the service's 404.
  EXPECT_EQ(run({"pr", "diff", "8", "-R", "acme/tools"}), 1);
  EXPECT_EQ(err(), "Error: Not Found (status 404)\n");
  // A base URL without a scheme gives no API candidate; nor does an empty diff_url.
  ::setenv("TARNHOLD_BASE_URL", "127.0.0.1/api/v1", 1);
  // The client is built for the real server, so the record can be fetched, but the credentials
  // report a base URL without a scheme. apiPullDiffURL reads the credentials and so finds no
  // candidate.
  app_.factory->NewClient = [&](const client::Options& o) -> platform::Result<client::Built> {
    auto built = TRY(client::New(client::Options{.ConfigPath = o.ConfigPath, .BaseURLOverride = base_, .UserAgent = "tarn"}));
    built.Credentials.BaseURL = "127.0.0.1/api/v1";
    return built;
  };
  EXPECT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 1);
  EXPECT_EQ(err(), "Error: pull request response has no diff_url\n");
  // With no URL to try the command stops before the fallback, although git could have been asked.
  EXPECT_TRUE(git_.empty());
}

// With real git: the fallback diffs two local repositories.
TEST_F(PullDiff, FallbackWithRealGit) {
  if (!platform::process::output("git", {"--version"})) GTEST_SKIP() << "git is not available";
  const stdfs::path root = home_.dir() / "repos";
  stdfs::create_directories(root);
  const std::string upstream = (root / "upstream").string();
  const std::string fork = (root / "fork").string();
  testsupport::EnvGuard guards[] = {testsupport::EnvGuard("GIT_AUTHOR_NAME"), testsupport::EnvGuard("GIT_COMMITTER_NAME"),
                                    testsupport::EnvGuard("GIT_AUTHOR_EMAIL"),
                                    testsupport::EnvGuard("GIT_COMMITTER_EMAIL")};
  // The commits below need an author and a committer, and the machine's own git configuration may
  // have none.
  for (const char* v : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) ::setenv(v, "T", 1);
  for (const char* v : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) ::setenv(v, "t@example.com", 1);
  auto git = [](std::vector<std::string> args) {
    auto r = platform::process::output("git", args);
    EXPECT_OK(r);
  };
  // The branch name is given outright, since the record below says "main" and git's default may be
  // another.
  git({"init", "-q", "-b", "main", upstream});
  { std::ofstream(root / "upstream" / "a.txt") << "one\n"; }
  git({"-C", upstream, "add", "a.txt"});
  git({"-C", upstream, "commit", "-q", "-m", "base"});
  // Cloning gives both repositories the same first commit, so the single change on feature is the
  // whole difference.
  git({"clone", "-q", upstream, fork});
  git({"-C", fork, "checkout", "-q", "-b", "feature"});
  { std::ofstream(root / "fork" / "a.txt") << "two\n"; }
  git({"-C", fork, "commit", "-q", "-am", "change"});

  app_.factory->GitRunner = nullptr;
  // Two different clone URLs, so this goes the longer way with a second remote and a fetch from
  // each repository.
  pull("", R"({"ref":"main","repo":{"clone_url":"file://)" + upstream + R"("}})",
       R"({"ref":"feature","repo":{"clone_url":"file://)" + fork + R"("}})");
  ASSERT_EQ(run({"pr", "diff", "7", "-R", "acme/tools"}), 0) << err();
  // Base comes first and head second: the line of main is removed and that of feature added.
  // Swapped refs would turn the two signs round.
  EXPECT_THAT(out(), HasSubstr("-one\n+two\n"));
  EXPECT_TRUE(scratchDirs().empty());
}

}  // namespace
}  // namespace tarn::commands::pull
