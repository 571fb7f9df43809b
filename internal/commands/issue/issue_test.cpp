/*
 * Drives the issue commands through the whole program against a scripted local service, then
 * compares the exit code, both output streams and the requests that arrived. A test registers
 * canned answers with reply, calls run, which builds a fresh program, and reads out, err, and seen
 * or lines, which cover the latest run only. clientsBuilt_ is different: it adds up over a test,
 * so one check at the end speaks for all its runs. Order of work is a large part of what is pinned
 * here: which check fails first, and what was already sent when something failed.
 */
#include "internal/commands/issue/issue.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/commands/issue/issue_test_fixture.hpp"
#include "internal/commands/issue/shared.hpp"
#include "platform/jq/jq.hpp"

namespace tarn::commands::issue {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Answer;
using Words = std::vector<std::string>;

class IssueTest : public testing::IssueCommandTest {};

// The id 105 differs from the number 5 on purpose of the checks: output or a path that took one
// for the other would not match.
const std::string issue5 = R"({"id":105,"number":5,"title":"Crash on start","state":"open","user":{"login":"ann"}})";

// The doubled braces are fmt's escape for literal ones. Title and login derive from the number, so
// issueJSON(9) is "Issue 9" by "u9" and a row in the output can be traced to its issue. There is
// no id in it.
std::string issueJSON(int number, const std::string& state = "open") {
  return fmt::format(R"({{"number":{},"title":"Issue {}","state":"{}","user":{{"login":"u{}"}}}})", number, number,
                     state, number);
}

// Pages of `perPage` issues out of `total`, linked by next and last as the service does.
Answer issuePage(const std::string& base, int page, int perPage, int total) {
  // Page 3 at 20 per page starts at (3 - 1) * 20 + 1 = 41 and ends at min(100, 60) = 60. A page
  // past the total gives an empty list.
  std::string body = "[";
  for (int n = (page - 1) * perPage + 1; n <= std::min(total, page * perPage); ++n) {
    // A size above 1 means an issue already follows the opening bracket, so a comma is due.
    if (body.size() > 1) body += ",";
    body += issueJSON(n);
  }
  body += "]";
  // Rounds up, so a partly filled page counts: 100 issues at 20 give 119 / 20 = 5, and 101 would
  // give 6.
  const int last = (total + perPage - 1) / perPage;
  std::string link;
  // The last page carries no next link, which marks the end of the paging. The trailing comma and
  // space join this entry to the last link added below.
  if (page < last) link = fmt::format(R"(<{}?page={}&per_page={}>; rel="next", )", base, page + 1, perPage);
  link += fmt::format(R"(<{}?page={}&per_page={}>; rel="last")", base, last, perPage);
  return Answer{200, body, {{"Link", link}, {"X-Total-Count", std::to_string(total)}}};
}

// ElementsAre pins the order as well as the names, so adding or moving a subcommand means changing
// this list too.
TEST_F(IssueTest, TreeHoldsTheSubcommandsInOrder) {
  auto group = Command();
  std::vector<std::string> names;
  for (const auto& sub : group->commands) names.emplace_back(sub.name());
  EXPECT_THAT(names, ElementsAre("list", "view", "create", "edit", "close", "reopen", "parent", "sub-issues",
                                 "react", "comments", "attachments", "development", "bulk", "reactions", "labels",
                                 "timeline"));
  // The alias has to lead to the same command as create, not to a second one that behaves alike.
  EXPECT_EQ(group->find("new"), group->find("create"));
  EXPECT_EQ(run({"issue", "list", "--help"}), 0);
  EXPECT_THAT(out(), HasSubstr("--type string"));
  EXPECT_THAT(out(), HasSubstr("filter by type (issues, pulls, or issues+pulls) (default: issues)"));
}

TEST_F(IssueTest, ListPrintsEachOutputForm) {
  // The second issue has neither id nor user. The table must leave its author blank, and the JSON
  // forms must leave both keys out instead of printing null.
  reply("GET /repos/acme/tools/issues",
        "[" + issue5 + R"(,{"number":7,"title":"No author","state":"closed"}])");
  struct Case {
    Words flags;
    std::string out;
  } cases[] = {
      {{}, "NUMBER  STATE   TITLE           AUTHOR\n"
           "5       open    Crash on start  ann\n"
           "7       closed  No author       \n"},
      {{"--json"}, "[\n  {\n    \"id\": 105,\n    \"number\": 5,\n    \"title\": \"Crash on start\",\n"
                   "    \"state\": \"open\",\n    \"user\": {\n      \"login\": \"ann\"\n    }\n  },\n"
                   "  {\n    \"number\": 7,\n    \"title\": \"No author\",\n    \"state\": \"closed\"\n  }\n]\n"},
      {{"--json-compact"}, R"([{"id":105,"number":5,"title":"Crash on start","state":"open","user":{"login":"ann"}},)"
                           R"({"number":7,"title":"No author","state":"closed"}])" "\n"},
      {{"--json", "--jq", ".[].title"}, "Crash on start\nNo author\n"},
      {{"-o", "json-compact", "-q", ".[0].user"}, "{\"login\":\"ann\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    // -q of issue list is --query, so the global filter goes before the command.
    Words words = c.flags;
    // Ends up as, for example, "--json issue list -R acme/tools": the case's flags are in front,
    // the command and its own flag after them.
    for (const auto& w : {"issue", "list", "-R", "acme/tools"}) words.push_back(w);
    EXPECT_EQ(run(words), 0) << err();
    EXPECT_EQ(out(), c.out);
    EXPECT_EQ(err(), "");
    // The output form must not change the request. This is also where the defaults show: page 1,
    // 30 per page, issues only.
    EXPECT_THAT(lines(), ElementsAre("GET /repos/acme/tools/issues?page=1&per_page=30&type=issues"));
  }
}

// The expected queries are sorted by key and form-encoded, whatever the order of the flags: a
// comma becomes %2C, a colon %3A and a space a plus sign. An explicitly empty --type removes the
// key, while leaving the flag out sends the default.
TEST_F(IssueTest, ListSendsTheFiltersAsQueryKeys) {
  reply("GET /repos/acme/tools/issues", "[]");
  struct Case {
    Words flags;
    std::string query;
  } cases[] = {
      {{}, "page=1&per_page=30&type=issues"},
      {{"--type", ""}, "page=1&per_page=30"},
      {{"--state", "closed", "-q", "crash here", "--labels", "bug,ui", "--milestones", "v1", "--created-by", "ann",
        "--assigned-by", "bob", "--mentioned-by", "cy", "--type", "pulls", "--since", "2026-01-01T00:00:00Z",
        "--before", "2026-02-01", "--sort", "updated", "--direction", "desc", "--page", "2", "--per-page", "5"},
       "assigned_by=bob&before=2026-02-01&created_by=ann&direction=desc&labels=bug%2Cui&mentioned_by=cy&"
       "milestones=v1&page=2&per_page=5&q=crash+here&since=2026-01-01T00%3A00%3A00Z&sort=updated&state=closed&"
       "type=pulls"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    Words words = {"issue", "list"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(run(words), 0) << err();
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].query, c.query);
  }
  // An empty answer prints an empty list, also when --limit collects the pages.
  ASSERT_EQ(run({"issue", "list", "--limit", "5", "--json"}), 0);
  EXPECT_EQ(out(), "[]\n");
}

TEST_F(IssueTest, ListWithLimitFollowsPagesOnOneConnection) {
  // The links must be absolute and point at this test's own server, or following them would leave
  // it.
  const std::string base = server_->baseURL() + "/api/v1/repos/acme/tools/issues";
  for (int page = 1; page <= 5; ++page) {
    // Each page is registered under its full query, so every page number gets its own answer. All
    // five exist, which lets the request list below show that paging stopped by the limit and not
    // for want of pages.
    reply(fmt::format("GET /repos/acme/tools/issues?page={}&per_page=20&type=issues", page),
          issuePage(base, page, 20, 100));
  }
  // A limit of 45 at 20 per page takes three pages, 60 issues, and cuts them to 45. Index 44 is
  // therefore the last entry kept, issue 45. The summary counts pages read, not items: the next
  // page is 4, and 5 - 3 = 2 remain.
  ASSERT_EQ(run({"--jq", "[(.data | length), .data[44].number, .page_info]", "issue", "list", "--limit", "45",
                 "--per-page", "20", "--page-info", "--json"}),
            0)
      << err();
  EXPECT_EQ(out(), R"([
  45,
  45,
  {
    "end_page": 3,
    "fetched": 45,
    "first_page": null,
    "last_page": 5,
    "limit": 45,
    "next_page": 4,
    "per_page": 20,
    "prev_page": null,
    "remaining_pages": 2,
    "start_page": 1,
    "total_count": 100,
    "total_pages": 5
  }
]
)");
  EXPECT_THAT(lines(), ElementsAre("GET /repos/acme/tools/issues?page=1&per_page=20&type=issues",
                                   "GET /repos/acme/tools/issues?page=2&per_page=20&type=issues",
                                   "GET /repos/acme/tools/issues?page=3&per_page=20&type=issues"));
  // Checked before the second run below, since the server's count is not tied to one run as seen
  // is.
  EXPECT_EQ(server_->connectionsAccepted(), 1);

  // The table form puts the summary first; the last page ends the paging below the limit.
  ASSERT_EQ(run({"issue", "list", "--limit", "500", "--per-page", "20", "--page-info"}), 0) << err();
  EXPECT_THAT(out(), ::testing::StartsWith("Showing 100 items (pages 1-5 of 5, 0 pages remaining), "
                                           "100 total items\n\nNUMBER  STATE  TITLE      AUTHOR\n"));
  // The limit of 500 is never reached, so the missing next link on page 5 ends the loop. Five
  // requests, not eight, because seen starts afresh with each run.
  EXPECT_EQ(seen().size(), 5u);
}

TEST_F(IssueTest, ListChecksArgumentsBeforeTheRepository) {
  // With a detector that always fails, any other error in the table proves that its check came
  // before the repository was looked up. It is replaced before run builds the program, and
  // TearDown puts the saved one back.
  flags::defaultRepositoryDetector = []() -> platform::Result<flags::RepoRef> {
    return platform::fail("repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git "
                          "repository with remote origin");
  };
  struct Case {
    Words words;
    std::string err;
  } cases[] = {
      {{"issue", "list", "--direction", "ASC"}, "Error: invalid --direction value \"ASC\"; expected asc or desc\n"},
      {{"issue", "list", "extra"}, "Error: unexpected argument \"extra\"; use -R/--repo to select a repository\n"},
      {{"issue", "list"}, "Error: repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git "
                          "repository with remote origin\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(run(c.words), 1);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), c.err);
  }
  // Covers all three runs: neither a bad argument nor an unresolved repository gets as far as
  // building a client.
  EXPECT_EQ(clientsBuilt_, 0);
  EXPECT_TRUE(seen().empty());
}

TEST_F(IssueTest, ServiceErrorsAreRenderedByTheEntry) {
  // Issue 4 is left without an answer on purpose of the 404 cases, since the service replies Not
  // Found to a path it does not know. Issue 5 carries a request id and issue 6 does not, which
  // covers both endings of the text report.
  reply("GET /repos/acme/tools/issues/5",
        Answer{401, R"({"message":"Bad credentials"})", {{"X-Request-ID", "req-401"}}});
  reply("GET /repos/acme/tools/issues/6", Answer{422, R"({"message":"Validation Failed"})"});
  struct Case {
    Words words;
    std::string err;
  } cases[] = {
      {{"issue", "view", "4"}, "Error: Not Found (status 404)\n"},
      {{"issue", "view", "5"}, "Error: Bad credentials (status 401, request req-401)\n"},
      {{"issue", "view", "6"}, "Error: Validation Failed (status 422)\n"},
      {{"issue", "view", "4", "--json-errors"},
       "{\n  \"error\": \"Not Found\",\n  \"kind\": \"not_found\",\n  \"status\": 404,\n"
       "  \"command\": \"issue view\"\n}\n"},
      {{"issue", "view", "5", "--json"},
       "{\n  \"error\": \"Bad credentials\",\n  \"kind\": \"api\",\n  \"status\": 401,\n"
       "  \"request_id\": \"req-401\",\n  \"command\": \"issue view\"\n}\n"},
  };
  // Both --json-errors and plain --json turn the report into a JSON object on the error stream,
  // and standard output stays empty. A 404 has its own kind, not_found, while the 401 is reported
  // as api.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(run(c.words), 1);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), c.err);
  }
}

// Besides the paths, the cases fix how lenient reading is: "+5" counts as 5, and view ignores a
// second argument. Issue 6 prints only number and state, so unknown keys are dropped and a missing
// title is not filled in.
TEST_F(IssueTest, ViewParentAndSubIssuesReadTheirPaths) {
  reply("GET /repos/acme/tools/issues/5", issue5);
  reply("GET /repos/acme/tools/issues/9/parent", issue5);
  reply("GET /repos/acme/tools/issues/5/sub_issues", "[" + issueJSON(9) + "," + issueJSON(10, "closed") + "]");
  // A key the record does not know is read over, whatever size its number has.
  reply("GET /repos/acme/tools/issues/6", R"({"number":6,"weight":1e309,"extra":{"n":[-1e999]},"state":"open"})");
  struct Case {
    Words words;
    std::string request;
    std::string out;
  } cases[] = {
      {{"issue", "view", "5"}, "GET /repos/acme/tools/issues/5",
       "NUMBER  STATE  TITLE           AUTHOR\n5       open   Crash on start  ann\n"},
      {{"issue", "view", "+5", "6"}, "GET /repos/acme/tools/issues/5",
       "NUMBER  STATE  TITLE           AUTHOR\n5       open   Crash on start  ann\n"},
      {{"issue", "view", "6", "--json-compact"}, "GET /repos/acme/tools/issues/6", R"({"number":6,"state":"open"})" "\n"},
      {{"issue", "parent", "9", "--jq", ".number", "--json"}, "GET /repos/acme/tools/issues/9/parent", "5\n"},
      {{"issue", "sub-issues", "5"}, "GET /repos/acme/tools/issues/5/sub_issues",
       "NUMBER  STATE   TITLE     AUTHOR\n9       open    Issue 9   u9\n10      closed  Issue 10  u10\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(run(c.words), 0) << err();
    EXPECT_EQ(out(), c.out);
    EXPECT_THAT(lines(), ElementsAre(c.request));
  }
}

// The same bad words are run with and without a token. With one, the number is reported; without
// one, the missing token is, which shows that repoSDKAndNumber builds its client before it reads
// the number.
TEST_F(IssueTest, NumberIsReadAfterTheClient) {
  // No argument, zero, a negative and a word all get the same message. The "--" ends the flags, so
  // that -3 arrives as an argument and is not taken for an unknown flag.
  for (const Words& args : {Words{}, Words{"0"}, Words{"--", "-3"}, Words{"abc"}}) {
    for (const char* command : {"view", "parent", "sub-issues"}) {
      Words words = {"issue", command};
      words.insert(words.end(), args.begin(), args.end());
      SCOPED_TRACE(::testing::PrintToString(words));
      ::setenv("TARNHOLD_TOKEN", "tok", 1);
      EXPECT_EQ(run(words), 1);
      EXPECT_EQ(err(), "Error: positive issue number is required\n");
      ::unsetenv("TARNHOLD_TOKEN");
      // Works without further setup because run builds a new program, which reads the environment
      // again.
      EXPECT_EQ(run(words), 1);
      EXPECT_THAT(err(), ::testing::StartsWith("Error: missing Tarnhold token\n"));
    }
  }
  EXPECT_TRUE(seen().empty());
}

// Each case is valid up to the check it is meant to hit. A title of blanks counts as missing,
// "acme" without a slash is no repository, and --parent is checked under --dry-run as well, so a
// preview cannot show a step that the real command would refuse.
TEST_F(IssueTest, CreateChecksInOrder) {
  struct Case {
    Words words;
    std::string err;
  } cases[] = {
      {{"issue", "create", "x", "--title", "T"},
       "Error: unexpected argument \"x\"; use -R/--repo to select a repository\n"},
      {{"issue", "create", "--title", "   "}, "Error: --title is required\n"},
      {{"issue", "create", "-R", "acme", "--title", "T"},
       "Error: repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git repository\n"},
      {{"issue", "create", "--title", "T", "--parent", "0"}, "Error: --parent must be a positive issue number\n"},
      {{"issue", "create", "--title", "T", "--parent", "-2", "--dry-run"},
       "Error: --parent must be a positive issue number\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(run(c.words), 1);
    EXPECT_EQ(err(), c.err);
  }
  EXPECT_EQ(clientsBuilt_, 0);
  EXPECT_TRUE(seen().empty());
}

// The title goes out as typed, spaces included. Assignees and labels are split at commas, trimmed,
// sorted and freed of repeats, so " b " and "a,b" become a and b; if nothing is left, the key is
// omitted. A project id of 0 is still sent, because it was given.
TEST_F(IssueTest, CreateSendsTheOptionBody) {
  reply("POST /repos/acme/tools/issues", issueJSON(12));
  struct Case {
    Words flags;
    std::string body;
  } cases[] = {
      {{"--title", " Spaced "}, R"({"title":" Spaced "})"},
      {{"--title", "T", "--body", "B", "--assignee", " b ", "--assignee", "a,b", "-l", "ui,docs", "-l", "ui",
        "--due-date", "2026-03-01", "--type", "bug"},
       R"({"title":"T","body":"B","assignees":["a","b"],"labels":["docs","ui"],"due_date":"2026-03-01","type":"bug"})"},
      {{"-t", "T", "--project-id", "0", "--project-status-id", "4"},
       R"({"project_id":0,"project_status_id":4,"title":"T"})"},
      {{"-t", "T", "--assignee", " ", "-l", ""}, R"({"title":"T"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    Words words = {"issue", "create"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(run(words), 0) << err();
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].line(), "POST /repos/acme/tools/issues");
    EXPECT_EQ(seen()[0].body, c.body);
    // The same table for every case, since it is printed from the service's answer and not from
    // the flags.
    EXPECT_EQ(out(), "NUMBER  STATE  TITLE     AUTHOR\n12      open   Issue 12  u12\n");
  }
}

TEST_F(IssueTest, CreatePreviewNeedsNoTokenAndSendsNothing) {
  ::unsetenv("TARNHOLD_TOKEN");
  ASSERT_EQ(run({"issue", "create", "-R", "acme/tools", "-t", "New", "-l", "ui", "--parent", "5", "--dry-run",
                 "--json"}),
            0)
      << err();
  EXPECT_EQ(out(), R"({
  "dry_run": true,
  "command": "issue create",
  "method": "POST",
  "path": "/repos/acme/tools/issues",
  "body": {
    "title": "New",
    "labels": [
      "ui"
    ]
  },
  "repo": {
    "owner": "acme",
    "name": "tools",
    "full_name": "acme/tools"
  },
  "steps": [
    {
      "order": 1,
      "method": "POST",
      "path": "/repos/acme/tools/issues",
      "body": {
        "title": "New",
        "labels": [
          "ui"
        ]
      }
    },
    {
      "order": 2,
      "method": "POST",
      "path": "/repos/acme/tools/issues/5/sub_issues",
      "body": {
        "sub_issue_number": "\u003ccreated issue number\u003e"
      },
      "requires_response_from_step": 1
    }
  ]
}
)");
  // Here the repository comes from the fixture's detector instead of -R. Without --parent there is
  // no link step, so the table has a single row.
  ASSERT_EQ(run({"issue", "create", "-t", "New", "--dry-run"}), 0) << err();
  EXPECT_EQ(out(),
            "DRY RUN  COMMAND              METHOD  PATH\n"
            "true     issue create step 1  POST    /repos/acme/tools/issues\n");
  EXPECT_EQ(clientsBuilt_, 0);
  EXPECT_TRUE(seen().empty());
}

TEST_F(IssueTest, CreateWithParentLinksTheCreatedIssue) {
  reply("POST /repos/acme/tools/issues", issueJSON(12));
  reply("POST /repos/acme/tools/issues/3/sub_issues", issueJSON(3));
  // The creation has to come first, as its answer supplies the number 12 that the link request
  // needs.
  ASSERT_EQ(run({"issue", "create", "-t", "Child", "--parent", "3", "--json", "--jq", ".number"}), 0) << err();
  EXPECT_EQ(out(), "12\n");  // the created issue, not the link's answer
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[1].line(), "POST /repos/acme/tools/issues/3/sub_issues");
  // The parent stands in the path and the new issue in the body; swapped, the link would point the
  // wrong way.
  EXPECT_EQ(seen()[1].body, R"({"sub_issue_number":12})");
}

// A change made before a later request failed stays named in the report, before the
// service's message and with its status and request id, in text and as JSON.
TEST_F(IssueTest, PartialChangesNameWhatWasDone) {
  // Each issue number below stands for one way to fail. The parent link to 3 is refused after the
  // creation, 7 and 8 change state but take no comment, 9 and 10 accept sub-issue 3, and 10 then
  // fails when it is read again.
  reply("POST /repos/acme/tools/issues", issueJSON(12));
  reply("POST /repos/acme/tools/issues/3/sub_issues",
        Answer{404, R"({"message":"Not Found"})", {{"X-Request-ID", "req-7"}}});
  reply("GET /repos/acme/tools/issues/7", issueJSON(7, "open"));
  reply("PATCH /repos/acme/tools/issues/7", issueJSON(7, "closed"));
  reply("GET /repos/acme/tools/issues/8", issueJSON(8, "closed"));
  reply("PATCH /repos/acme/tools/issues/8", issueJSON(8, "open"));
  for (int n : {7, 8}) reply(fmt::format("POST /repos/acme/tools/issues/{}/comments", n),
                             Answer{422, R"({"message":"issue is locked"})"});
  reply("POST /repos/acme/tools/issues/9/sub_issues", issueJSON(3));
  reply("POST /repos/acme/tools/issues/10/sub_issues", issueJSON(3));
  reply("GET /repos/acme/tools/issues/10", Answer{503, R"({"message":"try again later"})", {{"X-Request-ID", "r2"}}});
  reply("GET /repos/acme/tools/issues/11", issueJSON(11, "open"));
  reply("PATCH /repos/acme/tools/issues/11", issueJSON(11, "closed"));
  // An empty body leaves no service message to quote, which is what the last case needs.
  reply("POST /repos/acme/tools/issues/11/comments", Answer{500, ""});
  // Every change of sub-issue 4 is refused.
  handler_ = [](const testing::Seen& s) -> std::optional<Answer> {
    // Recognises the change by the end of its body, {"sub_issue_number":4}, so one rule catches
    // both adding and removing. Other requests fall through to the answers registered above.
    if (s.body.ends_with(":4}")) return Answer{422, R"({"message":"issue already has a parent"})"};
    return std::nullopt;
  };
  struct Case {
    Words words;
    std::string error;
    std::string kind;
    int status;
    std::string requestID;
  } cases[] = {
      {{"issue", "create", "-t", "Child", "--parent", "3"},
       "issue #12 created, but linking to parent #3 failed: Not Found", "not_found", 404, "req-7"},
      {{"issue", "close", "-c", "Done", "7"},
       "issue state changed to closed, but adding comment failed: issue is locked", "api", 422, ""},
      {{"issue", "reopen", "--comment", "Back", "8"},
       "issue state changed to open, but adding comment failed: issue is locked", "api", 422, ""},
      {{"issue", "edit", "--add-sub-issue", "3,4", "9"},
       "completed 1 of 2 sub-issue changes; adding issue #4 failed: issue already has a parent", "api", 422, ""},
      {{"issue", "edit", "--remove-sub-issue", "4", "--add-sub-issue", "3", "9"},
       "completed 0 of 2 sub-issue changes; removing issue #4 failed: issue already has a parent", "api", 422, ""},
      {{"issue", "edit", "--add-sub-issue", "3", "10"},
       "all 1 sub-issue changes completed, but refreshing issue #10 failed: try again later", "api", 503, "r2"},
      // Without a message of the service the library's own text follows the context.
      {{"issue", "close", "11", "-c", "x"},
       "issue state changed to closed, but adding comment failed: tarnhold: 500 Internal Server Error", "api", 500, ""},
  };
  // The counts follow the order of work. Adding 3 and 4 to issue 9 completes one change before 4
  // is refused, hence 1 of 2. With a removal of 4 and an addition of 3 the removal goes first, so
  // nothing is done yet: 0 of 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const std::string status = c.requestID.empty() ? fmt::format("status {}", c.status)
                                                   : fmt::format("status {}, request {}", c.status, c.requestID);
    EXPECT_EQ(run(c.words), 1);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), fmt::format("Error: {} ({})\n", c.error, status));

    // Repeating the command is possible because the canned answers do not change with the
    // requests: issue 7 still reads as open after the first run closed it.
    Words json = c.words;
    json.push_back("--json-errors");
    EXPECT_EQ(run(json), 1);
    // Without a request id the whole line is absent from the object, not printed as an empty
    // string.
    const std::string requestLine = c.requestID.empty() ? "" : fmt::format("  \"request_id\": \"{}\",\n", c.requestID);
    // The command is built from the first two words, so each case has to begin with the group and
    // the subcommand.
    EXPECT_EQ(err(), fmt::format("{{\n  \"error\": \"{}\",\n  \"kind\": \"{}\",\n  \"status\": {},\n{}"
                                 "  \"command\": \"{} {}\"\n}}\n",
                                 c.error, c.kind, c.status, requestLine, c.words[0], c.words[1]));
  }
}

TEST_F(IssueTest, CreateWithParentNeedsTheCreatedNumber) {
  // Without a number in the answer nothing can be linked.
  reply("POST /repos/acme/tools/issues", R"({"title":"Child"})");
  // The issue exists by now even though the command fails, so the message has to say that it was
  // created; otherwise a retry would make a second one.
  EXPECT_EQ(run({"issue", "create", "-t", "Child", "--parent", "3"}), 1);
  EXPECT_EQ(err(), "Error: issue created, but response has no issue number required to link parent #3\n");
  EXPECT_THAT(lines(), ElementsAre("POST /repos/acme/tools/issues"));
}

// A jq expression that cannot run fails before the change is made, or a script that retries
// would close or create twice; it is reported before the arguments and the token.
TEST_F(IssueTest, BadJQFailsBeforeAnythingIsSent) {
  reply("GET /repos/acme/tools/issues/8", issueJSON(8, "open"));
  reply("PATCH /repos/acme/tools/issues/8", issueJSON(8, "closed"));
  reply("POST /repos/acme/tools/issues", issueJSON(9));
  // Takes the parser's own message for the same expression, so that the test does not depend on
  // its wording.
  const auto parse = platform::jq::Program::compile("bad(((");
  ASSERT_FALSE(parse);
  const std::string error = "parse jq expression: " + parse.error().message();
  // Under a JSON format the report is the JSON error object.
  auto reported = [&](const std::string& command) {
    // With false as its last argument parse returns a discarded value instead of throwing. That
    // value is no object, so a report in plain text fails the check instead of ending the test.
    auto got = nlohmann::json::parse(err(), nullptr, false);
    // No status may appear, because no service answer is behind this error.
    return got.is_object() && got.value("error", "") == error && got.value("kind", "") == "validation" &&
           got.value("command", "") == command && !got.contains("status");
  };
  // The expression is given before the group, after the subcommand and in its short form. The
  // second case also lacks the issue number, yet the expression is what must be reported.
  const std::vector<Words> refused = {
      {"--json", "--jq", "bad(((", "issue", "close", "8"},
      {"issue", "close", "--json", "--jq", "bad((("},  // no number
      {"issue", "create", "-t", "Twice", "--json-compact", "-q", "bad((("},
  };
  for (const auto& words : refused) {
    SCOPED_TRACE(::testing::PrintToString(words));
    EXPECT_EQ(run(words), 1);
    EXPECT_TRUE(reported(std::ranges::count(words, "create") ? "issue create" : "issue close")) << err();
    EXPECT_EQ(out(), "");
    EXPECT_THAT(lines(), ::testing::IsEmpty());
  }
  ::unsetenv("TARNHOLD_TOKEN");
  EXPECT_EQ(run({"issue", "close", "8", "--json", "--jq", "bad((("}), 1);
  EXPECT_TRUE(reported("issue close")) << err();
  // Counts the three refused runs above as well as the one without a token.
  EXPECT_EQ(clientsBuilt_, 0);

  // An error the expression raises while it runs still comes after the change.
  ::setenv("TARNHOLD_TOKEN", "tok", 1);
  // This expression parses, so the early check lets it pass and it fails only on the result, after
  // the PATCH. Setting --json-errors to false keeps the report in plain text although --json is
  // given.
  EXPECT_EQ(run({"issue", "close", "8", "--json", "--jq", "error(\"x\")", "--json-errors=false"}), 1);
  EXPECT_THAT(err(), ::testing::HasSubstr("run jq expression: x"));
  EXPECT_THAT(lines(), ::testing::ElementsAre("GET /repos/acme/tools/issues/8", "PATCH /repos/acme/tools/issues/8"));
}

TEST_F(IssueTest, CloseAndReopenChangeStateOnlyWhenNeeded) {
  // Issue 7 always reads as closed and 8 as open, whatever was sent before, so the cases do not
  // depend on their order.
  reply("GET /repos/acme/tools/issues/7", issueJSON(7, "closed"));
  reply("GET /repos/acme/tools/issues/8", issueJSON(8, "open"));
  reply("PATCH /repos/acme/tools/issues/7", issueJSON(7, "open"));
  reply("PATCH /repos/acme/tools/issues/8", issueJSON(8, "closed"));
  reply("POST /repos/acme/tools/issues/8/comments", R"({"id":1,"body":"done"})");
  struct Case {
    Words words;
    std::string out;
    std::vector<std::string> requests;
  } cases[] = {
      {{"issue", "close", "7", "-c", "again"}, "Issue #7 is already closed\n", {"GET /repos/acme/tools/issues/7"}},
      {{"issue", "close", "7", "--json"}, "{\n  \"changed\": false,\n  \"number\": 7,\n  \"state\": \"closed\"\n}\n",
       {"GET /repos/acme/tools/issues/7"}},
      {{"issue", "reopen", "7", "--quiet"}, "", {"GET /repos/acme/tools/issues/7", "PATCH /repos/acme/tools/issues/7"}},
      {{"issue", "close", "8", "--comment", "done", "--json-compact"},
       R"({"changed":true,"comment_added":true,"number":8,"state":"closed"})" "\n",
       {"GET /repos/acme/tools/issues/8", "PATCH /repos/acme/tools/issues/8",
        "POST /repos/acme/tools/issues/8/comments"}},
      {{"issue", "close", "8"}, "Issue #8 changed to closed\n",
       {"GET /repos/acme/tools/issues/8", "PATCH /repos/acme/tools/issues/8"}},
  };
  // An issue already in the wanted state costs one GET, and its comment is dropped along with the
  // change. The field comment_added appears only when a comment was posted, and --quiet silences
  // the output but not the requests.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(run(c.words), 0) << err();
    EXPECT_EQ(out(), c.out);
    EXPECT_EQ(lines(), c.requests);
  }
  // The comment is sent with its spaces, and only after the PATCH, so a refused state change
  // leaves no comment behind.
  run({"issue", "close", "8", "-c", " done "});
  ASSERT_EQ(seen().size(), 3u);
  EXPECT_EQ(seen()[1].body, R"({"state":"closed"})");
  EXPECT_EQ(seen()[2].body, R"({"body":" done "})");
}

TEST_F(IssueTest, StateChangePreviewAndArgumentChecks) {
  ::unsetenv("TARNHOLD_TOKEN");
  ASSERT_EQ(run({"issue", "reopen", "7", "--dry-run", "-c", "back", "--json-compact"}), 0) << err();
  // Each step waits for the one before it: the GET decides whether the PATCH is needed, and the
  // comment follows the PATCH. A preview lists all of them, since it does not read the issue's
  // real state.
  EXPECT_EQ(out(),
            R"({"dry_run":true,"command":"issue reopen","method":"PATCH","path":"/repos/acme/tools/issues/7",)"
            R"("body":{"state":"open"},"repo":{"owner":"acme","name":"tools","full_name":"acme/tools"},)"
            R"("steps":[{"order":1,"method":"GET","path":"/repos/acme/tools/issues/7"},)"
            R"({"order":2,"method":"PATCH","path":"/repos/acme/tools/issues/7","body":{"state":"open"},)"
            R"("requires_response_from_step":1},{"order":3,"method":"POST","path":"/repos/acme/tools/issues/7/comments",)"
            R"("body":{"body":"back"},"requires_response_from_step":2}]})" "\n");
  ASSERT_EQ(run({"issue", "close", "7", "--dry-run"}), 0) << err();
  EXPECT_EQ(out(),
            "DRY RUN  COMMAND             METHOD  PATH\n"
            "true     issue close step 1  GET     /repos/acme/tools/issues/7\n"
            "true     issue close step 2  PATCH   /repos/acme/tools/issues/7\n");
  // Unlike view, which ignores a second argument, close insists on exactly one, so a list of
  // numbers is refused instead of closing just the first.
  for (const Words& words : {Words{"issue", "close"}, Words{"issue", "close", "7", "8"}}) {
    EXPECT_EQ(run(words), 1);
    EXPECT_EQ(err(), "Error: exactly one issue number is required\n");
  }
  EXPECT_EQ(run({"issue", "close", "x"}), 1);
  EXPECT_EQ(err(), "Error: positive issue number is required\n");
  EXPECT_EQ(clientsBuilt_, 0);
  EXPECT_TRUE(seen().empty());
}

TEST(IssueHelpers, UniqueStringsAndNumbers) {
  // Trimming comes before comparing, so " b " and "b" are one value and the blank ones vanish.
  // Case counts, and "B" sorts ahead of "a" because the order is by byte.
  EXPECT_THAT(uniqueStrings({" b ", "a", "b", "", "  ", "B"}), ElementsAre("B", "a", "b"));
  EXPECT_THAT(uniquePositiveNumbers({5, 3, 5}, "--add-sub-issue").value(), ElementsAre(3, 5));
  // One bad value refuses the whole list, and the message names the flag that was passed in.
  auto bad = uniquePositiveNumbers({4, 0}, "--add-sub-issue");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "--add-sub-issue values must be positive");
}

}  // namespace
}  // namespace tarn::commands::issue
