// How every kind of list command treats null entries and empty answers, across the groups:
// a null entry gives no table row and is written back as null; a list's JSON is an array
// even when nothing was collected or the service answered null; a wrapper record keeps its
// own written rules.
#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "internal/commands/commands.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands {
namespace {

using Args = std::vector<std::string>;

// Runs the whole command tree and not a single group, so each case starts with its group's name.
// The config comes from the fake service, which is where the commands then send their requests.
class ListsTest : public testfixture::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    writeConfig(api_.configJSON());
  }
  // The tree is built anew for every run, so nothing parsed for one case can reach the next.
  // Returns the error text, empty on success.
  std::string run(const Args& args) {
    auto root = testfixture::testRoot();
    root->commands = NewWithFactory(std::make_shared<cmdutil::Factory>());
    return CommandTest::run(*root, args);
  }
  // One run with one answer. The output is compared whole, down to the padding and the final line
  // break.
  struct Case {
    std::string name;
    Args args;
    std::string route;  // answered with body
    std::string body;
    std::string out;
  };
  // The answer is set just before its run, because several cases use the same route with different
  // bodies. The ASSERT leaves this helper at the first failed run, so the cases after it are not
  // tried.
  void expectOutputs(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      api_.answer(c.route, 200, c.body);
      ASSERT_EQ(run(c.args), "");
      EXPECT_EQ(out_.str(), c.out);
    }
  }
  testsupport::FakeService api_;
};

TEST_F(ListsTest, NullEntriesGiveNoRowAndStayNullInJSON) {
  // The same kinds of answer go through both outputs. With a null on each side of issue 1, the
  // table has one row, while the JSON repeats all three entries. A list of nothing but null prints
  // the header alone, or [null]. In the limit case, --limit 2 on null, 1 and 2 keeps the null and
  // 1, so a null uses up a place.
  const std::vector<Case> cases = {
      // Top-level answers, tables.
      {"issue list table", {"issue", "list", "-R", "o/r"}, "GET /api/v1/repos/o/r/issues",
       R"([null,{"number":1,"state":"open","title":"a"},null])", "NUMBER  STATE  TITLE  AUTHOR\n1       open   a      \n"},
      {"only null: header alone", {"label", "list", "-R", "o/r"}, "GET /api/v1/repos/o/r/labels", "[null]",
       "ID  NAME  COLOR  EXCLUSIVE  ARCHIVED  DESCRIPTION\n"},
      {"email list table", {"email", "list"}, "GET /api/v1/user/emails", R"([null,{"email":"a@x"}])",
       "EMAIL  PRIMARY  VERIFIED  VISIBILITY\na@x    false    false     \n"},
      // A wrapper record's list.
      {"run list table", {"run", "list", "-R", "o/r"}, "GET /api/v1/repos/o/r/actions/runs",
       R"({"total_count":3,"workflow_runs":[{"id":1},null,{"id":2}]})",
       "ID  INDEX  STATUS  TITLE\n1   0              \n2   0              \n"},
      // A nested list in a table.
      {"project columns", {"project", "view", "-R", "o/r", "5"}, "GET /api/v1/repos/o/r/projects/5",
       R"({"id":5,"title":"p","columns":[null,{"id":7,"title":"todo"}]})",
       "ID  TITLE  STATE  PRIVATE  DESCRIPTION\n5   p             false    \n\n"
       "COLUMN ID  TITLE  COLOR  SORTING  DEFAULT\n7          todo          0        false\n"},
      // JSON: as received, nulls included.
      {"issue list json", {"issue", "list", "-R", "o/r", "--json-compact"}, "GET /api/v1/repos/o/r/issues",
       R"([null,{"number":1},null])", "[null,{\"number\":1},null]\n"},
      {"only null json", {"label", "list", "-R", "o/r", "--json-compact"}, "GET /api/v1/repos/o/r/labels",
       "[null]", "[null]\n"},
      {"team list json", {"team", "list", "acme", "--json-compact"}, "GET /api/v1/orgs/acme/teams",
       R"([null,{"id":3}])", "[null,{\"id\":3}]\n"},
      {"run list json", {"run", "list", "-R", "o/r", "--json-compact"}, "GET /api/v1/repos/o/r/actions/runs",
       R"({"total_count":3,"workflow_runs":[{"id":1},null,{"id":2}]})",
       "{\"total_count\":3,\"workflow_runs\":[{\"id\":1},null,{\"id\":2}]}\n"},
      {"runner list json", {"runner", "repo", "list", "-R", "o/r", "--json-compact"},
       "GET /api/v1/repos/o/r/actions/runners", R"({"total_count":2,"runners":[null,{"id":4}]})",
       "{\"total_count\":2,\"runners\":[null,{\"id\":4}]}\n"},
      {"nested labels and assignees", {"issue", "view", "-R", "o/r", "1", "--json-compact"},
       "GET /api/v1/repos/o/r/issues/1", R"({"number":1,"assignees":[null],"labels":[{"id":2},null]})",
       "{\"number\":1,\"assignees\":[null],\"labels\":[{\"id\":2},null]}\n"},
      // --limit counts the entries as sent, null ones included.
      {"limit counts nulls", {"label", "list", "-R", "o/r", "--limit", "2", "--json-compact"},
       "GET /api/v1/repos/o/r/labels", R"([null,{"id":1},{"id":2}])", "[null,{\"id\":1}]\n"},
  };
  expectOutputs(cases);
}

// Covers lists fetched with and without --limit, and "email add", whose POST is answered with a
// list too. Plain lists turn null into []. A wrapper record stays an object, and both its empty
// list and a zero total_count are left out, which leaves {}.
TEST_F(ListsTest, AListsJSONIsAnArrayWhenNothingCameBack) {
  const std::vector<Case> cases = {
      {"paged, nothing collected", {"pr", "list", "-R", "o/r", "--limit", "5", "--json-compact"},
       "GET /api/v1/repos/o/r/pulls", "[]", "[]\n"},
      {"paged, null answer", {"pr", "list", "-R", "o/r", "--limit", "5", "--json-compact"},
       "GET /api/v1/repos/o/r/pulls", "null", "[]\n"},
      {"jq sees an array", {"pr", "list", "-R", "o/r", "--limit", "5", "--json", "--jq", "length"},
       "GET /api/v1/repos/o/r/pulls", "null", "0\n"},
      {"one page, null answer", {"label", "list", "-R", "o/r", "--json-compact"}, "GET /api/v1/repos/o/r/labels",
       "null", "[]\n"},
      {"release list", {"release", "list", "-R", "o/r", "--limit", "3", "--json-compact"},
       "GET /api/v1/repos/o/r/releases", "null", "[]\n"},
      {"team list", {"team", "list", "acme", "--json-compact"}, "GET /api/v1/orgs/acme/teams", "null", "[]\n"},
      {"sub-issues", {"issue", "sub-issues", "-R", "o/r", "1", "--json-compact"},
       "GET /api/v1/repos/o/r/issues/1/sub_issues", "null", "[]\n"},
      {"issue comments", {"issue", "comments", "list", "-R", "o/r", "1", "--json-compact"},
       "GET /api/v1/repos/o/r/issues/1/comments", "null", "[]\n"},
      {"issue labels", {"issue", "labels", "-R", "o/r", "1", "--json-compact"},
       "GET /api/v1/repos/o/r/issues/1/labels", "null", "[]\n"},
      {"issue list", {"issue", "list", "-R", "o/r", "--json-compact"}, "GET /api/v1/repos/o/r/issues", "null",
       "[]\n"},
      {"email add", {"email", "add", "a@x", "--json-compact"}, "POST /api/v1/user/emails", "null", "[]\n"},
      {"repo branches", {"repo", "branches", "-R", "o/r", "--limit", "2", "--json-compact"},
       "GET /api/v1/repos/o/r/branches", "null", "[]\n"},
      // Wrapper records keep their written rules: an empty list is left out.
      {"run list", {"run", "list", "-R", "o/r", "--limit", "5", "--json-compact"},
       "GET /api/v1/repos/o/r/actions/runs", R"({"total_count":0,"workflow_runs":null})", "{}\n"},
      {"secret list", {"secret", "list", "-R", "o/r", "--json-compact"}, "GET /api/v1/repos/o/r/actions/secrets",
       "{}", "{}\n"},
  };
  expectOutputs(cases);
}

// --limit keeps the first entries as the service sent them, over pages or of one page that
// holds more than was asked for, with the page information as fetched. What lies past the
// limit is only read over: it fails the list when it is no JSON, not when it would not decode.
TEST_F(ListsTest, LimitKeepsTheFirstEntriesAcrossPagesAndOfAnOversizePage) {
  // {R} stands for a repository name that the loop at the end fills in. The endings #1 and #2
  // added to this route below mark the answers for the first and the second page.
  const std::string issues = "GET /api/v1/repos/o/{R}/issues";
  // Builds the paging headers of an answer. The last page is always named, the next one only when
  // it is above 0, so links(0, 2) describes a final page. The total is a fixed 5, whatever the
  // body holds.
  auto links = [](int next, int last) {
    std::string link = "<http://x/issues?page=" + std::to_string(last) + ">; rel=\"last\"";
    if (next > 0) link = "<http://x/issues?page=" + std::to_string(next) + ">; rel=\"next\", " + link;
    return testsupport::Headers{{"Link", link}, {"X-Total-Count", "5"}};
  };
  // The third entry is null: a limit of 4 keeps 1, 2, null and 4.
  const std::string sixIssues = R"([{"number":1},{"number":2},null,{"number":4},{"number":5},{"number":6}])";
  // Writes the end of an expected answer with --page-info: the counters, then the link fields
  // passed in as rest, then the braces that close page_info and the object around data. The start
  // page is 1 in every case.
  auto pageInfo = [](int end, int perPage, int limit, int fetched, const std::string& rest) {
    return "\"page_info\":{\"start_page\":1,\"end_page\":" + std::to_string(end) + ",\"per_page\":" +
           std::to_string(perPage) + ",\"limit\":" + std::to_string(limit) + ",\"fetched\":" +
           std::to_string(fetched) + "," + rest + "}}\n";
  };
  // What page_info must hold when the answer has neither a Link nor a total header: each field is
  // present and null.
  const std::string noLinks =
      R"("first_page":null,"prev_page":null,"next_page":null,"last_page":null,"total_pages":null,)"
      R"("remaining_pages":null,"total_count":null)";
  struct Answer {
    std::string route;
    std::string body;
    testsupport::Headers headers;
  };
  // Holds a list of answers because a run may fetch more than one page.
  struct LimitCase {
    std::string name;
    Args args;
    std::vector<Answer> answers;
    std::string out;  // or the error
  };
  // Across pages, two entries of page 1 and one of page 2 make up the limit of 3; the run ends on
  // page 2 of 3, so one page remains. In the third case page 1 returns three entries though two
  // were asked for, and page 2 adds only number 4. The entry "x" is skipped with a limit of 1 but
  // fails the list with a limit of 2. Broken JSON fails even past the limit, at offset 26 counted
  // from 0. A wrapper's total_count stays 4 when its list is cut to two.
  const std::vector<LimitCase> cases = {
      {"across pages",
       {"issue", "list", "-R", "o/{R}", "--limit", "3", "--per-page", "2", "--page-info", "--json-compact"},
       {{issues + "#1", R"([{"number":1},{"number":2}])", links(2, 3)},
        {issues + "#2", R"([{"number":3},{"number":4}])", links(3, 3)}},
       R"({"data":[{"number":1},{"number":2},{"number":3}],)" +
           pageInfo(2, 2, 3, 3,
                    R"("first_page":null,"prev_page":null,"next_page":3,"last_page":3,"total_pages":3,)"
                    R"("remaining_pages":1,"total_count":5)")},
      {"one oversize page", {"issue", "list", "-R", "o/{R}", "--limit", "4", "--page-info", "--json-compact"},
       {{issues, sixIssues, {}}},
       R"({"data":[{"number":1},{"number":2},null,{"number":4}],)" + pageInfo(1, 30, 4, 4, noLinks)},
      {"oversize page, then the next",
       {"issue", "list", "-R", "o/{R}", "--limit", "4", "--per-page", "2", "--json-compact"},
       {{issues + "#1", R"([{"number":1},{"number":2},{"number":3}])", links(2, 2)},
        {issues + "#2", R"([{"number":4},{"number":5},{"number":6}])", links(0, 2)}},
       "[{\"number\":1},{\"number\":2},{\"number\":3},{\"number\":4}]\n"},
      {"table of an oversize page", {"issue", "list", "-R", "o/{R}", "--limit", "1"}, {{issues, sixIssues, {}}},
       "NUMBER  STATE  TITLE  AUTHOR\n1                     \n"},
      {"past the limit, no issue", {"issue", "list", "-R", "o/{R}", "--limit", "1", "--json-compact"},
       {{issues, R"([{"number":1},{"number":"x"},7])", {}}}, "[{\"number\":1}]\n"},
      {"past the limit, no JSON", {"issue", "list", "-R", "o/{R}", "--limit", "1", "--json-compact"},
       {{issues, R"([{"number":1},{"number":2,}])", {}}}, "json: invalid character '}' at offset 26"},
      {"within the limit, no issue", {"issue", "list", "-R", "o/{R}", "--limit", "2", "--json-compact"},
       {{issues, R"([{"number":1},{"number":"x"}])", {}}},
       "json: cannot decode string into Issue.number of type integer"},
      {"a wrapper record's list", {"run", "list", "-R", "o/{R}", "--limit", "2", "--json-compact"},
       {{"GET /api/v1/repos/o/{R}/actions/runs",
         R"({"workflow_runs":[{"id":1},{"id":2},{"id":3},{"id":4}],"total_count":4})", {}}},
       "{\"total_count\":4,\"workflow_runs\":[{\"id\":1},{\"id\":2}]}\n"},
  };
  // Each case on a repository of its own, so that no answer of another is left to be found.
  int n = 0;
  for (const auto& c : cases) {
    // Names the case in a failure, since the checks below are the same lines for all of them.
    SCOPED_TRACE(c.name);
    const std::string repo = "r" + std::to_string(++n);
    // Works on a copy, so the table of cases stays as written. Only the first {R} is replaced,
    // which is enough because no route or argument holds more than one; text without it comes back
    // unchanged.
    auto own = [&](std::string text) {
      if (auto at = text.find("{R}"); at != std::string::npos) text.replace(at, 3, repo);
      return text;
    };
    // All the answers must be in place before the run, which may ask for its second page at once.
    for (const auto& a : c.answers) api_.answer(own(a.route), 200, a.body, a.headers);
    Args args;
    for (const auto& arg : c.args) args.push_back(own(arg));
    const std::string failed = run(args);
    // A failed run is compared by its error text, so the cases that expect an error need no branch
    // of their own, and an unexpected error shows up in the mismatch.
    EXPECT_EQ(failed.empty() ? out_.str() : failed, c.out);
  }
}

}  // namespace
}  // namespace tarn::commands
