/*
 * Runs the project commands against a fake service and checks which error wins, what a preview
 * prints, what goes over the wire and how results are shown. SetUp turns repository detection off
 * and stores a login; the tests of checks and previews then overwrite the config with {} to show
 * that no login is needed that far. tarn returns the error text, empty on success, while out_
 * holds the printed output and api_ the requests received. Answers must be registered before the
 * command that needs them.
 */
#include "internal/commands/project/project.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::project {
namespace {

using ::testing::HasSubstr;

class ProjectTest : public testfixture::GroupTest<&Command> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    // With this, detection fails with "not a git working copy", so a case that should get past the
    // repository has to pass -R.
    noRepository();
    login();
  }
};

// The framework's flag checks, then the count of IDs (before the repository), the
// repository, the IDs, the field rules and --yes; nothing is sent and no client is built.
TEST_F(ProjectTest, ChecksInTheirOrder) {
  writeConfig("{}");  // no login: a check that came after the client would say so
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Several rows below share these two messages.
  const std::string pair = "--task-action=true and --move-status-id must be supplied together";
  const std::string different = "--move-status-id must identify a different column with a positive ID";
  // Many rows break more than one rule, and the error expected is that of the earlier check.
  // "column delete x 0" has two bad IDs and must name the project's. Rows with a wrong count carry
  // no -R, so a repository error there would mean the order had changed. The "--" makes -3 arrive
  // as an argument and not as a flag. The edit with --dry-run shows that a preview still obeys the
  // field rule, and the column deletions with a bad move lack --yes, so the move rules must come
  // first.
  const Case cases[] = {
      {{"project", "view"}, "expected <project-id>"},
      {{"project", "view", "1", "2"}, "expected <project-id>"},
      {{"project", "column", "edit", "5"}, "expected <project-id> <column-id>"},
      {{"project", "list", "x"}, "unexpected argument \"x\"; use -R/--repo to select a repository"},
      {{"project", "create", "--title", "t", "x"}, "unexpected argument \"x\"; use -R/--repo to select a repository"},
      {{"project", "view", "1"}, "not a git working copy"},
      {{"project", "view", "-R", "o/r", "0"}, "project ID must be a positive integer"},
      {{"project", "view", "-R", "o/r", "--", "-3"}, "project ID must be a positive integer"},
      {{"project", "view", "-R", "o/r", "abc"}, "project ID must be a positive integer"},
      {{"project", "view", "-R", "o/r", "1.5"}, "project ID must be a positive integer"},
      {{"project", "view", "-R", "o/r", " 1"}, "project ID must be a positive integer"},
      {{"project", "column", "delete", "-R", "o/r", "x", "0"}, "project ID must be a positive integer"},
      {{"project", "column", "delete", "-R", "o/r", "5", "0"}, "column ID must be a positive integer"},
      {{"project", "edit", "-R", "o/r", "5", "--dry-run"}, "at least one project field is required"},
      {{"project", "column", "edit", "-R", "o/r", "5", "7"}, "at least one column field is required"},
      {{"project", "column", "delete", "-R", "o/r", "5", "7", "--task-action", "--move-status-id", "7"}, different},
      {{"project", "column", "delete", "-R", "o/r", "5", "7", "--task-action", "--move-status-id", "0"}, different},
      {{"project", "column", "delete", "-R", "o/r", "5", "7", "--move-status-id", "8"}, pair},
      {{"project", "column", "delete", "-R", "o/r", "5", "7", "--task-action"}, pair},
      {{"project", "column", "delete", "-R", "o/r", "5", "7", "--task-action=false", "--move-status-id", "8"}, pair},
      {{"project", "delete", "-R", "o/r", "5"}, "--yes is required to delete a project"},
      {{"project", "column", "delete", "-R", "o/r", "5", "7"}, "--yes is required to delete a column"},
  };
  for (const auto& c : cases) EXPECT_EQ(tarn(c.args), c.error) << testing::PrintToString(c.args);
  // A higher number would mean that a row with a wrong count had reached repository detection.
  EXPECT_EQ(gitLookups_, 1);  // only the view without -R and with the right count
  EXPECT_TRUE(api_.requests().empty());
}

// Refused by the framework before any action runs.
TEST_F(ProjectTest, FlagValidators) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Giving --state or --title an empty value is an error, unlike leaving the flag out. "all"
  // passes for list but not for edit, whose choices are fewer. The last two rows omit the required
  // title, and only its name is looked for in the message.
  const Case cases[] = {
      {{"project", "list", "-R", "o/r", "--state", "Open"}, "--state must be one of open, closed, all"},
      {{"project", "list", "-R", "o/r", "--state", ""}, "--state must be one of open, closed, all"},
      {{"project", "list", "-R", "o/r", "--sort", "name"},
       "--sort must be one of newest, oldest, recentupdate, leastupdate, alphabetically, reversealphabetically"},
      {{"project", "edit", "-R", "o/r", "5", "--state", "all"}, "--state must be one of open, closed"},
      {{"project", "create", "-R", "o/r", "--title", "  "}, "--title must contain a non-whitespace character"},
      {{"project", "column", "edit", "-R", "o/r", "5", "7", "--title", ""},
       "--title must contain a non-whitespace character"},
      {{"project", "create", "-R", "o/r"}, "title"},
      {{"project", "column", "create", "-R", "o/r", "5"}, "title"},
  };
  // Matched as a substring, so any wording the framework puts around the message is not fixed
  // here.
  for (const auto& c : cases) EXPECT_THAT(tarn(c.args), HasSubstr(c.error)) << testing::PrintToString(c.args);
  EXPECT_TRUE(api_.requests().empty());
}

// The config has no login and no deletion passes --yes, yet each row must succeed without sending
// a request.
TEST_F(ProjectTest, PreviewsNeedNoLoginNorYes) {
  writeConfig("{}");
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  // Each compact JSON row ends with this object.
  const std::string repo = R"("repo":{"owner":"owner","name":"repo","full_name":"owner/repo"})";
  // Zero values that were typed must show up: --private=false and --sorting 0 are in their bodies.
  // The title " Board " keeps its spaces. In the column deletion move_status_id is printed before
  // task_action although the flags come the other way round, and the deletion without options has
  // neither query nor body.
  const Case cases[] = {
      {{"project", "delete", "-R", "owner/repo", "5", "--dry-run"},
       "DRY RUN  COMMAND         METHOD  PATH\n"
       "true     project delete  DELETE  /repos/owner/repo/projects/5\n"},
      {{"project", "create", "-R", "owner/repo", "--title", " Board ", "--template-type", "1", "--dry-run",
        "--json-compact"},
       R"({"dry_run":true,"command":"project create","method":"POST","path":"/repos/owner/repo/projects",)"
       R"("body":{"title":" Board ","template_type":1},)" + repo + "}\n"},
      {{"project", "edit", "-R", "owner/repo", "5", "--private=false", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"project edit","method":"PATCH","path":"/repos/owner/repo/projects/5",)"
       R"("body":{"private":false},)" + repo + "}\n"},
      {{"project", "column", "create", "-R", "owner/repo", "5", "--title", "Todo", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"project column create","method":"POST",)"
       R"("path":"/repos/owner/repo/projects/5/columns","body":{"title":"Todo"},)" + repo + "}\n"},
      {{"project", "column", "edit", "-R", "owner/repo", "5", "7", "--sorting", "0", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"project column edit","method":"PATCH",)"
       R"("path":"/repos/owner/repo/projects/5/columns/7","body":{"sorting":0},)" + repo + "}\n"},
      {{"project", "column", "delete", "-R", "owner/repo", "5", "7", "--task-action", "--move-status-id", "8",
        "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"project column delete","method":"DELETE",)"
       R"("path":"/repos/owner/repo/projects/5/columns/7","query":{"move_status_id":"8","task_action":"true"},)" +
           repo + "}\n"},
      {{"project", "column", "delete", "-R", "owner/repo", "5", "7", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"project column delete","method":"DELETE",)"
       R"("path":"/repos/owner/repo/projects/5/columns/7",)" + repo + "}\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(tarn(c.args), "") << testing::PrintToString(c.args);
    // Compares everything in out_, so it must hold the output of this run alone.
    EXPECT_EQ(out_.str(), c.printed);
  }
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(ProjectTest, RequestsOnTheWire) {
  // Creates and edits are answered with these bodies whatever was sent; this test looks at the
  // requests and not at what is printed.
  const std::string project = R"({"id":5,"title":"Board","description":"","state":"open","private":false})";
  const std::string column = R"({"id":7,"title":"Todo","color":"","sorting":0,"default":false})";
  // Real requests carry the /api/v1 prefix, which the paths in a preview leave out.
  api_.answer("POST /api/v1/repos/o/r/projects", 201, project);
  api_.answer("PATCH /api/v1/repos/o/r/projects/5", 200, project);
  api_.answer("DELETE /api/v1/repos/o/r/projects/5", 204, "");
  api_.answer("POST /api/v1/repos/o/r/projects/5/columns", 201, column);
  api_.answer("PATCH /api/v1/repos/o/r/projects/5/columns/7", 200, column);
  api_.answer("DELETE /api/v1/repos/o/r/projects/5/columns/7", 204, "");
  struct Case {
    std::vector<std::string> args;
    std::string request;  // method, target and body
  };
  // Deletions have an empty body, so their expected text ends in the space that comes before it.
  // Body keys follow the option struct and not the command line: --default=false --title Doing
  // puts the title first. "+5" is parsed as a number, so the path has a plain 5.
  // --task-action=false is sent as task_action=false, while leaving the flag out sends no query.
  const Case cases[] = {
      {{"project", "create", "--title", "Board", "--private=false"},
       R"(POST /api/v1/repos/o/r/projects {"title":"Board","private":false})"},
      {{"project", "create", "--title", "Board", "--description", "", "--template-type", "0"},
       R"(POST /api/v1/repos/o/r/projects {"title":"Board","description":"","template_type":0})"},
      {{"project", "edit", "+5", "--state", "closed"}, R"(PATCH /api/v1/repos/o/r/projects/5 {"state":"closed"})"},
      {{"project", "delete", "5", "-y"}, "DELETE /api/v1/repos/o/r/projects/5 "},
      {{"project", "column", "create", "5", "--title", "Todo", "--color", "#fff"},
       R"(POST /api/v1/repos/o/r/projects/5/columns {"title":"Todo","color":"#fff"})"},
      {{"project", "column", "edit", "5", "7", "--default=false", "--title", "Doing"},
       R"(PATCH /api/v1/repos/o/r/projects/5/columns/7 {"title":"Doing","default":false})"},
      {{"project", "column", "delete", "5", "7", "--task-action", "--move-status-id", "8", "--yes"},
       "DELETE /api/v1/repos/o/r/projects/5/columns/7?move_status_id=8&task_action=true "},
      {{"project", "column", "delete", "5", "7", "--task-action=false", "--yes"},
       "DELETE /api/v1/repos/o/r/projects/5/columns/7?task_action=false "},
      {{"project", "column", "delete", "5", "7", "--yes"}, "DELETE /api/v1/repos/o/r/projects/5/columns/7 "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // Detection is off, so each row gets its repository here.
    args.insert(args.end(), {"-R", "o/r"});
    ASSERT_EQ(tarn(args), "") << c.request;
    // The newest request belongs to the command just run, which the count after the loop backs up.
    const auto seen = api_.requests().back();
    EXPECT_EQ(seen.method + " " + seen.target + " " + seen.body, c.request);
  }
  // One request for each command: a lookup before an edit or a deletion, for example, would break
  // this.
  EXPECT_EQ(api_.requests().size(), std::size(cases));
}

TEST_F(ProjectTest, Output) {
  // The second column has no color and no default, which the table must show as an empty cell and
  // false.
  api_.answer("GET /api/v1/repos/o/r/projects/5", 200,
              R"({"id":5,"title":"Board","description":"Plan","state":"open","private":true,"columns":[)"
              R"({"id":1,"title":"Todo","color":"#fff","sorting":1,"default":true},{"id":2,"title":"Done","sorting":2}]})");
  api_.answer("GET /api/v1/repos/o/r/projects/6", 200,
              R"({"id":6,"title":"Empty","state":"closed","private":false,"columns":[]})");
  // Registered without a query string, yet it also answers the list calls below, which all carry
  // one.
  api_.answer("GET /api/v1/repos/o/r/projects", 200, R"([{"id":6,"title":"Empty","state":"closed"}])");
  api_.answer("GET /api/v1/repos/e/mpty/projects", 200, "[]");
  api_.answer("DELETE /api/v1/repos/o/r/projects/5", 204, "");
  api_.answer("DELETE /api/v1/repos/o/r/projects/5/columns/7", 204, "");

  ASSERT_EQ(tarn({"project", "view", "-R", "o/r", "5"}), "");
  EXPECT_EQ(out_.str(),
            "ID  TITLE  STATE  PRIVATE  DESCRIPTION\n"
            "5   Board  open   true     Plan\n"
            "\n"
            "COLUMN ID  TITLE  COLOR  SORTING  DEFAULT\n"
            "1          Todo   #fff   1        true\n"
            "2          Done          2        false\n");
  ASSERT_EQ(tarn({"project", "view", "-R", "o/r", "6"}), "");
  // The empty description leaves the row ending in padding: PRIVATE is 7 wide plus a gap of 2, so
  // "false" is followed by 4 spaces. The empty columns array adds no second table.
  EXPECT_EQ(out_.str(),
            "ID  TITLE  STATE   PRIVATE  DESCRIPTION\n"
            "6   Empty  closed  false    \n");
  ASSERT_EQ(tarn({"project", "view", "-R", "o/r", "6", "--json-compact"}), "");
  // JSON keeps what the table hides: columns stays as [], and the description missing from the
  // answer is written as "".
  EXPECT_EQ(out_.str(), R"({"id":6,"title":"Empty","description":"","state":"closed","private":false,"columns":[]})" "\n");

  ASSERT_EQ(tarn({"project", "list", "-R", "o/r", "--state", "all", "--query", "road map", "--sort", "newest"}), "");
  // --query is sent as q, with its space as a plus sign. The limit of 30 and page 1 appear
  // although neither was asked for.
  EXPECT_EQ(api_.requests().back().target,
            "/api/v1/repos/o/r/projects?limit=30&page=1&q=road+map&sort=newest&state=all");
  ASSERT_EQ(tarn({"project", "list", "-R", "o/r"}), "");
  // Filters that were not given must leave no empty parameters behind.
  EXPECT_EQ(api_.requests().back().target, "/api/v1/repos/o/r/projects?limit=30&page=1");
  // An empty list prints as [], with and without an explicit --limit. The first element spells out
  // its type because the type of the braced list is deduced from it.
  for (std::vector<std::string> args : {std::vector<std::string>{"project", "list", "-R", "e/mpty", "--json-compact"},
                                        {"project", "list", "-R", "e/mpty", "--limit", "5", "--json-compact"}}) {
    ASSERT_EQ(tarn(args), "");
    EXPECT_EQ(out_.str(), "[]\n");
  }

  ASSERT_EQ(tarn({"project", "delete", "-R", "o/r", "5", "--yes"}), "");
  // The text form names no ID; the JSON form below does.
  EXPECT_EQ(out_.str(), "Deleted project\n");
  ASSERT_EQ(tarn({"project", "delete", "-R", "o/r", "5", "--yes", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"deleted":true,"project_id":5})" "\n");
  ASSERT_EQ(tarn({"project", "column", "delete", "-R", "o/r", "5", "7", "--yes", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"column_id":7,"deleted":true,"project_id":5})" "\n");

  // No answer is registered for project 9, so the service's 404 must come through in the error
  // text.
  EXPECT_THAT(tarn({"project", "view", "-R", "o/r", "9"}), HasSubstr("404 Not Found"));
}

}  // namespace
}  // namespace tarn::commands::project
