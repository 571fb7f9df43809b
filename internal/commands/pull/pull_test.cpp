/*
 * Runs pull request commands through the whole application against canned service answers, then
 * checks exit code, printed text and the requests that were sent. An answer is registered under
 * method and path without the query, so one answer can serve runs that differ only in their flags.
 * Tests with a table of cases put each row through the same checks, and what they read after a run
 * belongs to that run. Several expectations fix the order of checks inside the actions, so
 * swapping two steps there can break them.
 */
#include "internal/commands/pull/pull.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/pull/test_fixture.hpp"

namespace tarn::commands::pull {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// Here "state" stands before "title", while the printed JSON has them the other way round. That
// shows the output is written from the parsed record and is not the service's text passed through.
constexpr const char* kPull7 = R"({"number":7,"state":"open","title":"Fix it","user":{"login":"ann"}})";

class PullCommands : public pulltest::PullTest {};

TEST_F(PullCommands, TreeStandsAmongCoreCommandsInOrder) {
  const auto* pr = app_.root->find("pr");
  // ASSERT ends the test here if the command is missing, so the lines below never read through a
  // null pointer.
  ASSERT_NE(pr, nullptr);
  EXPECT_EQ(pr->category, "CORE COMMANDS");
  std::vector<std::string> names;
  for (const auto& c : pr->commands) names.emplace_back(c.name());
  // The comparison covers names and order together, so a subcommand that is added, renamed or
  // moved must be changed here too.
  EXPECT_EQ(names, (std::vector<std::string>{"list", "view", "create", "edit", "commits", "files", "checkout", "diff",
                                             "merged-status", "update-branch", "review", "reviews", "comments"}));
}

TEST_F(PullCommands, ListSendsTheStateAsTypedAndPrintsTheTable) {
  answer("GET /repos/acme/tools/pulls", std::string("[") + kPull7 + R"(,{"number":8,"state":"closed","title":"No user"}])");
  // Without flags the query asks for page 1 with 30 records. An empty state adds no parameter, the
  // same as leaving the flag out. " Open " keeps its capital and both blanks, which the query
  // encoding writes as plus signs.
  struct Case {
    std::vector<std::string> flags;
    std::string query;
  } cases[] = {
      {{}, "page=1&per_page=30"},
      {{"--state", "closed"}, "page=1&per_page=30&state=closed"},
      {{"--state", ""}, "page=1&per_page=30"},
      {{"--state", " Open "}, "page=1&per_page=30&state=+Open+"},
      {{"--page", "2", "--per-page", "5"}, "page=2&per_page=5"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"pr", "list", "-R", "acme/tools"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(run(args), 0) << err();
    auto s = only();
    EXPECT_EQ(s.method, "GET");
    EXPECT_EQ(s.query, c.query);
  }
  // This is the output of the last case; the canned answer is the same for all of them. Columns
  // are as wide as their longest cell plus two spaces: "No user" has 7 characters, so TITLE is
  // followed by 4 spaces. The second record has no user, which leaves its line ending in the two
  // spaces after the title.
  EXPECT_EQ(out(),
            "NUMBER  STATE   TITLE    AUTHOR\n"
            "7       open    Fix it   ann\n"
            "8       closed  No user  \n");

  ASSERT_EQ(run({"pr", "list", "-R", "acme/tools", "--json-compact"}), 0) << err();
  // Keys in the record's field order.
  EXPECT_EQ(out(), R"([{"number":7,"title":"Fix it","state":"open","user":{"login":"ann"}},)"
                   R"({"number":8,"title":"No user","state":"closed"}])"
                   "\n");
}

TEST_F(PullCommands, ArgumentAndClientErrorsComeInTheirOrder) {
  answer("GET /repos/acme/tools/pulls/7", kPull7);
  // Several rows hold two faults at once, and the error that wins shows which check runs first: a
  // zero number without a token reports the token, and create without --base and without a token
  // reports the flags. In the commits row, "--" lets -5 arrive as an argument instead of being
  // read as a flag.
  struct Case {
    std::vector<std::string> args;
    bool token;
    std::string error;
  } cases[] = {
      // Refused before the repository is resolved (no -R and no git here).
      {{"pr", "list", "closed"}, true, "unexpected argument \"closed\"; use -R/--repo to select a repository"},
      {{"pr", "create", "x", "--title", "t"}, true, "unexpected argument \"x\""},
      {{"pr", "view", "7"}, true, "no git in tests"},
      {{"pr", "view", "abc", "-R", "acme/tools"}, true, "positive pull request number is required"},
      {{"pr", "view", "0", "-R", "acme/tools"}, true, "positive pull request number is required"},
      {{"pr", "view", "-R", "acme/tools"}, true, "positive pull request number is required"},
      {{"pr", "commits", "-R", "acme/tools", "--", "-5"}, true, "positive pull request number is required"},
      // The client comes before the number.
      {{"pr", "view", "0", "-R", "acme/tools"}, false, "missing Tarnhold token"},
      {{"pr", "merged-status", "x", "-R", "acme/tools"}, false, "missing Tarnhold token"},
      {{"pr", "create", "-R", "acme/tools", "--title", "t", "--head", "h"}, false,
       "--title, --head, and --base are required"},
      {{"pr", "create", "-R", "acme/tools", "--title", "", "--head", "h", "--base", "main"}, true,
       "--title, --head, and --base are required"},
  };
  for (const auto& c : cases) {
    // The environment belongs to the whole process, so the token is set or removed for every case
    // and none depends on the row before it.
    if (c.token) {
      ::setenv("TARNHOLD_TOKEN", "tok", 1);
    } else {
      ::unsetenv("TARNHOLD_TOKEN");
    }
    EXPECT_EQ(run(c.args), 1) << c.args[1];
    EXPECT_THAT(err(), HasSubstr(c.error)) << c.args[1];
    // None of these faults may cost a request, not even those found after the client is built. The
    // subcommand name in args[1] labels the failing row.
    EXPECT_TRUE(seen().empty()) << c.args[1];
  }
}

TEST_F(PullCommands, OnlyCheckoutAndDiffUseTheFactory) {
  answer("GET /repos/acme/tools/pulls/7", kPull7);
  // The replaced factory knows a repository but fails with its own message when asked for a
  // client, so either use of it would show.
  app_.factory->CurrentRepository = [] { return platform::Result<flags::RepoRef>(flags::RepoRef{"acme", "tools"}); };
  app_.factory->NewClient = [](const client::Options&) -> platform::Result<client::Built> {
    return platform::fail("factory client");
  };
  // View still fails to find a repository, so it did not ask the factory for one. With -R it
  // succeeds, so its client does not come from the factory either.
  EXPECT_EQ(run({"pr", "view", "7"}), 1);
  EXPECT_EQ(err(), "Error: no git in tests\n");
  EXPECT_EQ(run({"pr", "view", "7", "-R", "acme/tools"}), 0) << err();
  // Without -R these two get as far as the factory's client, and its message proves that they use
  // it.
  for (const char* action : {"checkout", "diff"}) {
    EXPECT_EQ(run({"pr", action, "7"}), 1);
    EXPECT_EQ(err(), "Error: factory client\n") << action;
  }
}

TEST_F(PullCommands, ViewIgnoresExtraArgumentsAndReportsServiceErrors) {
  answer("GET /repos/acme/tools/pulls/7", kPull7);
  ASSERT_EQ(run({"pr", "view", "7", "extra", "-R", "acme/tools"}), 0) << err();
  EXPECT_EQ(only().path, "/repos/acme/tools/pulls/7");
  EXPECT_EQ(out(), "NUMBER  STATE  TITLE   AUTHOR\n7       open   Fix it  ann\n");

  // "+7" is read as 7, since the request reaches the answer registered for pull request 7. The jq
  // filter prints the login as bare text, without JSON quotes.
  ASSERT_EQ(run({"pr", "view", "+7", "-R", "acme/tools", "--json", "--jq", ".user.login"}), 0) << err();
  EXPECT_EQ(out(), "ann\n");

  // No answer is registered for number 9, so the service side replies with 404, and the command
  // turns that into exit code 1 and a message.
  EXPECT_EQ(run({"pr", "view", "9", "-R", "acme/tools"}), 1);
  EXPECT_EQ(err(), "Error: Not Found (status 404)\n");
}

// With the token removed, the preview can succeed only if create returns before it builds a
// client. The body has no "body" key because that flag was not given.
TEST_F(PullCommands, CreatePreviewNeedsNoLoginAndSendsNothing) {
  ::unsetenv("TARNHOLD_TOKEN");
  ASSERT_EQ(run({"pr", "create", "-R", "acme/tools", "--title", "T", "--head", "feature", "--base", "main",
                 "--dry-run", "--json"}),
            0)
      << err();
  EXPECT_TRUE(seen().empty());
  EXPECT_EQ(Json::parse(out()), Json::parse(R"({
    "dry_run": true, "command": "pr create", "method": "POST", "path": "/repos/acme/tools/pulls",
    "body": {"title": "T", "head": "feature", "base": "main"},
    "repo": {"owner": "acme", "name": "tools", "full_name": "acme/tools"}})"));

  // Without --json the same preview becomes a table with four columns; the request body and the
  // repository do not appear in it.
  ASSERT_EQ(run({"pr", "create", "-R", "acme/tools", "--title", "T", "--head", "f", "--base", "m", "--dry-run"}), 0);
  EXPECT_EQ(out(), "DRY RUN  COMMAND    METHOD  PATH\ntrue     pr create  POST    /repos/acme/tools/pulls\n");
}

// A title of one blank passes the check for required flags, which refuses only empty text, and
// reaches the service unchanged. The line break in the body must survive as well.
TEST_F(PullCommands, CreateSendsTheFourFlagsAsTyped) {
  answer("POST /repos/acme/tools/pulls", kPull7, 201);
  ASSERT_EQ(run({"pr", "create", "-R", "acme/tools", "--title", " ", "--head", "feature", "--base", "main",
                 "--body", "Why\nand how"}),
            0)
      << err();
  auto s = only();
  EXPECT_EQ(s.method, "POST");
  EXPECT_EQ(s.path, "/repos/acme/tools/pulls");
  EXPECT_EQ(s.json(), Json::parse(R"({"title": " ", "head": "feature", "base": "main", "body": "Why\nand how"})"));
  EXPECT_EQ(out(), "NUMBER  STATE  TITLE   AUTHOR\n7       open   Fix it  ann\n");
}

// Separates a flag that is absent from one that is given as empty: no flags send {}, while an
// empty --title sends the key with an empty text. The row with "--title=New" covers the form with
// an equals sign.
TEST_F(PullCommands, EditSendsOnlyTheFlagsGiven) {
  answer("PATCH /repos/acme/tools/pulls/7", kPull7);
  struct Case {
    std::vector<std::string> flags;
    const char* body;
  } cases[] = {
      {{}, "{}"},
      {{"--title", ""}, R"({"title": ""})"},
      {{"--title=New", "--body", "", "--base", "dev"}, R"({"title": "New", "body": "", "base": "dev"})"},
      {{"--state", "whatever"}, R"({"state": "whatever"})"},
      // An empty state is left out by the record.
      {{"--state", ""}, "{}"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"pr", "edit", "7", "-R", "acme/tools"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(run(args), 0) << err();
    auto s = only();
    EXPECT_EQ(s.method, "PATCH");
    EXPECT_EQ(s.json(), Json::parse(c.body)) << c.body;
  }
}

TEST_F(PullCommands, CommitsAndFilesPageAndKeepWholeMessages) {
  answer("GET /repos/acme/tools/pulls/7/commits", R"([{"sha":"abc","message":"Subject\n\nBody line"}])");
  answer("GET /repos/acme/tools/pulls/7/files", R"([{"filename":"a.c","status":"modified","changes":12}])");
  ASSERT_EQ(run({"pr", "commits", "7", "-R", "acme/tools"}), 0) << err();
  EXPECT_EQ(only().query, "page=1&per_page=30");
  // The table shows the line breaks of the message as the two characters \n, so a commit stays on
  // one line without losing its body.
  EXPECT_THAT(out(), HasSubstr("abc  Subject\\n\\nBody line\n"));

  // The limit of 1 does not shrink the page that is asked for: per_page stays at the 50 given.
  ASSERT_EQ(run({"pr", "files", "7", "-R", "acme/tools", "--limit", "1", "--per-page", "50"}), 0) << err();
  EXPECT_EQ(only().query, "page=1&per_page=50");
  EXPECT_EQ(out(), "FILE  STATUS    CHANGES\na.c   modified  12\n");

  // With --page-info the records move under "data" and the counts stand beside them; one file came
  // back, so "fetched" is 1.
  ASSERT_EQ(run({"pr", "files", "7", "-R", "acme/tools", "--page-info", "--json-compact"}), 0) << err();
  auto printed = Json::parse(out());
  EXPECT_EQ(printed["data"], Json::parse(R"([{"filename":"a.c","status":"modified","changes":12}])"));
  EXPECT_EQ(printed["page_info"]["fetched"], 1);
}

// The service answers through the status alone: 204 prints true, 404 prints false, and both exit
// with 0. A script must therefore read the output, not the exit code. With --quiet nothing is
// printed, and a 500 is a real failure.
TEST_F(PullCommands, MergedStatusTreatsNotFoundAsFalse) {
  struct Case {
    int status;
    std::vector<std::string> flags;
    int exit;
    std::string out;
  } cases[] = {
      {204, {}, 0, "true\n"},
      {404, {}, 0, "false\n"},
      {404, {"--json-compact"}, 0, "{\"merged\":false}\n"},
      {204, {"--json-compact"}, 0, "{\"merged\":true}\n"},
      {404, {"--quiet"}, 0, ""},
      {500, {}, 1, ""},
  };
  for (const auto& c : cases) {
    // Registered again for each case under the same path, so that the status of this row applies
    // to the run below.
    answer("GET /repos/acme/tools/pulls/7/merge", pulltest::Answer{.status = c.status});
    std::vector<std::string> args = {"pr", "merged-status", "7", "-R", "acme/tools"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(run(args), c.exit) << c.status;
    EXPECT_EQ(out(), c.out) << c.status;
  }
  // Reads the error text of the last run, so the row with status 500 has to stay at the end of the
  // table.
  EXPECT_THAT(err(), HasSubstr("status 500"));
}

// The request must carry no body at all, not even {}. A 202 counts as success, and the JSON output
// holds the number from the command line, since the service's reply is an empty object.
TEST_F(PullCommands, UpdateBranchPutsWithoutBody) {
  answer("PUT /repos/acme/tools/pulls/7/update-branch", pulltest::Answer{.status = 202, .body = "{}"});
  ASSERT_EQ(run({"pr", "update-branch", "7", "-R", "acme/tools"}), 0) << err();
  auto s = only();
  EXPECT_EQ(s.method, "PUT");
  EXPECT_EQ(s.body, "");
  EXPECT_EQ(out(), "Updated pull request branch\n");
  ASSERT_EQ(run({"pr", "update-branch", "7", "-R", "acme/tools", "--json-compact"}), 0) << err();
  EXPECT_EQ(out(), "{\"number\":7}\n");
}

}  // namespace
}  // namespace tarn::commands::pull
