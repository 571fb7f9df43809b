/*
 * Drives the org commands against a fake service and checks the printed output, the error text and
 * the exact request targets. The fixture logs in before each test, and run() puts the group name
 * in front of the arguments. Tests register answers by method and path, run a command, then read
 * the recorded requests. Those that need no token or a different base URL overwrite the config
 * first.
 */
#include "internal/commands/org/org.hpp"

#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::org {
namespace {

using Args = std::vector<std::string>;

// Fixture for the group that Command builds. The login in SetUp is what lets most tests reach the
// fake service without writing a config of their own.
class OrgTest : public testfixture::GroupTest<&Command> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    login();
  }
  std::string run(Args args) {
    // Callers leave out the group name, so {"list"} runs as org list.
    args.insert(args.begin(), "org");
    return tarn(std::move(args));
  }
};

TEST_F(OrgTest, ArgumentsAreCheckedBeforeAnyLogin) {
  writeConfig("");  // no token: a client would fail with "missing Tarnhold token"
  struct Case {
    Args args;
    std::string error;
  };
  // The last two cases mark the boundary: their arguments are acceptable, so they get as far as
  // building the client and fail on the missing token instead. An empty string counts as not
  // given.
  const std::vector<Case> cases = {
      {{"repos"}, "exactly one organization is required"},
      {{"repos", "acme", "extra"}, "exactly one organization is required"},
      {{"repos", ""}, "exactly one organization is required"},
      {{"issue-types"}, "exactly one organization is required"},
      {{"is-member", "acme"}, "exactly one organization and username are required"},
      {{"is-member", "acme", ""}, "exactly one organization and username are required"},
      {{"is-member", "acme", "bob", "carol"}, "exactly one organization and username are required"},
      {{"list", "acme"}, "unexpected argument \"acme\"; use -R/--repo to select a repository"},
      {{"memberships", "x y"}, "unexpected argument \"x y\"; use -R/--repo to select a repository"},
      {{"list"}, "missing Tarnhold token"},
      {{"repos", " acme "}, "missing Tarnhold token"},  // not trimmed, but given
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args), c.error) << c.args[0];
  // None of the refused commands may have sent anything, including those that passed the argument
  // check.
  EXPECT_TRUE(api_.requests().empty());
}

// A null entry of an answer gives no row and stays null in the JSON.
TEST_F(OrgTest, ListsAsTablesAndJSON) {
  // The answers hold a null entry and entries with missing fields, to show that the table leaves
  // out the former and prints empty cells for the latter.
  api_.answer("GET /api/v1/user/orgs", 200,
              R"([{"id":1,"login":"acme","full_name":"Acme Inc","description":"Tools","html_url":"https://w/acme"},)"
              R"(null,{"id":2,"login":"beta"}])");
  api_.answer("GET /api/v1/user/memberships/orgs", 200,
              R"([{"organization":{"login":"acme"},"user":{"login":"bob"},"role":"admin","state":"active"},)"
              R"({"role":"member","state":"pending"},null])");
  api_.answer("GET /api/v1/orgs/acme/repos", 200,
              R"([{"name":"tools","visibility":"public","default_branch":"main"}])");
  api_.answer("GET /api/v1/orgs/acme/issue-types", 200,
              R"({"data":[{"id":5,"code":"BUG","name":"Bug","color":"d73a4a"}]})");
  struct Case {
    Args args;
    std::string out, target;
  };
  // Each case pairs the output with the last request's target. Without paging flags the query has
  // page 1 and 30 per page, while issue-types sends no query at all. The direction "up" travels
  // unchanged, so the command does not judge it.
  const std::vector<Case> cases = {
      {{"list"},
       "LOGIN  NAME      DESCRIPTION  URL\n"
       "acme   Acme Inc  Tools        https://w/acme\n"
       "beta                          \n",
       "/api/v1/user/orgs?page=1&per_page=30"},
      {{"list", "--json-compact", "--per-page", "5", "--page", "2"},
       R"([{"id":1,"login":"acme","full_name":"Acme Inc","description":"Tools","html_url":"https://w/acme"},)"
       R"(null,{"id":2,"login":"beta"}])" "\n",
       "/api/v1/user/orgs?page=2&per_page=5"},
      {{"memberships"},
       "ORGANIZATION  USER  ROLE    STATE\n"
       "acme          bob   admin   active\n"
       "                    member  pending\n",
       "/api/v1/user/memberships/orgs?page=1&per_page=30"},
      {{"repos", "acme", "--type", "all", "--sort", "name", "--direction", "up"},
       "NAME   VISIBILITY  DEFAULT BRANCH\ntools  public      main\n",
       "/api/v1/orgs/acme/repos?direction=up&page=1&per_page=30&sort=name&type=all"},
      {{"issue-types", "acme"}, "ID  CODE  NAME  COLOR\n5   BUG   Bug   d73a4a\n", "/api/v1/orgs/acme/issue-types"},
      {{"issue-types", "acme", "--json", "--jq", ".[0].code"}, "BUG\n", "/api/v1/orgs/acme/issue-types"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.args), "") << c.args[0];
    EXPECT_EQ(out_.str(), c.out) << c.args[0];
    // Stops the test before back() is called on an empty list, which would be undefined.
    ASSERT_FALSE(api_.requests().empty());
    EXPECT_EQ(api_.requests().back().method, "GET");
    EXPECT_EQ(api_.requests().back().target, c.target) << c.args[0];
  }
}

TEST_F(OrgTest, OrganizationNamesTravelAsOneSegment) {
  // No answer is registered for this path, so the service replies 404, which a list command
  // reports as an error.
  EXPECT_EQ(run({"repos", "a/b"}), "tarnhold: 404 Not Found: Not Found");
  // The slash must be escaped as %2F; left alone it would split the name into two path segments
  // and address something else.
  EXPECT_EQ(api_.requests().at(0).target, "/api/v1/orgs/a%2Fb/repos?page=1&per_page=30");
  // The same kind of 404 is a success here, because is-member reads it as "not a member".
  EXPECT_EQ(run({"is-member", "a/b", "c d"}), "");
  EXPECT_EQ(api_.requests().at(1).target, "/api/v1/orgs/a%2Fb/members/c%20d");
}

TEST_F(OrgTest, IsMemberAnswersThroughTheSuccessPath) {
  struct Case {
    int status;
    Args flags;
    std::string out;
  };
  // Status 204 means member and 404 means not. With --quiet the plain text disappears, but JSON
  // that was asked for is still printed.
  const std::vector<Case> cases = {
      {204, {}, "true\n"},
      {204, {"--json-compact"}, R"({"member":true})" "\n"},
      {404, {}, "false\n"},
      {404, {"--json"}, "{\n  \"member\": false\n}\n"},
      {404, {"--quiet"}, ""},
      {404, {"--quiet", "--json-compact"}, R"({"member":false})" "\n"},
  };
  for (const auto& c : cases) {
    // Registered again on each pass, so every case gets its own status for the same path.
    api_.answer("GET /api/v1/orgs/acme/members/bob", c.status, "");
    Args args = {"is-member", "acme", "bob"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(run(args), "") << c.status;
    EXPECT_EQ(out_.str(), c.out) << c.status;
  }
  // A server error must not be taken for "not a member": it is returned as an error, and nothing
  // is printed.
  api_.answer("GET /api/v1/orgs/acme/members/bob", 500, R"({"message":"boom"})");
  EXPECT_EQ(run({"is-member", "acme", "bob"}), "tarnhold: 500 Internal Server Error: boom");
  EXPECT_EQ(out_.str(), "");
}

// --limit follows the answer's next page across requests.
TEST_F(OrgTest, LimitFollowsTheNextPages) {
  // Three pages of two logins each, named after the page: page 1 holds o1a and o1b, page 3 holds
  // o3a and o3b.
  for (int page = 1; page <= 3; ++page) {
    const std::string n = std::to_string(page);
    testsupport::Headers next;
    // Only pages 1 and 2 name a successor, so the chain ends at page 3.
    if (page < 3) next.emplace("Link", "<http://x/api/v1/user/orgs?page=" + std::to_string(page + 1) + ">; rel=\"next\"");
    api_.answer("GET /user/orgs#" + n, 200, R"([{"login":"o)" + n + R"(a"},{"login":"o)" + n + R"(b"}])", next);
  }
  // At the server's root, so the targets are the paths the command asks for.
  writeConfig(R"({"logins":[{"name":"w","base_url":")" + api_.url() + R"(","token":"t"}]})");
  // A limit of 5 at two per page takes 2 + 2 + 1 items: the third page is fetched, but only its
  // first entry is kept.
  ASSERT_EQ(run({"list", "--limit", "5", "--per-page", "2", "--json-compact", "--jq", "[.[].login]"}), "");
  EXPECT_EQ(out_.str(), R"(["o1a","o1b","o2a","o2b","o3a"])" "\n");
  Args targets;
  for (const auto& s : api_.requests()) targets.push_back(s.target);
  // The page size is repeated on each request, although the Link header names only the page.
  EXPECT_EQ(targets, (Args{"/user/orgs?page=1&per_page=2", "/user/orgs?page=2&per_page=2", "/user/orgs?page=3&per_page=2"}));
}

}  // namespace
}  // namespace tarn::commands::org
