/*
 * Runs whole command lines against a fake service and checks the printed text, the errors and the
 * requests that arrived. Answers are registered by method and path without the query, so one
 * answer serves every page of a list. The request log grows over the commands of a test, while
 * out_ holds the output of the latest command, which is why later checks index into the log but
 * compare out_ as a whole.
 */
#include "internal/commands/runner/runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/flags/repo.hpp"
#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::runner {
namespace {

using ::testing::HasSubstr;

class RunnerTest : public testfixture::GroupTest<&Command> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    // Replaces the lookup of the git remote, so the tests don't depend on the checkout they run
    // in; a repo command without -R works on git/remote.
    detectRepository([]() -> platform::Result<flags::RepoRef> { return flags::RepoRef{"git", "remote"}; });
  }
};

// Pins which error wins when several apply, since users and scripts meet the first one only.
TEST_F(RunnerTest, ArgumentErrorsComeAfterTheClientAndBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    bool withLogin;
    std::string error;
  };
  // The first two rows share their arguments and differ in the login: without a token the client's
  // error hides the missing organization. In the delete rows, the id is demanded before --yes.
  const Case cases[] = {
      {{"runner", "org", "list"}, false, "missing Tarnhold token"},
      {{"runner", "org", "list"}, true, "organization is required"},
      {{"runner", "org", "view", "acme"}, true, "positive runner id is required"},
      {{"runner", "repo", "view", "0"}, true, "positive runner id is required"},
      {{"runner", "repo", "view", "abc"}, true, "positive runner id is required"},
      {{"runner", "repo", "view"}, true, "positive runner id is required"},
      {{"runner", "repo", "delete"}, true, "positive runner id is required"},
      {{"runner", "repo", "delete", "42"}, true, "runner deletion requires --yes"},
      {{"runner", "org", "delete", "acme", "42"}, true, "runner deletion requires --yes"},
      {{"runner", "repo", "list", "extra"}, true, "unexpected argument \"extra\""},
      {{"runner", "repo", "registration-token", "extra"}, true, "unexpected argument \"extra\""},
  };
  for (const auto& c : cases) {
    if (c.withLogin) {
      login();
    } else {
      // An empty config holds no token.
      writeConfig("{}");
    }
    // The third word names the operation in a failure message; each row has at least three words,
    // so the index is valid.
    EXPECT_THAT(tarn(c.args), HasSubstr(c.error)) << c.args[2];
  }
  // Checked once after the loop: not one of the cases, logged in or not, may have reached the
  // service.
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(RunnerTest, ListsKeepTheFirstTotalAndStopAtTheLimit) {
  login();
  std::string runners;
  // Thirty runners make one page, so a limit of 50 needs a second page and ends in the middle of
  // it.
  for (int i = 1; i <= 30; ++i) {
    runners += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":"r","busy":true})";
  }
  // Page 9 instead of 2 shows that the link is followed and the page number is not just counted
  // up.
  std::string next = "<" + api_.baseURL() + "/orgs/acme/actions/runners?page=9>; rel=\"next\"";
  api_.answer("GET /api/v1/orgs/acme/actions/runners", 200, R"({"total_count":75,"runners":[)" + runners + "]}",
              {{"Link", next}});
  ASSERT_EQ(tarn({"runner", "org", "list", "acme", "ignored", "--limit", "50", "--json-compact"}), "");
  auto printed = out_.str();
  // The total stays at the 75 the service reported, although 50 runners are printed.
  EXPECT_THAT(printed, ::testing::StartsWith(R"({"total_count":75,"runners":[{"id":1,)"));
  size_t count = 0;
  // Counts the "id" keys, one per runner; searching on from at + 1 keeps find from returning the
  // same place again.
  for (size_t at = printed.find("\"id\""); at != std::string::npos; at = printed.find("\"id\"", at + 1)) ++count;
  EXPECT_EQ(count, 50u);
  // The second page brings 60 runners, enough for 50, so no third request follows even though the
  // answer links to a next page again.
  ASSERT_EQ(api_.requests().size(), 2u);
  EXPECT_EQ(api_.requests()[1].query("page"), "9");

  // The repository comes from the git remote when nothing names one.
  api_.answer("GET /api/v1/repos/git/remote/actions/runners", 200, R"({"total_count":0,"runners":[]})");
  ASSERT_EQ(tarn({"runner", "repo", "list"}), "");
  EXPECT_EQ(out_.str(), "ID  NAME  STATUS  BUSY\n");
  ASSERT_EQ(tarn({"runner", "repo", "list", "--json-compact"}), "");
  // A zero total and an empty list are both left out of the JSON, which leaves an empty object,
  // whereas the table still prints its header.
  EXPECT_EQ(out_.str(), "{}\n");
}

TEST_F(RunnerTest, ViewTokenAndDelete) {
  login();
  api_.answer("GET /api/v1/repos/o/r/actions/runners/42", 200, R"({"id":42,"name":"box","status":"online"})");
  api_.answer("POST /api/v1/orgs/acme/actions/runners/registration-token", 201, R"({"token":"REG"})");
  api_.answer("DELETE /api/v1/repos/o/r/actions/runners/42", 204, "");
  // The extra word after the id is ignored by view.
  ASSERT_EQ(tarn({"runner", "repo", "view", "-R", "o/r", "42", "more"}), "");
  // The answer has no busy field, and the missing value reads as false.
  EXPECT_EQ(out_.str(), "ID  NAME  STATUS  BUSY\n42  box   online  false\n");
  // JSON whatever the format asks for.
  ASSERT_EQ(tarn({"-o", "table", "runner", "org", "registration-token", "acme"}), "");
  EXPECT_EQ(out_.str(), "{\n  \"token\": \"REG\"\n}\n");
  ASSERT_EQ(tarn({"runner", "repo", "delete", "-R", "o/r", "42", "--yes"}), "");
  EXPECT_EQ(out_.str(), "Deleted runner\n");
  // The same deletion with the short flag, this time in JSON.
  ASSERT_EQ(tarn({"runner", "repo", "delete", "-R", "o/r", "42", "-y", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"status":"ok"})" "\n");
  // Index 1 because the view request came first.
  EXPECT_EQ(api_.requests().at(1).body, "");  // the token request has no body
}

// The other scope of each: a repository's registration token, an organization's runner deleted.
TEST_F(RunnerTest, RepositoryTokenAndOrganizationDelete) {
  login();
  api_.answer("POST /api/v1/repos/o/r/actions/runners/registration-token", 201, R"({"token":"REG"})");
  api_.answer("DELETE /api/v1/orgs/acme/actions/runners/42", 204, "");
  ASSERT_EQ(tarn({"runner", "repo", "registration-token", "-R", "o/r", "--json-compact"}), "");
  // The token stays indented even with --json-compact.
  EXPECT_EQ(out_.str(), "{\n  \"token\": \"REG\"\n}\n");
  ASSERT_EQ(tarn({"runner", "org", "delete", "acme", "42", "--yes"}), "");
  EXPECT_EQ(out_.str(), "Deleted runner\n");
  std::vector<std::string> lines;
  for (const auto& s : api_.requests()) lines.push_back(s.line());
  // Comparing the full list also proves that neither command sent a further request.
  EXPECT_EQ(lines, (std::vector<std::string>{"POST /api/v1/repos/o/r/actions/runners/registration-token",
                                             "DELETE /api/v1/orgs/acme/actions/runners/42"}));
}

}  // namespace
}  // namespace tarn::commands::runner
