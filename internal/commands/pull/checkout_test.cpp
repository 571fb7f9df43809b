/*
 * Drives `pr checkout` through the command line against a served pull request 32 and checks the
 * exit status, the error text and the exact git argument lists. In most tests the fixture records
 * git calls in git_ instead of running them, and gitAnswer_ can make a chosen call fail. git_
 * starts empty at each run, which the loops rely on. The last test drops the fixture's runner and
 * lets real git work on repositories in a temporary home.
 */
#include "internal/commands/pull/checkout.hpp"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/pull/test_fixture.hpp"
#include "platform/process/process.hpp"
#include "testsupport/assert_ok.hpp"

namespace tarn::commands::pull {
namespace {

using ::testing::HasSubstr;
using pulltest::GitCall;
namespace stdfs = std::filesystem;

class PullCheckout : public pulltest::PullTest {
 protected:
  // The head is pasted into the record as raw JSON, so a case must pass a whole JSON object, not a
  // bare branch name.
  void pullWithHead(const std::string& head) {
    answer("GET /repos/acme/tools/pulls/32", R"({"number":32,"head":)" + head + "}");
  }
};

// The rows cover a ref with blanks around it, a local name of the user's own, and names with
// blanks and quotes. The fetch names the head branch in each row; only the word after -b follows
// --branch.
TEST_F(PullCheckout, FetchesTheHeadAndTracksIt) {
  struct Case {
    std::string head;
    std::vector<std::string> flags;
    GitCall fetch;
    GitCall checkout;
  } cases[] = {
      {R"({"ref":" feature ","repo":{"full_name":"acme/tools"}})", {},
       {"fetch", "origin", "+refs/heads/feature:refs/remotes/origin/feature", "--no-tags"},
       {"checkout", "-b", "feature", "--track", "origin/feature"}},
      {R"({"ref":"feature"})", {"--branch", "review-32"},
       {"fetch", "origin", "+refs/heads/feature:refs/remotes/origin/feature", "--no-tags"},
       {"checkout", "-b", "review-32", "--track", "origin/feature"}},
      // Blanks only: the head branch's name.
      {R"({"ref":"feature","repo":{"full_name":""}})", {"--branch", "   "},
       {"fetch", "origin", "+refs/heads/feature:refs/remotes/origin/feature", "--no-tags"},
       {"checkout", "-b", "feature", "--track", "origin/feature"}},
      // Blanks and quotes stay inside their one argument; git judges the name.
      {R"({"ref":"it's a \"b\""})", {"--branch", "my \"x\""},
       {"fetch", "origin", "+refs/heads/it's a \"b\":refs/remotes/origin/it's a \"b\"", "--no-tags"},
       {"checkout", "-b", "my \"x\"", "--track", "origin/it's a \"b\""}},
  };
  for (const auto& c : cases) {
    pullWithHead(c.head);
    std::vector<std::string> args = {"pr", "checkout", "32", "-R", "acme/tools"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(run(args), 0) << err();
    // Comparing the whole list also proves the order and that no third git call was made.
    EXPECT_EQ(git_, (std::vector<GitCall>{c.fetch, c.checkout})) << c.head;
    EXPECT_EQ(out(), "");
  }
}

// The rows follow the order of the checks in runCheckout: head ref, head branch name, local name,
// head repository. " --force" is reported as "--force" because the flag is trimmed before it is
// checked.
TEST_F(PullCheckout, RefusesBeforeGitInItsOrder) {
  struct Case {
    std::string head;  // empty: no head at all
    std::vector<std::string> flags;
    std::string error;
  } cases[] = {
      {"", {}, "pull request response has no head ref"},
      {R"({"ref":"  "})", {}, "pull request response has no head ref"},
      {R"({"ref":"-upload-pack=x"})", {}, "invalid pull request head branch \"-upload-pack=x\""},
      {R"({"ref":"feature"})", {"--branch=-x"}, "invalid local branch \"-x\""},
      {R"({"ref":"feature"})", {"--branch", " --force"}, "invalid local branch \"--force\""},
      {R"({"ref":"feature","repo":{"full_name":"fork/tools"}})", {},
       "pull checkout currently supports pull requests from acme/tools only; head repository is fork/tools"},
      {R"({"ref":"feature","repo":{"full_name":"Acme/tools"}})", {},
       "pull checkout currently supports pull requests from acme/tools only; head repository is Acme/tools"},
  };
  for (const auto& c : cases) {
    // An empty case leaves the head field out altogether, unlike the row whose ref is only blanks;
    // both must end in the same error.
    answer("GET /repos/acme/tools/pulls/32", c.head.empty() ? R"({"number":32})" : R"({"number":32,"head":)" + c.head + "}");
    std::vector<std::string> args = {"pr", "checkout", "32", "-R", "acme/tools"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(run(args), 1) << c.head;
    EXPECT_EQ(err(), "Error: " + c.error + "\n");
    // The refusal has to come before the fetch, not merely before the checkout.
    EXPECT_TRUE(git_.empty()) << c.head;
  }
}

TEST_F(PullCheckout, ResolvesThroughTheFactoryClientFirst) {
  // These runs pass no -R, so the repository has to come from this detector.
  app_.factory->CurrentRepository = [] { return platform::Result<flags::RepoRef>(flags::RepoRef{"acme", "tools"}); };
  pullWithHead(R"({"ref":"feature"})");
  ::unsetenv("TARNHOLD_TOKEN");
  // "0" is a bad number too, yet the token's error wins, since the credentials are built before
  // the number is parsed.
  EXPECT_EQ(run({"pr", "checkout", "0"}), 1);
  EXPECT_THAT(err(), HasSubstr("missing Tarnhold token"));
  ::setenv("TARNHOLD_TOKEN", "tok", 1);
  EXPECT_EQ(run({"pr", "checkout", "x"}), 1);
  EXPECT_EQ(err(), "Error: positive pull request number is required\n");
  // The Factory's repository detector stands in for git's origin.
  ASSERT_EQ(run({"pr", "checkout", "32"}), 0) << err();
  EXPECT_EQ(only().path, "/repos/acme/tools/pulls/32");
  // No answer is set for pull request 33, so the service's 404 is the command's error and git is
  // not reached.
  EXPECT_EQ(run({"pr", "checkout", "33"}), 1);
  EXPECT_EQ(err(), "Error: Not Found (status 404)\n");
  EXPECT_TRUE(git_.empty());
}

// Call 0 is the fetch and call 1 the checkout. A failed fetch must keep the checkout from running;
// a failed checkout is returned as it is.
TEST_F(PullCheckout, StopsAtTheFirstGitFailure) {
  pullWithHead(R"({"ref":"feature"})");
  for (size_t failing : {0u, 1u}) {
    gitAnswer_ = [&](const platform::cli::Command&, const GitCall&) -> platform::Result<> {
      // The call under way is already in git_, so size() - 1 is its index: 0 during the fetch, 1
      // during the checkout.
      if (git_.size() - 1 == failing) return platform::fail("git [...]: exit status 128");
      return {};
    };
    EXPECT_EQ(run({"pr", "checkout", "32", "-R", "acme/tools"}), 1);
    EXPECT_EQ(git_.size(), failing + 1);
    EXPECT_EQ(err(), "Error: git [...]: exit status 128\n");
  }
}

// With real git: a bare origin holding a feature branch and a working copy of it.
TEST_F(PullCheckout, ChecksOutWithRealGit) {
  if (!platform::process::output("git", {"--version"})) GTEST_SKIP() << "git is not available";
  // The seed repository makes the commits and pushes them to the bare origin; the working copy is
  // cloned from there and is where the command runs.
  const stdfs::path root = home_.dir() / "repos";
  stdfs::create_directories(root);
  const std::string origin = (root / "origin.git").string();
  const std::string work = (root / "work").string();
  const std::string seed = (root / "seed").string();
  auto git = [](std::vector<std::string> args) {
    auto r = platform::process::output("git", args);
    EXPECT_OK(r);
    return r.value_or("");
  };
  testsupport::EnvGuard guards[] = {testsupport::EnvGuard("GIT_AUTHOR_NAME"), testsupport::EnvGuard("GIT_COMMITTER_NAME"),
                                    testsupport::EnvGuard("GIT_AUTHOR_EMAIL"),
                                    testsupport::EnvGuard("GIT_COMMITTER_EMAIL")};
  // git commit needs a name and an address for author and committer, which the machine running the
  // test may not have configured.
  for (const char* v : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) ::setenv(v, "T", 1);
  for (const char* v : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) ::setenv(v, "t@example.com", 1);
  git({"init", "-q", "--bare", origin});
  git({"init", "-q", seed});
  git({"-C", seed, "commit", "-q", "--allow-empty", "-m", "base"});
  // Pushing HEAD to a full ref gives the branch its name whatever git init called the first branch
  // locally.
  git({"-C", seed, "push", "-q", origin, "HEAD:refs/heads/main"});
  // This commit is on feature but not on main, so its subject shows later which branch was checked
  // out.
  git({"-C", seed, "commit", "-q", "--allow-empty", "-m", "feature work"});
  git({"-C", seed, "push", "-q", origin, "HEAD:refs/heads/feature"});
  // The clone starts on main and has no local feature branch, only the remote-tracking one.
  git({"clone", "-q", "--branch", "main", origin, work});

  app_.factory->GitRunner = nullptr;  // the default runner
  pullWithHead(R"({"ref":"feature","repo":{"full_name":"acme/tools"}})");
  // Checkout passes no -C to git, so the command and the rev-parse and log calls below work on
  // whatever repository the current directory is in.
  testsupport::WorkingDir in(work);
  ASSERT_EQ(run({"pr", "checkout", "32", "-R", "acme/tools", "--branch", "review-32"}), 0) << err();
  EXPECT_EQ(git({"rev-parse", "--abbrev-ref", "HEAD"}), "review-32");
  // The upstream keeps the head branch's name although the local branch is called review-32.
  EXPECT_EQ(git({"rev-parse", "--abbrev-ref", "review-32@{upstream}"}), "origin/feature");
  EXPECT_EQ(git({"log", "-1", "--format=%s"}), "feature work");
  // The branch exists now: git refuses, and its failure is the command's.
  EXPECT_EQ(run({"pr", "checkout", "32", "-R", "acme/tools", "--branch", "review-32"}), 1);
  // The repeated fetch succeeds; the error names the checkout, the second call.
  EXPECT_THAT(err(), HasSubstr("Error: git [checkout -b review-32 --track origin/feature]: exit status"));
}

}  // namespace
}  // namespace tarn::commands::pull
