/*
 * Checks how the clone command turns its arguments and the service's answer into a git call, and
 * what it prints afterwards. In most tests the fixture records git's arguments in gitRuns_ instead
 * of running git; one test replaces the runner with a failing one, and the last uses real git on a
 * local repository. The repository acme/tools is answered in all of them through SetUp.
 */
#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/repo/repo_test_fixture.hpp"
#include "platform/process/process.hpp"

namespace tarn::commands::repo {
namespace {

using testing::Args;
using GitArgs = std::vector<std::string>;

constexpr const char* toolsURLs =
    R"({"name":"tools","clone_url":"https://git.example/acme/tools.git","ssh_url":"git@git.example:acme/tools.git"})";

class CloneTest : public testing::RepoTest {
 protected:
  // The base fixture is set up first, since reply depends on it.
  void SetUp() override {
    RepoTest::SetUp();
    reply("GET /repos/acme/tools", toolsURLs);
  }
};

TEST_F(CloneTest, GitGetsTheURLAndDirectoryAsOperands) {
  // This URL looks like a git option. The matching row below expects it unchanged after "--",
  // where git reads it as an operand.
  reply("GET /repos/acme/dash", R"({"name":"dash","clone_url":"--upload-pack=touch pwned"})");
  struct Case {
    Args args;
    GitArgs git;
  };
  const std::string https = "https://git.example/acme/tools.git";
  // The rows cover the places a repository can come from. With -R the first argument is already
  // the directory, without it the second is, and anything after the directory is ignored.
  const std::vector<Case> cases = {
      {{"clone", "acme/tools"}, {"clone", "--", https}},
      {{"clone", "acme/tools", "dir"}, {"clone", "--", https, "dir"}},
      {{"clone", "acme/tools", "dir", "ignored"}, {"clone", "--", https, "dir"}},
      {{"clone", "-R", "acme/tools", "dir"}, {"clone", "--", https, "dir"}},
      {{"clone", "--owner", "acme", "-R", "tools"}, {"clone", "--", https}},
      {{"clone", "acme/tools", "--ssh"}, {"clone", "--", "git@git.example:acme/tools.git"}},
      {{"clone", "acme/tools", "--", "-dir"}, {"clone", "--", https, "-dir"}},
      {{"clone", "acme/dash"}, {"clone", "--", "--upload-pack=touch pwned"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ASSERT_EQ(run(c.args), "");
    ASSERT_EQ(gitRuns_.size(), 1u);
    EXPECT_EQ(gitRuns_[0], c.git);
  }
}

// With the repository known from the environment, "target" must not be parsed as owner/repo,
// although neither --repo nor --owner was typed.
TEST_F(CloneTest, RepoFromTheEnvironmentTakesTheFirstArgumentAsDirectory) {
  testsupport::EnvGuard guard("TARNHOLD_REPO");
  ::setenv("TARNHOLD_REPO", "acme/tools", 1);
  ASSERT_EQ(run({"clone", "target"}), "");
  ASSERT_EQ(gitRuns_.size(), 1u);
  EXPECT_EQ(gitRuns_[0], (GitArgs{"clone", "--", "https://git.example/acme/tools.git", "target"}));
  EXPECT_EQ(out(), "Cloned acme/tools\n");
}

TEST_F(CloneTest, ReportsWhatWasCloned) {
  ASSERT_EQ(run({"clone", "acme/tools", "dir", "--json-compact"}), "");
  EXPECT_EQ(out(), R"({"directory":"dir","repository":"acme/tools","url":"https://git.example/acme/tools.git"})"
                   "\n");
  // Without a directory argument the key is left out of the JSON altogether, not printed as an
  // empty string.
  ASSERT_EQ(run({"clone", "acme/tools", "--json-compact"}), "");
  EXPECT_EQ(out(), R"({"repository":"acme/tools","url":"https://git.example/acme/tools.git"})"
                   "\n");
}

// The failures arise at different stages: finding the repository, parsing its name, the lookup,
// and choosing the URL. A single word such as "notarepo" is an error and not taken for a
// directory.
TEST_F(CloneTest, FailuresRunNoGit) {
  reply("GET /repos/acme/bare", R"({"name":"bare"})");
  struct Case {
    Args args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"clone"}, "no git working copy in tests"},
      {{"clone", "notarepo"}, "repository must be in owner/repo form"},
      {{"clone", "acme/bare"}, "repository response has no https clone URL"},
      {{"clone", "acme/bare", "--ssh"}, "repository response has no ssh clone URL"},
      {{"clone", "acme/missing"}, "tarnhold: 404 Not Found: Not Found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), c.error);
    EXPECT_TRUE(gitRuns_.empty());
    EXPECT_EQ(out(), "");
  }
  noLogin();
  // The token is checked before the lookup, so nothing reaches the service.
  EXPECT_EQ(run({"clone", "acme/tools"}), "missing Tarnhold token");
  EXPECT_TRUE(seen().empty());
}

TEST_F(CloneTest, GitFailureIsTheCommandsError) {
  // Fails the way git itself would; the text must come through unchanged and without a success
  // line.
  factory_->GitRunner = [](const platform::cli::Command&, const std::vector<std::string>&,
                           const platform::process::Environment&) -> platform::Result<> {
    return platform::fail("git [clone]: exit status 128");
  };
  EXPECT_EQ(run({"clone", "acme/tools"}), "git [clone]: exit status 128");
  EXPECT_EQ(out(), "");
}

// One real git: the service names a local repository, which the default runner clones.
TEST_F(CloneTest, RealGitClonesALocalRepository) {
  namespace fs = std::filesystem;
  const fs::path source = dir_ / "source";
  // Windows test machines have no git; there the recorded runs above stand in.
  auto made = platform::process::output("git", {"init", "-q", source.string()});
  // A missing git skips the test instead of failing it.
  if (!made) GTEST_SKIP() << "no git to run: " << made.error().message();
  // generic_string gives forward slashes, as backslashes would act as escapes inside the JSON
  // text.
  reply("GET /repos/acme/local", R"({"name":"local","clone_url":")" + source.generic_string() + R"("})");
  // Clearing the recorder brings back the default runner, which starts a real process.
  factory_->GitRunner = nullptr;
  const fs::path target = dir_ / "copy";
  ASSERT_EQ(run({"clone", "acme/local", target.string()}), "");
  EXPECT_TRUE(fs::is_directory(target / ".git"));
  // Compares just the end of the output, leaving room for other text ahead of the success line.
  EXPECT_THAT(out(), ::testing::EndsWith("Cloned acme/local\n"));
}

}  // namespace
}  // namespace tarn::commands::repo
