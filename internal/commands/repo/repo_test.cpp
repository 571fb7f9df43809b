/*
 * Drives the `repo` group through full command lines and checks the request sent, the text printed
 * and the error returned. A test first sets the scene with reply or noLogin; run then executes one
 * line and returns "" or the error text, and only, seen and out read what happened. The failure
 * tables run without a login, so a line that passes its own checks ends in the missing token
 * error, which shows where the client is made. The last test starts the built program to check
 * exit status and standard error.
 */
#include "internal/commands/repo/repo.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/repo/repo_test_fixture.hpp"
#include "testsupport/program.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::commands::repo {
namespace {

using testing::Args;
using testing::Canned;

// Has no visibility field, so the "private" shown in the expected tables is derived from the
// private flag.
constexpr const char* tools = R"({"name":"tools","owner":{"login":"acme"},"private":true,"default_branch":"main"})";

class RepoCoreTest : public testing::RepoTest {};

TEST_F(RepoCoreTest, TreeHoldsTheChildrenInOrder) {
  // The tree is built and inspected but not run, so a null factory is enough.
  auto group = CommandWithFactory(nullptr);
  std::vector<std::string> names;
  for (const auto& c : group->commands) names.emplace_back(c.name());
  EXPECT_EQ(names, (std::vector<std::string>{"list", "clone", "create", "view", "edit", "delete", "migrate",
                                             "migration-status", "branches", "commits", "contents",
                                             "collaborators", "fork", "languages", "refs", "git-commit", "tree"}));
  EXPECT_EQ(group->usage, "Work with repositories");
  // The group has no action of its own; the work is done by its children.
  EXPECT_FALSE(group->action);
}

TEST_F(RepoCoreTest, ListSendsTheFiltersOfAUserListing) {
  reply("GET /user/repos", std::string("[") + tools + "]");
  reply("GET /users/bob/repos", "[]");
  struct Case {
    Args args;
    std::string target;
  };
  // The query is expected in name order, whatever the order of the flags, with page 1 and 30 per
  // page as defaults. A blank username means the login's own listing. The last case shows a padded
  // name being trimmed and an empty --type being accepted and then left out.
  const std::vector<Case> cases = {
      {{"list"}, "/user/repos?page=1&per_page=30"},
      {{"ls", "  "}, "/user/repos?page=1&per_page=30"},
      {{"list", "--page", "2", "--per-page", "5"}, "/user/repos?page=2&per_page=5"},
      {{"list", "bob", "--type", "owner", "--sort", "full_name", "--direction", "asc"},
       "/users/bob/repos?direction=asc&page=1&per_page=30&sort=full_name&type=owner"},
      {{"list", " bob ", "--type="}, "/users/bob/repos?page=1&per_page=30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ASSERT_EQ(run(c.args), "");
    // Also fails the test unless exactly one request was recorded, so a listing that fits on one
    // page must not ask for a second.
    auto s = only();
    EXPECT_EQ(s.method, "GET");
    EXPECT_EQ(s.target, c.target);
  }
}

TEST_F(RepoCoreTest, ListPrintsRepositoryRows) {
  reply("GET /user/repos", std::string("[") + tools +
                               R"(,{"name":"web","visibility":"internal","private":true},{"name":"pub"}])");
  ASSERT_EQ(run({"list"}), "");
  // The rows cover three ways to fill VISIBILITY: tools has none and is private, web's own
  // "internal" wins over its private flag, and pub has neither and reads public. A missing owner
  // or default branch leaves its cell blank.
  EXPECT_EQ(out(),
            "NAME   OWNER  VISIBILITY  DEFAULT BRANCH\n"
            "tools  acme   private     main\n"
            "web           internal    \n"
            "pub           public      \n");
  // String results of --jq are printed bare, one per line, without JSON quotes.
  ASSERT_EQ(run({"list", "--jq", ".[].name", "--json"}), "");
  EXPECT_EQ(out(), "tools\nweb\npub\n");
  // An empty visibility stays out of the JSON form.
  reply("GET /user/repos", std::string("[") + tools + R"(,{"name":"web","visibility":"","private":true}])");
  ASSERT_EQ(run({"list", "--json-compact"}), "");
  EXPECT_EQ(out(), std::string("[") + tools + R"(,{"name":"web","private":true}])" "\n");
}

TEST_F(RepoCoreTest, ListFollowsPagesUpToTheLimit) {
  // The Link header names page 3 as the last, yet no reply is set up for it: two pages of two rows
  // already exceed the limit of 3, so d is cut and the walk stops.
  reply("GET /user/repos#1", Canned{200, R"([{"name":"a"},{"name":"b"}])", {{"Link", link("/user/repos", 2, 3)}}});
  reply("GET /user/repos#2", Canned{200, R"([{"name":"c"},{"name":"d"}])", {{"Link", link("/user/repos", 3, 3)}}});
  ASSERT_EQ(run({"list", "--per-page", "2", "--limit", "3", "--json", "--jq", "[.[].name]|join(\",\")"}), "");
  EXPECT_EQ(out(), "a,b,c\n");
  auto all = seen();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].target, "/user/repos?page=1&per_page=2");
  // The page size stays 2 although one more row would do; a smaller size would shift where page 2
  // begins.
  EXPECT_EQ(all[1].target, "/user/repos?page=2&per_page=2");
}

TEST_F(RepoCoreTest, ListRefusesFlagsBeforeAnyClient) {
  noLogin();
  struct Case {
    Args args;
    std::string error;
  };
  const std::string authOnly =
      " is unsupported for authenticated repository listing in API v1.11; omit it or specify a username for "
      "supported --type/--sort/--direction filters";
  // Each line breaks at a different check, in order: argument count, unsupported flags, allowed
  // values, login. The first has both too many arguments and a bad flag, and the count wins.
  // `--before=` counts as given, and " all" is refused because values are not trimmed.
  const std::vector<Case> cases = {
      {{"list", "a", "b", "--since", "x"}, "expected at most one username"},
      {{"list", "--sort", "created"}, "--sort" + authOnly},
      {{"list", "--sort", "created", "--visibility", "all"}, "--visibility" + authOnly},
      {{"list", "--before="}, "--before" + authOnly},
      {{"list", "bob", "--since", "2024", "--direction", "DESC"},
       "--visibility, --affiliation, --since, and --before are unsupported in API v1.11"},
      {{"list", "bob", "--direction", "DESC"}, R"(invalid --direction value "DESC"; expected one of asc, desc)"},
      {{"list", "bob", "--type", " all"}, R"(invalid --type value " all"; expected one of all, owner, member)"},
      {{"list", "bob", "--sort", "name"},
       R"(invalid --sort value "name"; expected one of created, updated, pushed, full_name)"},
      {{"list", "bob"}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), c.error);
    // Checked inside the loop because the next run clears the recorded requests.
    EXPECT_TRUE(seen().empty());
  }
}

TEST_F(RepoCoreTest, CreateSendsOnlyTheGivenFields) {
  reply("POST /user/repos", tools);
  // The route is matched as sent, so the space in the organization name has to be written in its
  // escaped form.
  reply("POST /orgs/my%20team/repos", tools);
  struct Case {
    Args args;
    std::string target;
    std::string body;
  };
  // The body holds the name and whatever flags were given, with an explicit false kept. A second
  // argument is ignored, and the organization name is trimmed before it goes into the path.
  const std::vector<Case> cases = {
      {{"create", "tools"}, "/user/repos", R"({"name":"tools"})"},
      {{"create", "tools", "extra", "--description", "d", "--private=false", "--auto-init"}, "/user/repos",
       R"({"name":"tools","description":"d","private":false,"auto_init":true})"},
      {{"create", "tools", "--org", " my team ", "--private"}, "/orgs/my%20team/repos",
       R"({"name":"tools","private":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ASSERT_EQ(run(c.args), "");
    auto s = only();
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.target, c.target);
    EXPECT_EQ(s.body, c.body);
    // The table shows the service's answer, not the request, so it reads private even where the
    // command sent false.
    EXPECT_EQ(out(), "NAME   OWNER  VISIBILITY  DEFAULT BRANCH\ntools  acme   private     main\n");
  }
}

TEST_F(RepoCoreTest, CreatePreviewNeedsNoLoginAndSendsNothing) {
  noLogin();
  ASSERT_EQ(run({"create", "tools", "--dry-run"}), "");
  EXPECT_EQ(out(), "DRY RUN  COMMAND      METHOD  PATH\ntrue     repo create  POST    /user/repos\n");
  // The preview body follows the same rule as a real request: the given false appears, and
  // private, which was not given, does not.
  ASSERT_EQ(run({"create", "tools", "--dry-run", "--org", "my team", "--auto-init=false", "--json-compact"}), "");
  EXPECT_EQ(out(), R"({"dry_run":true,"command":"repo create","method":"POST","path":"/orgs/my%20team/repos",)"
                   R"("body":{"name":"tools","auto_init":false}})"
                   "\n");
  EXPECT_TRUE(seen().empty());

  struct Case {
    Args args;
    std::string error;
  };
  // The name is checked before --org, and a blank --org before the path is built. ".." is refused
  // while the preview path is escaped. The last line has no --dry-run and so reaches the login
  // check.
  const std::vector<Case> cases = {
      {{"create", "--dry-run"}, "repository name is required"},
      {{"create", "", "--org", "acme"}, "repository name is required"},
      {{"create", "tools", "--org", "  ", "--dry-run"}, "--org cannot be blank"},
      {{"create", "tools", "--org", "..", "--dry-run"}, R"(tarnhold: path segment must not be "." or "..")"},
      {{"create", "tools"}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), c.error);
  }
  EXPECT_TRUE(seen().empty());
}

TEST_F(RepoCoreTest, ViewEditAndDeleteResolveTheRepositoryFirst) {
  reply("GET /repos/acme/tools", tools);
  reply("PATCH /repos/acme/tools", tools);
  reply("DELETE /repos/acme/tools", Canned{204, "", {}});
  const std::string path = "/repos/acme/tools";
  // An argument and -R may both be given if they agree: -R tools matches acme/tools. An edit
  // without flags still sends a PATCH with an empty object, and an empty description is sent
  // rather than dropped.
  checkWire({
      {{"view", "acme/tools"}, "GET", path, ""},
      {{"view", "acme/tools", "ignored"}, "GET", path, ""},
      {{"view", "acme/tools", "-R", "tools"}, "GET", path, ""},
      {{"edit", "acme/tools"}, "PATCH", path, "{}"},
      {{"edit", "-R", "acme/tools", "--description=", "--private=false"}, "PATCH", path,
       R"({"description":"","private":false})"},
      {{"edit", "-R", "acme/tools", "--name", "t2", "--archived", "--default-branch", "dev"}, "PATCH", path,
       R"({"name":"t2","archived":true,"default_branch":"dev"})"},
      {{"delete", "acme/tools", "-y"}, "DELETE", path, ""},
  });
  // Reads the output of the last case above, the delete, since checkWire does not check output
  // itself.
  EXPECT_EQ(out(), "Deleted repository acme/tools\n");
  ASSERT_EQ(run({"delete", "-R", "acme/tools", "--yes", "--json-compact"}), "");
  EXPECT_EQ(out(), "{\"deleted\":\"acme/tools\"}\n");
  ASSERT_EQ(run({"delete", "-R", "acme/tools", "--yes", "--quiet"}), "");
  EXPECT_EQ(out(), "");
}

TEST_F(RepoCoreTest, FailuresComeInTheirOrder) {
  noLogin();
  struct Case {
    Args args;
    std::string error;
  };
  // With neither argument nor -R the command falls back to the working copy detector, which the
  // fixture replaces with one that fails. That makes the first error predictable wherever the
  // tests run.
  const std::vector<Case> cases = {
      {{"view"}, "no git working copy in tests"},
      {{"view", "acme/tools", "-R", "acme/web"}, R"(repository "acme/tools" conflicts with repo "acme/web")"},
      {{"view", "acme/tools"}, "missing Tarnhold token"},
      {{"edit", "acme"}, "repository must be in owner/repo form"},
      {{"edit", "acme/tools", "--name", "x"}, "missing Tarnhold token"},
      // The confirmation comes after the repository and before any client.
      {{"delete"}, "no git working copy in tests"},
      {{"delete", "acme/tools"}, "repository deletion requires --yes"},
      {{"delete", "acme/tools", "--yes"}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), c.error);
  }
  EXPECT_TRUE(seen().empty());
}

TEST_F(RepoCoreTest, ServiceErrorsComeBackAsTheLibraryError) {
  // No reply is set up for this path, so the fake service answers 404 and its error text must come
  // through unchanged.
  ASSERT_EQ(run({"view", "acme/missing"}), "tarnhold: 404 Not Found: Not Found");
  EXPECT_EQ(only().target, "/repos/acme/missing");
}

// The built program: the refusal is reported on standard error with the confirmation hint.
TEST_F(RepoCoreTest, BinaryDeleteWithoutYesExitsOne) {
  // The refusal comes before any client is made, so the child process needs no fake service to
  // talk to.
  const auto ran = testsupport::runTarn({"repo", "delete", "-R", "o/r", "--json-errors"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err,
            "{\n  \"error\": \"repository deletion requires --yes\",\n  \"kind\": \"validation\",\n"
            "  \"command\": \"repo delete\",\n  \"hint\": \"Pass --yes to confirm this destructive operation.\"\n}\n");
}

}  // namespace
}  // namespace tarn::commands::repo
