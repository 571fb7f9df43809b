#include "internal/flags/repo.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "testsupport/assert_ok.hpp"
#include "testsupport/test_home.hpp"
#include "internal/flags/flags.hpp"
#include "platform/cli/command.hpp"
#include "platform/process/process.hpp"
#include "testsupport/standin/standin.hpp"

namespace tarn::flags {
namespace {

namespace stdfs = std::filesystem;
using platform::cli::Command;

using testsupport::EnvGuard;

enum class Via { Repo, ExplicitRepo, Context, RepoWith, ExplicitRepoWith, ContextWith };

// Runs `tarn show <args>` on a tree with the global flags; the action resolves the repository.
platform::Result<ResolvedRepo> resolveIn(std::vector<std::string> args, Via via,
                                         const GitRepositoryResolver& resolver) {
  Command root;
  root.name = "tarn";
  root.flags = Global();
  auto show = std::make_unique<Command>();
  show->name = "show";
  std::optional<platform::Result<ResolvedRepo>> got;
  show->action = [&](Command& cmd) -> platform::Result<> {
    switch (via) {
      case Via::Repo: got = ResolveRepo(cmd); break;
      case Via::ExplicitRepo: got = ResolveExplicitRepo(cmd); break;
      case Via::Context: got = ResolveRepoContext(cmd); break;
      case Via::RepoWith: got = ResolveRepoWith(cmd, resolver); break;
      case Via::ExplicitRepoWith: got = ResolveExplicitRepoWith(cmd, resolver); break;
      case Via::ContextWith: got = ResolveRepoContextWith(cmd, resolver); break;
    }
    return {};
  };
  root.add(std::move(show));
  std::ostringstream out, err;
  root.out = &out;
  root.err = &err;
  args.insert(args.begin(), {"tarn", "show"});
  auto ran = platform::cli::Run(root, args, {});
  EXPECT_OK(ran) << err.str();
  EXPECT_TRUE(got.has_value());
  return got ? *got : platform::fail("action did not run");
}

std::string describe(const platform::Result<ResolvedRepo>& r) {
  if (!r) return "error: " + r.error().message();
  return r->Repo.Owner + " " + r->Repo.Name + " " + std::to_string(r->Offset);
}

class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TARNHOLD_REPO");
    saved_ = defaultRepositoryDetector;
    defaultRepositoryDetector = [this]() -> platform::Result<RepoRef> {
      ++detectorCalls;
      return RepoRef{"git", "default"};
    };
  }
  void TearDown() override { defaultRepositoryDetector = saved_; }

  EnvGuard repoEnv_{"TARNHOLD_REPO"};
  GitRepositoryResolver saved_;
  int detectorCalls = 0;
};

constexpr const char* kRequired =
    "error: repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git "
    "repository";
constexpr const char* kForm = "error: repository must be in owner/repo form";

TEST_F(ResolveTest, FlagsArgumentsAndTheirConflicts) {
  struct Case {
    std::vector<std::string> args;
    Via via;
    const char* want;
  } cases[] = {
      {{"-R", "acme/tools"}, Via::Repo, "acme tools 0"},
      {{"--repo", " acme/tools "}, Via::Repo, "acme tools 0"},
      {{"--owner", "acme", "-R", "tools"}, Via::Repo, "acme tools 0"},
      {{"-R", "tools"}, Via::Repo, kRequired},
      {{"--owner", "acme"}, Via::Repo, kRequired},
      {{"-R", "acme/tools", "--owner", "other"}, Via::Repo,
       "error: repository owner \"acme\" conflicts with owner \"other\""},
      {{"-R", "acme/tools", "--owner", "acme"}, Via::Repo, "acme tools 0"},
      {{"-R", "acme/tools/x"}, Via::Repo, kForm},
      {{"-R", "acme/"}, Via::Repo, kForm},
      {{"-R", "ac me/tools"}, Via::Repo, kForm},
      // Positional arguments are not a source for the plain resolution.
      {{"acme/tools"}, Via::Repo, "git default 0"},
      {{"acme/tools"}, Via::Context, "git default 0"},
      {{"acme/tools", "-R", "acme/tools"}, Via::ExplicitRepo, "acme tools 1"},
      {{"acme/tools", "-R", "acme/web"}, Via::ExplicitRepo,
       "error: repository \"acme/tools\" conflicts with repo \"acme/web\""},
      {{"acme/tools", "-R", "web"}, Via::ExplicitRepo,
       "error: repository name \"tools\" conflicts with repo \"web\""},
      {{"acme/tools", "-R", "tools"}, Via::ExplicitRepo, "acme tools 1"},
      {{"acme/tools", "--owner", "other"}, Via::ExplicitRepo,
       "error: repository owner \"acme\" conflicts with owner \"other\""},
      {{"acme/tools", "-R", "acme/x/y"}, Via::ExplicitRepo, kForm},
      {{"acme/to ols"}, Via::ExplicitRepo, kForm},
      {{"acme/tools/extra"}, Via::ExplicitRepo, kForm},
      {{"acme/tools", "dir"}, Via::ExplicitRepo, "acme tools 1"},
      // A blank argument is no argument: the flags, then git, decide.
      {{" ", "-R", "acme/web"}, Via::ExplicitRepo, "acme web 0"},
      {{}, Via::ExplicitRepo, "git default 0"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(describe(resolveIn(c.args, c.via, nullptr)), c.want);
  }
}

TEST_F(ResolveTest, GitFallbackOnlyWithoutFlags) {
  (void)resolveIn({"-R", "tools"}, Via::Repo, nullptr);
  (void)resolveIn({"-R", "acme/tools"}, Via::Repo, nullptr);
  EXPECT_EQ(detectorCalls, 0);
  EXPECT_EQ(describe(resolveIn({}, Via::Repo, nullptr)), "git default 0");
  EXPECT_EQ(describe(resolveIn({}, Via::Context, nullptr)), "git default 0");
  EXPECT_EQ(detectorCalls, 2);
}

TEST_F(ResolveTest, EnvironmentVariableStandsInForTheFlag) {
  ::setenv("TARNHOLD_REPO", "acme/tools", 1);
  EXPECT_EQ(describe(resolveIn({}, Via::Repo, nullptr)), "acme tools 0");
  EXPECT_EQ(describe(resolveIn({"-R", "acme/web"}, Via::Repo, nullptr)), "acme web 0");
  EXPECT_EQ(describe(resolveIn({"acme/web"}, Via::ExplicitRepo, nullptr)),
            "error: repository \"acme/web\" conflicts with repo \"acme/tools\"");
  EXPECT_EQ(detectorCalls, 0);
}

TEST_F(ResolveTest, GivenResolverReplacesTheDefaultDetector) {
  int calls = 0;
  GitRepositoryResolver fake = [&]() -> platform::Result<RepoRef> {
    ++calls;
    return platform::fail("no remote here");
  };
  for (Via via : {Via::RepoWith, Via::ExplicitRepoWith, Via::ContextWith}) {
    EXPECT_EQ(describe(resolveIn({}, via, fake)), "error: no remote here");
  }
  EXPECT_EQ(describe(resolveIn({"acme/tools"}, Via::ExplicitRepoWith, fake)), "acme tools 1");
  EXPECT_EQ(describe(resolveIn({"-R", "a/b"}, Via::RepoWith, fake)), "a b 0");
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(detectorCalls, 0);
}

TEST(ParseRepoTest, ReconcilesTheThreeTexts) {
  struct Case {
    const char *argument, *owner, *repo, *want;
  } cases[] = {
      {"", "", "acme/tools", "acme/tools"},
      {"", " acme ", " tools ", "acme/tools"},
      {"", "other", "acme/tools", "repository owner \"acme\" conflicts with owner \"other\""},
      {"", "", "", "repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git repository"},
      {"acme/tools", "", "", "acme/tools"},
      {"acme/tools", "acme", "acme/tools", "acme/tools"},
      {"a/b", "", "a/c", "repository \"a/b\" conflicts with repo \"a/c\""},
      {"a\u00a0x/b", "", "", "repository must be in owner/repo form"},
  };
  for (const auto& c : cases) {
    auto got = ParseRepo(c.argument, c.owner, c.repo);
    EXPECT_EQ(got ? got->Owner + "/" + got->Name : got.error().message(), c.want)
        << c.argument << "|" << c.owner << "|" << c.repo;
  }
}

TEST(RepoRefTest, StringNeedsBothParts) {
  EXPECT_EQ((RepoRef{"acme", "tools"}).String(), "acme/tools");
  EXPECT_EQ((RepoRef{"", "tools"}).String(), "");
  EXPECT_EQ((RepoRef{"acme", ""}).String(), "");
}

TEST(RemoteURLTest, Forms) {
  struct Case {
    const char *url, *want;
  } cases[] = {
      {"git@tarnhold.com:acme/tools.git", "acme/tools"},
      {"git@tarnhold.com:/acme/tools", "acme/tools"},
      {"https://tarnhold.com/acme/tools.git", "acme/tools"},
      {"https://user:secret@tarnhold.com/acme/tools", "acme/tools"},
      {"ssh://git@tarnhold.com:2222/acme/tools", "acme/tools"},
      {"https://tarnhold.com/group/sub/acme/tools/", "acme/tools"},
      {"https://tarnhold.com/acme/my%20tools", "repository must be in owner/repo form"},
      {"https://tarnhold.com/acme/too%6Cs", "acme/tools"},
      {"acme/tools", "acme/tools"},
      {"/srv/git/acme/tools.git", "acme/tools"},
      {"tools", "remote path must contain owner and repo"},
      {"https://tarnhold.com/tools.git", "remote path must contain owner and repo"},
      {"https://tarnhold.com/", "remote path must contain owner and repo"},
      {"", "empty remote URL"},
  };
  for (const auto& c : cases) {
    auto got = parseRemoteURL(c.url);
    EXPECT_EQ(got ? got->Owner + "/" + got->Name : got.error().message(), c.want) << c.url;
  }
}

// A token in the remote's user information must not reach the error text.
TEST(RemoteURLTest, CredentialsStayOutOfErrors) {
  for (const char* url : {"https://x-access-token:s3cr3t@tarnhold.com/acme/%zz",
                          "https://s3cr3t@tarnhold.com:bad/acme/tools",
                          "https://user:s3cr3t@tarnhold.com/acme/to%zzols?x=1"}) {
    auto got = parseRemoteURL(url);
    ASSERT_FALSE(got) << url;
    EXPECT_EQ(got.error().message().find("s3cr3t"), std::string::npos) << got.error().message();
    EXPECT_NE(got.error().message().find("tarnhold.com"), std::string::npos) << got.error().message();
  }
  auto ok = parseRemoteURL("https://user:p@ss@tarnhold.com/acme/tools.git");
  ASSERT_OK(ok);
  EXPECT_EQ(ok->String(), "acme/tools");
}

constexpr const char* kNoRemote =
    "repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git repository "
    "with remote origin";

// git as the stand-in, answering what `git config --get remote.origin.url` would.
TEST(DetectWithStandInGit, ReadsTheOriginURL) {
  struct Case {
    const char *out;
    int status;
    const char* want;
  } cases[] = {
      {"git@tarnhold.com:acme/tools.git\n", 0, "acme/tools"},
      {"  https://tarnhold.com/group/sub/acme/tools/ \r\n", 0, "acme/tools"},
      {"tools\n", 0, "cannot resolve repository from git remote origin: remote path must contain owner and repo"},
      {"", 1, kNoRemote},  // no such key, or not in a working copy
      {"", 128, kNoRemote},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    testsupport::StandIn git("git");
    git.answer(c.out, "", c.status);
    auto got = DetectCurrentGitRepository();
    EXPECT_EQ(got ? got->String() : got.error().message(), c.want);
    EXPECT_EQ(git.calls(), (std::vector<std::vector<std::string>>{{"config", "--get", "remote.origin.url"}}));
  }
  EnvGuard repoEnv("TARNHOLD_REPO");
  ::unsetenv("TARNHOLD_REPO");
  testsupport::StandIn git("git");
  git.answer("git@tarnhold.com:acme/tools.git\n");
  // The plain resolution falls back to the same detector by default.
  EXPECT_EQ(describe(resolveIn({}, Via::Repo, nullptr)), "acme tools 0");
  git.uninstall();
  auto noGit = DetectCurrentGitRepository();
  ASSERT_FALSE(noGit);
  EXPECT_EQ(noGit.error().message(), kNoRemote);
}

#ifndef _WIN32
// A real git in a temporary working copy (none on Windows). On Windows:
// DetectWithStandInGit.ReadsTheOriginURL.
// A temporary directory made the working directory for the test's lifetime.
class WorkingCopyTest : public ::testing::Test {
 protected:
  // Keep git from finding a repository above the temporary directory.
  void SetUp() override { ::setenv("GIT_CEILING_DIRECTORIES", dir_.parent_path().string().c_str(), 1); }

  void git(const std::vector<std::string>& args) {
    auto r = platform::process::output("git", args);
    ASSERT_OK(r);
  }

  testsupport::TempHome home_;
  stdfs::path dir_ = home_.dir();
  testsupport::WorkingDir cwd_{dir_};
  EnvGuard ceiling_{"GIT_CEILING_DIRECTORIES"}, path_{"PATH"};
};

TEST_F(WorkingCopyTest, DetectsOwnerAndNameFromOrigin) {
  git({"init", "-q"});
  for (const char* url : {"git@tarnhold.com:acme/tools.git", "https://tarnhold.com/acme/tools.git",
                          "ssh://git@tarnhold.com:2222/acme/tools",
                          "https://tarnhold.com/group/sub/acme/tools/"}) {
    SCOPED_TRACE(url);
    (void)platform::process::output("git", {"remote", "remove", "origin"});
    git({"remote", "add", "origin", url});
    auto got = DetectCurrentGitRepository();
    ASSERT_OK(got);
    EXPECT_EQ(got->String(), "acme/tools");
  }
  // The plain resolution falls back to the same detector by default.
  auto resolved = resolveIn({}, Via::Repo, nullptr);
  ASSERT_OK(resolved);
  EXPECT_EQ(resolved->Repo.String(), "acme/tools");
}

TEST_F(WorkingCopyTest, OriginWithoutOwnerCannotBeResolved) {
  git({"init", "-q"});
  git({"remote", "add", "origin", "tools"});
  auto got = DetectCurrentGitRepository();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "cannot resolve repository from git remote origin: remote path must contain owner and repo");
}

TEST_F(WorkingCopyTest, NoWorkingCopyOrNoRemoteOrNoGit) {
  auto outside = DetectCurrentGitRepository();
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), kNoRemote);

  git({"init", "-q"});
  auto noRemote = DetectCurrentGitRepository();
  ASSERT_FALSE(noRemote);
  EXPECT_EQ(noRemote.error().message(), kNoRemote);

  git({"remote", "add", "origin", "git@tarnhold.com:acme/tools.git"});
  ::setenv("PATH", (dir_ / "empty-bin").string().c_str(), 1);
  auto noGit = DetectCurrentGitRepository();
  ASSERT_FALSE(noGit);
  EXPECT_EQ(noGit.error().message(), kNoRemote);
}

#endif

}  // namespace
}  // namespace tarn::flags
