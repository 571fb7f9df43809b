// The two org-or-repo groups side by side: the same steps, each with its own words.
#include "internal/commands/common/org_or_repo.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/commands/secret/secret.hpp"
#include "internal/commands/variable/variable.hpp"
#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::common {
namespace {

using ::testing::HasSubstr;

// Both groups are registered in one fixture, so a single table of cases can put a secret command
// next to its variable counterpart.
class OrgOrRepoTest : public testfixture::GroupTest<&secret::Command, &variable::Command> {};

// Several rows break more than one rule at once, and the expected error tells which check speaks
// first. For example, "secret delete --org acme" lacks both the name and --yes and must complain
// about the name. A change in the order of the steps in OrgOrRepo shows up here.
TEST_F(OrgOrRepoTest, ErrorsInTheOrderTheUserMeetsThem) {
  struct Case {
    std::vector<std::string> args;
    // False runs the row without a token. The preview rows use it to prove that --dry-run needs
    // none, the "missing Tarnhold token" rows to provoke that error.
    bool withLogin;
    std::string error;
  };
  const Case cases[] = {
      // Previews need no login; the organisation refusal comes first.
      {{"secret", "set", "TOKEN", "--encrypted-value", "x", "--dry-run", "--org", "acme"}, false,
       "unsupported dry-run for secret set"},
      {{"variable", "set", "ENV", "--value", "x", "--dry-run", "--org", "acme"}, false,
       "unsupported dry-run for variable set"},
      {{"secret", "set", "-R", "o/r", "--dry-run"}, false, "secret name is required"},
      {{"variable", "set", "-R", "o/r", "--dry-run"}, false, "variable name is required"},
      {{"secret", "set", "-R", "o/r", "TOKEN", "--dry-run"}, false, "--encrypted-value is required"},
      {{"variable", "set", "-R", "o/r", "ENV", "--dry-run"}, false, "--value is required"},
      {{"secret", "set", "-R", "o", "TOKEN", "--encrypted-value", "x", "--dry-run"}, false,
       "repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git repository"},
      // Outside a preview the client comes first, before the repository and the name.
      {{"secret", "view", "-R", "o/r"}, false, "missing Tarnhold token"},
      {{"variable", "get", "-R", "o/r"}, false, "missing Tarnhold token"},
      {{"variable", "delete", "-R", "o"}, false, "missing Tarnhold token"},
      {{"secret", "list", "-R", "o"}, true,
       "repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git repository"},
      {{"secret", "view", "-R", "o/r"}, true, "secret name is required"},
      {{"variable", "get", "-R", "o/r"}, true, "variable name is required"},
      {{"secret", "set", "-R", "o/r", "TOKEN"}, true, "--encrypted-value is required"},
      {{"variable", "set", "-R", "o/r", "ENV"}, true, "--value is required"},
      {{"secret", "set", "-R", "o/r"}, true, "secret name is required"},
      {{"secret", "list", "-R", "o/r", "extra"}, true,
       "unexpected argument \"extra\"; use -R/--repo to select a repository"},
      {{"variable", "list", "-R", "o/r", "extra"}, true,
       "unexpected argument \"extra\"; use -R/--repo to select a repository"},
      {{"secret", "delete", "-R", "o/r", "TOKEN"}, true, "secret deletion requires --yes"},
      {{"variable", "delete", "-R", "o/r", "ENV"}, true, "variable deletion requires --yes"},
      {{"secret", "delete", "--org", "acme"}, true, "secret name is required"},
      {{"variable", "delete", "--org", "acme", "--yes"}, true, "variable name is required"},
  };
  // The rows share one fixture, so the login state is set anew before each of them; otherwise a
  // row would inherit the state of the one before it.
  for (const auto& c : cases) {
    if (c.withLogin) {
      login();
    } else {
      // An empty object overwrites whatever configuration an earlier login left.
      writeConfig("{}");
    }
    // The label is built from the first two arguments, so each row needs at least a group and an
    // action.
    EXPECT_THAT(tarn(c.args), HasSubstr(c.error)) << c.args[0] << " " << c.args[1];
  }
  // Checked once after the loop, this covers all the rows: each error must come before anything is
  // sent to the service.
  EXPECT_TRUE(api_.requests().empty());
}

// Runs successful commands in both scopes and compares the exact output and the exact request
// target, so that a wrong scope, a wrong escape or an extra request fails.
TEST_F(OrgOrRepoTest, TheScopeAndWhatEachCommandPrints) {
  login();
  api_.answer("GET /api/v1/orgs/acme/actions/secrets", 200, R"({"secrets":[{"name":"S"}]})");
  // The answer is keyed by the path with two plain blanks, while the target recorded for the same
  // request holds them as %20%20. The keys also leave out the query, which the list targets below
  // do carry.
  api_.answer("GET /api/v1/orgs/  /actions/secrets/N", 200, R"({"name":"N"})");
  api_.answer("GET /api/v1/repos/o/r/actions/secrets/N", 200, R"({"name":"N"})");
  // Both deletions of S below, with --yes and with -y, are answered by this one entry.
  api_.answer("DELETE /api/v1/orgs/acme/actions/secrets/S", 204, "");
  api_.answer("GET /api/v1/orgs/acme/actions/variables", 200,
              R"({"total_count":1,"variables":[{"name":"ENV","value":"prod"}]})");
  api_.answer("GET /api/v1/repos/o/r/actions/variables/ENV", 200, R"({"name":"ENV","value":"dev"})");
  api_.answer("DELETE /api/v1/orgs/acme/actions/variables/ENV", 204, "");
  struct Case {
    std::vector<std::string> args;
    // The whole output, including the blanks that pad the last column: S has no creation date, so
    // its row is filled up to the width of "NAME" and the gap after it.
    std::string out;
    std::string target;  // of the one request sent
  };
  // The list rows give no page flags, yet their targets name page 1 and 30 per page: these
  // defaults are part of what is tested.
  const Case cases[] = {
      // An organisation list ignores positional arguments.
      {{"secret", "list", "--org", "acme", "stray"}, "NAME  CREATED\nS     \n", "/api/v1/orgs/acme/actions/secrets?page=1&per_page=30"},
      {{"variable", "list", "--org", "acme", "ignored"}, "NAME  VALUE\nENV   prod\n",
       "/api/v1/orgs/acme/actions/variables?page=1&per_page=30"},
      // Blanks are an organisation; the empty text is the repository scope.
      {{"secret", "view", "--org", "  ", "N"}, "NAME  CREATED\nN     \n", "/api/v1/orgs/%20%20/actions/secrets/N"},
      {{"secret", "view", "--org=", "-R", "o/r", "N", "--json-compact"}, "{\"name\":\"N\"}\n",
       "/api/v1/repos/o/r/actions/secrets/N"},
      {{"variable", "get", "-R", "o/r", "ENV"}, "NAME  VALUE\nENV   dev\n", "/api/v1/repos/o/r/actions/variables/ENV"},
      {{"secret", "delete", "--org", "acme", "S", "--yes"}, "Deleted secret S\n",
       "/api/v1/orgs/acme/actions/secrets/S"},
      {{"secret", "delete", "--org", "acme", "S", "-y", "--json-compact"}, "{\"status\":\"ok\"}\n",
       "/api/v1/orgs/acme/actions/secrets/S"},
      {{"variable", "delete", "--org", "acme", "ENV", "--yes"}, "Deleted variable ENV\n",
       "/api/v1/orgs/acme/actions/variables/ENV"},
  };
  for (const auto& c : cases) {
    // Requests pile up over the rows, so each row is measured by the difference from this count.
    const size_t before = api_.requests().size();
    // The run returns the error text, empty on success. A failure ends the test here, since the
    // output and the last request would say nothing about this row.
    ASSERT_EQ(tarn(c.args), "") << c.args[0] << " " << c.args[1];
    EXPECT_EQ(out_.str(), c.out) << c.args[0] << " " << c.args[1];
    // Exactly one more request: a list that went on to a second page would fail here. It also
    // ensures that back() below has an element to return.
    ASSERT_EQ(api_.requests().size(), before + 1);
    EXPECT_EQ(api_.requests().back().target, c.target);
  }
}

}  // namespace
}  // namespace tarn::commands::common
