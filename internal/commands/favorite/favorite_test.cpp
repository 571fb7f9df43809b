/*
 * Runs the favorite commands against a fake service and compares three things: the error text that
 * run() returns, the captured output and the last request received. An empty string from run()
 * means success. The fixture logs in and makes repository detection fail, so a test that needs a
 * repository must name one with -R.
 */
#include "internal/commands/favorite/favorite.hpp"

#include <gtest/gtest.h>

#include "internal/flags/repo.hpp"
#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::favorite {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kNoGit =
    "repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git repository with remote origin";

class FavoriteTest : public testfixture::GroupTest<&Command> {
 protected:
  // The detector's failure carries kNoGit, so a command that falls back to detection returns
  // exactly that text.
  void SetUp() override {
    GroupTest::SetUp();
    login();
    detectRepository([]() -> platform::Result<flags::RepoRef> { return platform::fail(kNoGit); });
  }
  std::string run(Args args) {
    args.insert(args.begin(), "favorite");
    return tarn(std::move(args));
  }
};

// List succeeds here although detection fails and no -R is given, which shows that it resolves no
// repository.
TEST_F(FavoriteTest, ListIgnoresArgumentsAndRepository) {
  api_.answer("GET /api/v1/user/starred", 200,
              R"([{"name":"tools","full_name":"acme/tools","visibility":"public"}])");
  ASSERT_EQ(run({"list", "stray", "--sort", "created", "--direction", "sideways"}), "");
  EXPECT_EQ(out_.str(), "NAME   FULL NAME   VISIBILITY\ntools  acme/tools  public\n");
  // "sideways" is passed on unchecked, and the page values are sent though no flag asked for them.
  // The route registered above has no query, so the fake service matches on the path alone.
  EXPECT_EQ(api_.requests().back().target, "/api/v1/user/starred?direction=sideways&page=1&per_page=30&sort=created");
  ASSERT_EQ(run({"list", "--json-compact", "--jq", ".[0].full_name"}), "");
  EXPECT_EQ(out_.str(), "acme/tools\n");
}

TEST_F(FavoriteTest, CheckAddAndRemoveTheCurrentRepository) {
  struct Case {
    std::string route;
    int status;
    Args args;
    std::string out;
  };
  // For check, 204 means true and 404 means false, not an error. The first two cases share a
  // route, so the later answer has to replace the earlier one.
  const std::vector<Case> cases = {
      {"GET /api/v1/user/starred/acme/tools", 204, {"check", "-R", "acme/tools"}, "true\n"},
      {"GET /api/v1/user/starred/acme/tools", 404, {"check", "-R", "acme/tools"}, "false\n"},
      {"GET /api/v1/user/starred/acme/tools", 404, {"check", "-R", "acme/tools", "--json-compact"},
       R"({"favorite":false})" "\n"},
      {"PUT /api/v1/user/starred/acme/tools", 204, {"add", "-R", "acme/tools"}, "Added favorite acme/tools\n"},
      {"PUT /api/v1/user/starred/acme/tools", 204, {"add", "--owner", "acme", "-R", "tools", "--json-compact"},
       R"({"repo":"acme/tools"})" "\n"},
      {"DELETE /api/v1/user/starred/acme/tools", 204, {"remove", "-R", "acme/tools"}, "Removed favorite acme/tools\n"},
      {"DELETE /api/v1/user/starred/acme/tools", 204, {"remove", "-R", "acme/tools", "--quiet"}, ""},
  };
  for (const auto& c : cases) {
    api_.answer(c.route, c.status, "");
    ASSERT_EQ(run(c.args), "") << c.route << " " << c.status;
    EXPECT_EQ(out_.str(), c.out) << c.route;
    EXPECT_EQ(api_.requests().back().method + " " + api_.requests().back().target, c.route) << c.route;
  }
  // Of the failing statuses tried here, 404 is an answer but 500 stays an error.
  api_.answer("GET /api/v1/user/starred/acme/tools", 500, R"({"message":"boom"})");
  EXPECT_EQ(run({"check", "-R", "acme/tools"}), "tarnhold: 500 Internal Server Error: boom");
}

TEST_F(FavoriteTest, ArgumentsThenRepositoryThenClient) {
  struct Case {
    bool login;
    Args args;
    std::string error;
  };
  // Each case gets past the check that stopped the one before it, which pins the order of the
  // checks.
  const std::vector<Case> cases = {
      {false, {"add", "acme/tools"}, "unexpected argument \"acme/tools\"; use -R/--repo to select a repository"},
      {false, {"remove"}, kNoGit},
      {false, {"check", "-R", "tools"},
       "repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git repository"},
      {false, {"check", "-R", "acme/tools"}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) {
    // An empty config undoes the login made in SetUp.
    writeConfig(c.login ? api_.configJSON() : "");
    EXPECT_EQ(run(c.args), c.error) << c.args[0];
  }
  EXPECT_TRUE(api_.requests().empty());
}

}  // namespace
}  // namespace tarn::commands::favorite
