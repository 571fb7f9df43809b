/*
 * Runs `issue edit` against canned answers and checks the exit code, the requests in order, their
 * bodies and the printed text. The fixture registers one answer per route for issue 5, and a test
 * overrides a route with reply() or looks at each request through handler_. The loops compare
 * lines(), seen(), out() and err() with a single case's values, so they rely on these describing
 * the latest run. Flag checks come first in the command, then the PATCH, then sub-issue removals
 * and additions. The last test calls applyStringChanges, which works out complete label and
 * assignee lists, directly.
 */
#include <fmt/format.h>

#include "internal/commands/issue/issue_test_fixture.hpp"
#include "internal/commands/issue/shared.hpp"

namespace tarn::commands::issue {
namespace {

using ::testing::ElementsAre;
using testing::Answer;
using Words = std::vector<std::string>;

// GET answers with the title "Read" and PATCH with "Patched", so the printed title tells which
// answer the command used. The stored labels are unsorted and one login is padded with blanks,
// which lets the expected patches show both sorting and trimming.
class EditTest : public testing::IssueCommandTest {
 protected:
  void SetUp() override {
    IssueCommandTest::SetUp();
    reply("GET /repos/acme/tools/issues/5",
          R"({"number":5,"title":"Read","state":"open","assignees":[{"login":"bo"},{"login":" al "}],)"
          R"("labels":[{"name":"docs"},{"name":"api"}]})");
    reply("PATCH /repos/acme/tools/issues/5", R"({"number":5,"title":"Patched","state":"open"})");
    reply("POST /repos/acme/tools/issues/5/sub_issues", R"({"number":5})");
    // An empty 204 answer has to count as a successful removal.
    reply("DELETE /repos/acme/tools/issues/5/sub_issues", Answer{204, ""});
  }
};

// With the token unset, a case that expects a flag error also proves that this check comes before
// the client is made. The last case passes the flag checks and therefore ends at the missing
// token.
TEST_F(EditTest, ChecksInOrderBeforeAnyClient) {
  ::unsetenv("TARNHOLD_TOKEN");
  // The cases pin precedence as well as wording. A bad removal is reported before a bad addition,
  // and for "6,4" in both lists the lower number, 4, is named. `--replace-parent=false` still
  // needs --add-sub-issue, because giving the flag counts, whatever its value. Neither
  // --replace-parent nor --dry-run counts as a change by itself.
  struct Case {
    Words args;
    std::string err;
  } cases[] = {
      {{}, "exactly one issue number is required"},
      {{"5", "6", "--title", "T"}, "exactly one issue number is required"},
      {{"0", "--title", "T"}, "positive issue number is required"},
      {{"5"}, "at least one issue field or add/remove flag is required"},
      {{"5", "--replace-parent"}, "at least one issue field or add/remove flag is required"},
      {{"5", "--dry-run"}, "at least one issue field or add/remove flag is required"},
      {{"5", "--remove-sub-issue", "0", "--add-sub-issue", "-1"}, "--remove-sub-issue values must be positive"},
      {{"5", "--add-sub-issue", "0"}, "--add-sub-issue values must be positive"},
      {{"5", "--add-sub-issue", "4", "--remove-sub-issue", "4"},
       "issue #4 cannot be both added and removed as a sub-issue"},
      {{"5", "--add-sub-issue", "6,4", "--remove-sub-issue", "6,4"},
       "issue #4 cannot be both added and removed as a sub-issue"},
      {{"5", "--replace-parent", "--remove-sub-issue", "3"}, "--replace-parent requires --add-sub-issue"},
      {{"5", "--replace-parent=false", "--title", "T"}, "--replace-parent requires --add-sub-issue"},
      {{"5", "--title", "T"}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Words words = {"issue", "edit"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(words), 1);
    // The newline makes the prefix cover the whole first line, so extra text after the expected
    // message fails the case.
    EXPECT_THAT(err(), ::testing::StartsWith("Error: " + c.err + "\n"));
  }
  EXPECT_TRUE(seen().empty());
}

// A list change reads the issue first and then sends the full resulting list: docs and api plus ui
// become ["api","docs","ui"]. Without a list flag there is nothing to merge, so the GET is left
// out.
TEST_F(EditTest, PatchCarriesEveryGivenFieldAndCompleteLists) {
  // Removing the absent "x" still sends the trimmed, sorted list. Removing both labels sends []
  // rather than dropping the key, and "bo", both removed and added, stays. In the last case an
  // empty string, 0 and -1 are sent because their flags were given.
  struct Case {
    Words flags;
    std::vector<std::string> requests;
    std::string patch;
  } cases[] = {
      {{"--add-label", "ui"},
       {"GET /repos/acme/tools/issues/5", "PATCH /repos/acme/tools/issues/5"},
       R"({"labels":["api","docs","ui"]})"},
      {{"--remove-assignee", "x"},
       {"GET /repos/acme/tools/issues/5", "PATCH /repos/acme/tools/issues/5"},
       R"({"assignees":["al","bo"]})"},
      {{"--remove-label", "api,docs", "--add-assignee", "bo", "--remove-assignee", "bo"},
       {"GET /repos/acme/tools/issues/5", "PATCH /repos/acme/tools/issues/5"},
       R"({"assignees":["al","bo"],"labels":[]})"},
      {{"--title", "", "--body", "B", "--due-date", "", "--type", "bug", "--project-id", "0",
        "--project-status-id", "-1"},
       {"PATCH /repos/acme/tools/issues/5"},
       R"({"project_id":0,"project_status_id":-1,"title":"","body":"B","due_date":"","type":"bug"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    Words words = {"issue", "edit", "5"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(run(words), 0) << err();
    EXPECT_EQ(lines(), c.requests);
    // No case here changes sub-issues, so the PATCH is the last request. The comparison is on
    // exact text, which makes key order part of the expectation.
    EXPECT_EQ(seen().back().body, c.patch);
    EXPECT_EQ(out(), "NUMBER  STATE  TITLE    AUTHOR\n5       open   Patched  \n");
  }
}

// Sub-issue changes are sent one request per number, removals first, each group in ascending order
// and without duplicates.
TEST_F(EditTest, SubIssueChangesRunRemovalsThenAdditionsAscending) {
  // "5,3,5" becomes 3 and 5, and the two separate removal flags, 9 and 2, become 2 and 9.
  ASSERT_EQ(run({"issue", "edit", "5", "--add-sub-issue", "5,3,5", "--remove-sub-issue", "9", "--remove-sub-issue",
                 "2", "--replace-parent", "--json", "--jq", ".title"}),
            0)
      << err();
  EXPECT_THAT(lines(), ElementsAre("DELETE /repos/acme/tools/issues/5/sub_issues",
                                   "DELETE /repos/acme/tools/issues/5/sub_issues",
                                   "POST /repos/acme/tools/issues/5/sub_issues",
                                   "POST /repos/acme/tools/issues/5/sub_issues", "GET /repos/acme/tools/issues/5"));
  // Both DELETE lines are alike, and so are both POST lines, so only the bodies can show the order
  // within each group. They also show that replace_parent goes with additions and not with
  // removals; the final empty body belongs to the GET.
  std::vector<std::string> bodies;
  for (const auto& s : seen()) bodies.push_back(s.body);
  EXPECT_THAT(bodies, ElementsAre(R"({"sub_issue_number":2})", R"({"sub_issue_number":9})",
                                  R"({"replace_parent":true,"sub_issue_number":3})",
                                  R"({"replace_parent":true,"sub_issue_number":5})", ""));
  EXPECT_EQ(out(), "Read\n");  // only sub-issue changes: the issue is read again

  // With a PATCH, the printed issue is its answer, read before the sub-issue changes.
  ASSERT_EQ(run({"issue", "edit", "5", "--title", "T", "--add-sub-issue", "3", "--json", "--jq", ".title"}), 0);
  EXPECT_THAT(lines(), ElementsAre("PATCH /repos/acme/tools/issues/5", "POST /repos/acme/tools/issues/5/sub_issues"));
  // Without --replace-parent the key is left out of the body instead of being sent as false.
  EXPECT_EQ(seen()[1].body, R"({"sub_issue_number":3})");
  EXPECT_EQ(out(), "Patched\n");
}

TEST_F(EditTest, FirstSubIssueFailureStopsAndCountsWhatWasDone) {
  // The service refuses every change of sub-issue 4, without a message of its own.
  handler_ = [](const testing::Seen& s) -> std::optional<Answer> {
    // The number is the last key in the body, so ":4}" matches 4 but not 14, with or without
    // replace_parent before it.
    if (s.body.ends_with(":4}")) return Answer{422, ""};
    // An empty optional leaves the request to the answers registered in SetUp.
    return std::nullopt;
  };
  // The total counts removals and additions together. In the first case 1 is removed and 3 added
  // before 4 fails, hence 2 of 4, and 6 is not sent. In the second, a failed removal also holds
  // back the addition of 2. The PATCH of the third case is not counted, hence 0 of 1.
  struct Case {
    Words flags;
    std::vector<std::string> requests;
    std::string err;
  } cases[] = {
      {{"--remove-sub-issue", "1", "--add-sub-issue", "6,4,3"},
       {"DELETE /repos/acme/tools/issues/5/sub_issues", "POST /repos/acme/tools/issues/5/sub_issues",
        "POST /repos/acme/tools/issues/5/sub_issues"},
       "completed 2 of 4 sub-issue changes; adding issue #4 failed: tarnhold: 422"},
      {{"--remove-sub-issue", "4,1", "--add-sub-issue", "2"},
       {"DELETE /repos/acme/tools/issues/5/sub_issues", "DELETE /repos/acme/tools/issues/5/sub_issues"},
       "completed 1 of 3 sub-issue changes; removing issue #4 failed: tarnhold: 422"},
      {{"--title", "T", "--add-sub-issue", "4"},
       {"PATCH /repos/acme/tools/issues/5", "POST /repos/acme/tools/issues/5/sub_issues"},
       "completed 0 of 1 sub-issue changes; adding issue #4 failed: tarnhold: 422"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    Words words = {"issue", "edit", "5"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(run(words), 1);
    EXPECT_EQ(lines(), c.requests);
    EXPECT_THAT(err(), ::testing::StartsWith("Error: " + c.err));
    // Nothing is printed as a result after a failure, even when the PATCH before it succeeded.
    EXPECT_EQ(out(), "");
  }
}

// The addition succeeds and only the read that follows it fails. The exit code is still 1, but the
// message says that the changes were made, so a user knows not to repeat them.
TEST_F(EditTest, RefreshFailureAfterAllChanges) {
  reply("GET /repos/acme/tools/issues/5", Answer{500, ""});
  EXPECT_EQ(run({"issue", "edit", "5", "--add-sub-issue", "3"}), 1);
  EXPECT_THAT(err(), ::testing::StartsWith(
                         "Error: all 1 sub-issue changes completed, but refreshing issue #5 failed: tarnhold: 500"));
}

// A preview has to work without a token. As it can't read the current lists, it shows additions
// and removals instead of a final list, and marks the PATCH as depending on the answer to step 1.
TEST_F(EditTest, PreviewShowsEveryStepWithoutAClient) {
  ::unsetenv("TARNHOLD_TOKEN");
  ASSERT_EQ(run({"issue", "edit", "5", "--add-label", "ui", "--remove-sub-issue", "2", "--add-sub-issue", "3",
                 "--dry-run", "--json"}),
            0)
      << err();
  EXPECT_EQ(out(), R"({
  "dry_run": true,
  "command": "issue edit",
  "method": "GET",
  "path": "/repos/acme/tools/issues/5",
  "body": {
    "labels": {
      "add": [
        "ui"
      ],
      "remove": []
    },
    "sub_issues": {
      "add": [
        3
      ],
      "remove": [
        2
      ],
      "replace_parent": false
    }
  },
  "repo": {
    "owner": "acme",
    "name": "tools",
    "full_name": "acme/tools"
  },
  "steps": [
    {
      "order": 1,
      "method": "GET",
      "path": "/repos/acme/tools/issues/5"
    },
    {
      "order": 2,
      "method": "PATCH",
      "path": "/repos/acme/tools/issues/5",
      "body": {
        "labels": {
          "add": [
            "ui"
          ],
          "remove": []
        }
      },
      "requires_response_from_step": 1
    },
    {
      "order": 3,
      "method": "DELETE",
      "path": "/repos/acme/tools/issues/5/sub_issues",
      "body": {
        "sub_issue_number": 2
      }
    },
    {
      "order": 4,
      "method": "POST",
      "path": "/repos/acme/tools/issues/5/sub_issues",
      "body": {
        "sub_issue_number": 3
      }
    }
  ]
}
)");

  // The top-level method is that of the first step, while the top-level path stays the issue's,
  // even when that step goes to /sub_issues. The top-level body gathers all changes and always
  // spells out replace_parent for sub-issues; a step's body has it only when set. " x " is trimmed
  // to "x".
  struct Case {
    Words flags;
    std::string json;
  } cases[] = {
      {{"--title", "T"},
       R"({"dry_run":true,"command":"issue edit","method":"PATCH","path":"/repos/acme/tools/issues/5",)"
       R"("body":{"title":"T"},"repo":{"owner":"acme","name":"tools","full_name":"acme/tools"},)"
       R"("steps":[{"order":1,"method":"PATCH","path":"/repos/acme/tools/issues/5","body":{"title":"T"}}]})"},
      {{"--project-id", "0", "--remove-assignee", " x ", "--add-sub-issue", "7", "--replace-parent"},
       R"({"dry_run":true,"command":"issue edit","method":"GET","path":"/repos/acme/tools/issues/5",)"
       R"("body":{"project_id":0,"assignees":{"add":[],"remove":["x"]},)"
       R"("sub_issues":{"add":[7],"remove":[],"replace_parent":true}},)"
       R"("repo":{"owner":"acme","name":"tools","full_name":"acme/tools"},)"
       R"("steps":[{"order":1,"method":"GET","path":"/repos/acme/tools/issues/5"},)"
       R"({"order":2,"method":"PATCH","path":"/repos/acme/tools/issues/5",)"
       R"("body":{"project_id":0,"assignees":{"add":[],"remove":["x"]}},"requires_response_from_step":1},)"
       R"({"order":3,"method":"POST","path":"/repos/acme/tools/issues/5/sub_issues",)"
       R"("body":{"replace_parent":true,"sub_issue_number":7}}]})"},
      {{"--remove-sub-issue", "2"},
       R"({"dry_run":true,"command":"issue edit","method":"DELETE","path":"/repos/acme/tools/issues/5",)"
       R"("body":{"sub_issues":{"add":[],"remove":[2],"replace_parent":false}},)"
       R"("repo":{"owner":"acme","name":"tools","full_name":"acme/tools"},)"
       R"("steps":[{"order":1,"method":"DELETE","path":"/repos/acme/tools/issues/5/sub_issues",)"
       R"("body":{"sub_issue_number":2}}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    Words words = {"issue", "edit", "5", "--dry-run", "--json-compact"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(run(words), 0) << err();
    EXPECT_EQ(out(), c.json + "\n");
  }
  // The counter catches a client that was built but sent nothing, which seen() alone would miss.
  EXPECT_EQ(clientsBuilt_, 0);
  EXPECT_TRUE(seen().empty());
}

// Values are trimmed, blanks dropped, removals applied before additions, and the result sorted.
// Removing " b" while adding "b " therefore keeps "b", removing the absent "x" changes nothing,
// and removing the last value gives an empty list.
TEST(ApplyStringChanges, CompleteSortedSet) {
  struct Case {
    std::vector<std::string> current, removals, additions, want;
  } cases[] = {
      {{"docs", "api"}, {}, {"ui"}, {"api", "docs", "ui"}},
      {{" a ", ""}, {"x"}, {}, {"a"}},
      {{"a", "b"}, {" b"}, {"b "}, {"a", "b"}},
      {{"a"}, {"a"}, {}, {}},
  };
  // Removals come before additions in the call; both have the same type, so a swap would still
  // compile.
  for (const auto& c : cases) EXPECT_EQ(applyStringChanges(c.current, c.removals, c.additions), c.want);
}

}  // namespace
}  // namespace tarn::commands::issue
