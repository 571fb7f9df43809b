/*
 * Runs the pages commands against a fake service and checks the order of their errors, the JSON
 * they print and the requests they send. SetUp replaces repository detection with a fixed
 * acme/app, so no case needs -R. Each test writes the config itself, because that decides whether
 * a command finds a login.
 */
#include "internal/commands/pages/pages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/flags/repo.hpp"
#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::pages {
namespace {

class PagesTest : public testfixture::GroupTest<&Command> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    detectRepository([]() -> platform::Result<flags::RepoRef> { return flags::RepoRef{"acme", "app"}; });
  }
};

TEST_F(PagesTest, ChecksComeInTheirOrder) {
  struct Case {
    std::vector<std::string> args;
    bool withLogin;
    std::string error;
  };
  // The rows without a login show that a stray deploy argument is reported before the missing
  // token, and the missing token before the deployment id. An empty id counts as none.
  const Case cases[] = {
      {{"pages", "deploy", "x"}, false, "unexpected argument \"x\"; use -R/--repo to select a repository"},
      {{"pages", "deploy"}, false, "missing Tarnhold token"},
      {{"pages", "status"}, false, "missing Tarnhold token"},
      {{"pages", "status"}, true, "deployment id is required"},
      {{"pages", "status", ""}, true, "deployment id is required"},
  };
  for (const auto& c : cases) {
    writeConfig(c.withLogin ? api_.configJSON() : "{}");
    EXPECT_EQ(tarn(c.args), c.error) << testing::PrintToString(c.args);
  }
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(PagesTest, DeployAndStatusPrintJSONInEveryFormat) {
  writeConfig(api_.configJSON());
  api_.answer("POST /api/v1/repos/acme/app/pages/deployments", 201, R"({"id":15,"page_url":"https://p"})");
  api_.answer("GET /api/v1/repos/acme/app/pages/deployments/15", 200, R"({"status":"succeed"})");
  api_.answer("GET /api/v1/repos/acme/app/pages/deployments/a b", 200, R"({"status":"queued"})");
  struct Case {
    std::vector<std::string> args;
    std::string out, body;
  };
  // Neither --quiet nor --output table changes the indented JSON. Without an artifact deploy still
  // sends {}, and status ignores the extra argument "more".
  const Case cases[] = {
      {{"pages", "deploy"}, "{\n  \"id\": 15,\n  \"page_url\": \"https://p\"\n}\n", "{}"},
      {{"pages", "deploy", "--artifact-id", "7", "--quiet"}, "{\n  \"id\": 15,\n  \"page_url\": \"https://p\"\n}\n",
       R"({"artifact_id":7})"},
      {{"pages", "status", "15", "--output", "table"}, "{\n  \"status\": \"succeed\"\n}\n", ""},
      {{"pages", "status", "a b", "more", "--json-compact"}, "{\n  \"status\": \"queued\"\n}\n", ""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(tarn(c.args), "") << testing::PrintToString(c.args);
    EXPECT_EQ(out_.str(), c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(api_.requests().back().body, c.body) << testing::PrintToString(c.args);
  }
  // The last id holds a space, which must travel as %20.
  EXPECT_EQ(api_.requests().back().target, "/api/v1/repos/acme/app/pages/deployments/a%20b");
}

}  // namespace
}  // namespace tarn::commands::pages
