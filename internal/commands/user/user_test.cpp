/*
 * Tests searching and viewing users against a fake service that records each request. run() puts
 * "user" in front of the arguments and returns the error text, empty on success, while the output
 * is read from out_. Besides the output, the tests fix the order in which missing arguments and a
 * missing token are reported.
 */
#include "internal/commands/user/user.hpp"

#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::user {
namespace {

using Args = std::vector<std::string>;

class UserTest : public testfixture::GroupTest<&Command> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    login();
  }
  std::string run(Args args) {
    args.insert(args.begin(), "user");
    return tarn(std::move(args));
  }
};

// A null entry among the items gives no row and stays null in the JSON.
TEST_F(UserTest, SearchSendsTheQueryUntouched) {
  api_.answer("GET /api/v1/search/users", 200,
              R"({"total_count":2,"incomplete_results":false,"items":[null,{"login":"ann","name":"Ann","email":"a@x"},{"login":"bo"}]})");
  struct Case {
    Args args;
    std::string out, target;
  };
  // The leading space of the query survives and is sent as a plus sign. --state and the stray
  // "extra" argument are accepted but leave no trace in the target. In the second case --jq stands
  // before the subcommand, and .[2] selects "bo" because the null entry still takes index 0.
  const std::vector<Case> cases = {
      {{"search", "--query", " an n", "--state", "open", "--sort", "joined", "--order", "desc", "extra"},
       "LOGIN  NAME  EMAIL\nann    Ann   a@x\nbo           \n",
       "/api/v1/search/users?order=desc&page=1&per_page=30&q=+an+n&sort=joined"},
      {{"--jq", ".[2].login", "search", "-q", "ann", "--json"}, "bo\n", "/api/v1/search/users?page=1&per_page=30&q=ann"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.args), "") << c.args[1];
    EXPECT_EQ(out_.str(), c.out) << c.args[1];
    EXPECT_EQ(api_.requests().back().target, c.target) << c.args[1];
  }
}

TEST_F(UserTest, ChecksInTheirOrder) {
  struct Case {
    std::string config;  // "" for no login
    Args args;
    std::string error;
  };
  // A config with a login in it, kept so that cases with and without a token can be mixed in one
  // table.
  const std::string login = api_.configJSON();
  // Without a token, search still reports the missing query, whereas view reports the token even
  // when its argument is wrong too. The query of three spaces passes the command's check and is
  // stopped by the client library.
  const std::vector<Case> cases = {
      {"", {"search"}, "--query is required"},
      {"", {"search", "--state", "open"}, "--query is required"},
      {login, {"search", "--query", "   "}, "tarnhold: user search query is required"},
      {"", {"view"}, "missing Tarnhold token"},
      {"", {"view", "42"}, "missing Tarnhold token"},
      {login, {"view"}, "username or --id is required"},
      {login, {"view", "--id", "0"}, "username or --id is required"},
      {login, {"view", "--id", "-3", ""}, "username or --id is required"},
      {login, {"view", "42"}, "numeric user identifiers must use --id"},
      {login, {"view", "+7"}, "numeric user identifiers must use --id"},
  };
  for (const auto& c : cases) {
    // Replaces the config before each run, so the login made in SetUp has no effect here.
    writeConfig(c.config);
    EXPECT_EQ(run(c.args), c.error) << c.args.back();
  }
  // Even the error raised by the client library comes before anything is sent.
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(UserTest, ViewByNameOrId) {
  api_.answer("GET /api/v1/user/42", 200, R"({"id":42,"login":"octo","name":"Octo"})");
  api_.answer("GET /api/v1/users/ann", 200, R"({"id":1,"login":"ann","email":"a@x"})");
  // With --id the argument is ignored. Lookups by id go to /user/42, lookups by name to
  // /users/ann.
  ASSERT_EQ(run({"view", "--id", "42", "ignored"}), "");
  EXPECT_EQ(out_.str(), "LOGIN  NAME  EMAIL\nocto   Octo  \n");
  EXPECT_EQ(api_.requests().back().target, "/api/v1/user/42");
  ASSERT_EQ(run({"view", "ann", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"id":1,"login":"ann","email":"a@x"})" "\n");
  // A slash in the name is escaped, so it cannot reach into another path; with no answer
  // registered, the result is a 404.
  EXPECT_EQ(run({"view", "a/b"}), "tarnhold: 404 Not Found: Not Found");
  EXPECT_EQ(api_.requests().back().target, "/api/v1/users/a%2Fb");
}

}  // namespace
}  // namespace tarn::commands::user
