/*
 * Runs the team commands as a full command line against a fake service, then compares three
 * things: the error text returned, the text left in out_, and the requests the service saw.
 * Answers are registered by method and path before the command that needs them; a path with no
 * answer comes back as 404. SetUp logs in for every test, and the tests of argument errors and
 * previews then write an empty config over that login. An empty string from run() means the
 * command succeeded.
 */
#include "internal/commands/team/team.hpp"

#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::team {
namespace {

using Args = std::vector<std::string>;

class TeamTest : public testfixture::GroupTest<&Command> {
 protected:
  // The base fixture is set up before the login. A test that needs a missing token undoes this
  // step with writeConfig("").
  void SetUp() override {
    GroupTest::SetUp();
    login();
  }
  // Puts the group's name in front, so a case lists just what follows "tarn team". The result is
  // the error text; what the command printed is in out_, which holds the latest run alone, as the
  // whole-string comparisons after repeated runs rely on.
  std::string run(Args args) {
    args.insert(args.begin(), "team");
    return tarn(std::move(args));
  }
};

TEST_F(TeamTest, ArgumentsAreCheckedBeforeAnyLogin) {
  writeConfig("");  // no token: a client would fail with "missing Tarnhold token"
  struct Case {
    Args args;
    std::string error;
  };
  // A blank name such as "  " counts as missing, and --direction is matched exactly, so "ASC" is
  // refused. The last two cases have valid arguments and get as far as the token error, which
  // shows that the argument checks come before it. One of them also passes -R, which does not
  // change the outcome.
  const std::vector<Case> cases = {
      {{"create", "acme"}, "exactly one organization and team name are required"},
      {{"create", "acme", "  "}, "exactly one organization and team name are required"},
      {{"create", "acme", "core", "x"}, "exactly one organization and team name are required"},
      {{"list"}, "exactly one organization is required"},
      {{"list", ""}, "exactly one organization is required"},
      {{"members", "acme"}, "exactly one organization and team are required"},
      {{"repos", "acme", ""}, "exactly one organization and team are required"},
      {{"repos", "acme", "core", "--direction", "up"}, "invalid --direction value \"up\"; expected asc or desc"},
      {{"repos", "acme", "core", "--direction", "ASC"}, "invalid --direction value \"ASC\"; expected asc or desc"},
      {{"repo-permission", "acme", "core"}, "exactly one organization, team, and repository are required"},
      {{"repo-permission", "", "core", "o/r"}, "exactly one organization, team, and repository are required"},
      {{"repo-permission", "acme", "core", "tools"}, "repository must be in owner/repo form"},
      {{"repo-permission", "acme", "core", "o/r", "-R", "x/y"}, "missing Tarnhold token"},
      {{"repos", "acme", "core", "--direction", "desc"}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args), c.error) << c.args[0] << " " << c.args.back();
  // Neither the refused arguments nor the missing token let a request out.
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(TeamTest, CreatePreviewNeedsNoLogin) {
  writeConfig("");
  struct Case {
    Args args;
    std::string out;
  };
  // Names are trimmed before use, and a slash inside the organisation becomes %2F so that it stays
  // one path segment. --maintainer may be repeated and may hold commas: "ann,bob" and "cy" give
  // three entries. An empty --description is left out of the body. --can-create-org-repo has three
  // states: absent when not given, otherwise the true or false that was given. Without a JSON flag
  // the preview is a table that leaves out the body.
  const std::vector<Case> cases = {
      {{"create", " acme ", " core ", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"team create","method":"POST","path":"/orgs/acme/teams","body":{"name":"core"}})" "\n"},
      {{"create", "a/b", "core", "--dry-run", "--can-create-org-repo=false", "--json-compact"},
       R"({"dry_run":true,"command":"team create","method":"POST","path":"/orgs/a%2Fb/teams",)"
       R"("body":{"name":"core","can_create_org_repo":false}})" "\n"},
      {{"create", "acme", "core", "--dry-run", "--description", "", "--maintainer", "ann,bob", "--maintainer", "cy",
        "--repository", "tools", "--permission", "push", "--privacy", "closed", "--notification-setting", "off",
        "--can-create-org-repo", "--json-compact"},
       R"({"dry_run":true,"command":"team create","method":"POST","path":"/orgs/acme/teams","body":{"name":"core","maintainers":["ann","bob","cy"],"repo_names":["tools"],"permission":"push",)"
       R"("privacy":"closed","notification_setting":"off","can_create_org_repo":true}})" "\n"},
      {{"create", "acme", "core", "--dry-run"},
       "DRY RUN  COMMAND      METHOD  PATH\ntrue     team create  POST    /orgs/acme/teams\n"},
  };
  for (const auto& c : cases) {
    // A failed run ends the test here, since its output would not be worth comparing.
    ASSERT_EQ(run(c.args), "") << c.args.back();
    EXPECT_EQ(out_.str(), c.out) << c.args.back();
  }
  // A preview is made without contacting the service.
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(TeamTest, CreateSendsOnePost) {
  // The fields are in another order here than in the JSON expected below, where permission
  // precedes slug. The output is therefore written from the decoded team, not copied from the
  // answer.
  api_.answer("POST /api/v1/orgs/acme/teams", 201,
              R"({"id":12,"name":"core","slug":"core","html_url":"https://w/acme/teams/core","permission":"pull"})");
  // The stray spaces around both names must be gone from the path, or the registered answer would
  // not match, and from the name in the body.
  ASSERT_EQ(run({"create", " acme", "core ", "--privacy", "secret"}), "");
  EXPECT_EQ(out_.str(), "ID  NAME  SLUG  URL\n12  core  core  https://w/acme/teams/core\n");
  // Creating a team takes one request, with no lookup before or after it.
  ASSERT_EQ(api_.requests().size(), 1u);
  EXPECT_EQ(api_.requests()[0].method, "POST");
  EXPECT_EQ(api_.requests()[0].body, R"({"name":"core","privacy":"secret"})");

  ASSERT_EQ(run({"create", "acme", "core", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"id":12,"name":"core","permission":"pull","slug":"core","html_url":"https://w/acme/teams/core"})" "\n");
}

TEST_F(TeamTest, ListsAsTablesAndJSON) {
  // A null entry gives no row and is written back as null.
  api_.answer("GET /api/v1/orgs/acme/teams", 200, R"([null,{"id":3,"name":"core","permission":"admin"},null])");
  api_.answer("GET /api/v1/orgs/acme/teams/core/members", 200, R"([{"login":"ann","name":"Ann","email":"a@x"}])");
  api_.answer("GET /api/v1/orgs/acme/teams/core/repos", 200,
              R"([{"name":"tools","visibility":"private","default_branch":"trunk"}])");
  struct Case {
    Args args;
    std::string out, target;
  };
  // Each target holds the complete query string, with its parameters in alphabetical order. Page 1
  // with 30 entries is asked for when no paging flag is given, while role, sort and direction
  // appear only when set. In the last case --jq picks the fetched count out of the page
  // information; it is 1 because the answer holds one repository.
  const std::vector<Case> cases = {
      {{"list", "acme"}, "ID  NAME  PERMISSION\n3   core  admin\n", "/api/v1/orgs/acme/teams?page=1&per_page=30"},
      {{"list", "acme", "--json-compact"}, R"([null,{"id":3,"name":"core","permission":"admin"},null])" "\n",
       "/api/v1/orgs/acme/teams?page=1&per_page=30"},
      {{"members", "acme", "core", "--role", "maintainer"}, "LOGIN  NAME  EMAIL\nann    Ann   a@x\n",
       "/api/v1/orgs/acme/teams/core/members?page=1&per_page=30&role=maintainer"},
      {{"repos", "acme", "core", "--sort", "name", "--direction", "asc"},
       "NAME   VISIBILITY  DEFAULT BRANCH\ntools  private     trunk\n",
       "/api/v1/orgs/acme/teams/core/repos?direction=asc&page=1&per_page=30&sort=name"},
      {{"repos", "acme", "core", "--page-info", "--json-compact", "--jq", ".page_info.fetched"}, "1\n",
       "/api/v1/orgs/acme/teams/core/repos?page=1&per_page=30"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.args), "") << c.args[0];
    EXPECT_EQ(out_.str(), c.out) << c.args[0];
    // Requests pile up over the loop, so the last one belongs to the case just run.
    EXPECT_EQ(api_.requests().back().target, c.target) << c.args[0];
  }
  // No answer is registered for these names, hence the 404. The point is the target below: slashes
  // in the organisation and in the team are both escaped.
  EXPECT_EQ(run({"members", "a/b", "c/d"}), "tarnhold: 404 Not Found: Not Found");
  EXPECT_EQ(api_.requests().back().target, "/api/v1/orgs/a%2Fb/teams/c%2Fd/members?page=1&per_page=30");
}

TEST_F(TeamTest, RepoPermissionPutsThePermission) {
  // A 204 with an empty body must count as success, as there is nothing to decode.
  api_.answer("PUT /api/v1/orgs/acme/teams/core/repos/octo/tools", 204, "");
  ASSERT_EQ(run({"repo-permission", "acme", "core", "octo/tools", "--permission", "push"}), "");
  EXPECT_EQ(out_.str(), "Updated team repository permission\n");
  ASSERT_EQ(api_.requests().size(), 1u);
  EXPECT_EQ(api_.requests()[0].method, "PUT");
  EXPECT_EQ(api_.requests()[0].body, R"({"permission":"push"})");

  // The repository comes from the third argument, so -R other/repo changes neither the path nor
  // the printed name. Without --permission the body is an empty object rather than a missing one.
  ASSERT_EQ(run({"repo-permission", "acme", "core", "octo/tools", "--json-compact", "-R", "other/repo"}), "");
  EXPECT_EQ(out_.str(), R"({"repo":"octo/tools"})" "\n");
  // Index 1 is this second request; the first is still in the list.
  EXPECT_EQ(api_.requests()[1].body, "{}");
}

}  // namespace
}  // namespace tarn::commands::team
