/*
 * Drives the issue comment, reaction, label and timeline commands end to end against canned HTTP
 * answers. Each test registers answers with reply(), starts a command line with run(), then
 * compares the exit status, the printed text and the requests that reached the server. The checks
 * rely on out(), err(), seen() and lines() describing the latest run, so they have to be read
 * before the next one. Two tests also toggle the token variable, to show at which point a command
 * first needs a login.
 */
#include <fmt/format.h>

#include "internal/commands/issue/issue_test_fixture.hpp"

namespace tarn::commands::issue {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::Answer;
using Words = std::vector<std::string>;

class CommentsTest : public testing::IssueCommandTest {
 protected:
  void SetUp() override {
    IssueCommandTest::SetUp();
    // The raw string holds a backslash and an n, which JSON decodes to a real newline. The
    // expected tables print it as \n again, so that one comment stays on one row.
    const std::string comment = R"({"id":9,"body":"line one\nline two","user":{"login":"ann"}})";
    // The second comment has no user, which gives the blank AUTHOR cell in the list output. The
    // key carries no query, yet it also has to answer the case that sends before and since.
    reply("GET /repos/acme/tools/issues/3/comments", "[" + comment + R"(,{"id":10,"body":"anonymous"}])");
    reply("GET /repos/acme/tools/issues/comments/12", comment);
    reply("POST /repos/acme/tools/issues/3/comments", comment);
    reply("PATCH /repos/acme/tools/issues/3/comments/9", comment);
    // A 204 has no body to print, so the expected deletion output is a fixed sentence, or with a
    // JSON flag an object holding the id from the command line.
    reply("DELETE /repos/acme/tools/issues/3/comments/9", Answer{204, ""});
    reply("POST /repos/acme/tools/issues/3/comments/9/reactions",
          R"({"id":77,"content":"heart","user":{"login":"ann"}})");
    reply("DELETE /repos/acme/tools/issues/3/comments/9/reactions/77", Answer{204, ""});
    reply("POST /repos/acme/tools/issues/3/reactions", R"({"id":78,"content":"+1"})");
    reply("GET /repos/acme/tools/issues/3/labels", R"([{"id":1,"name":"bug","color":"d73a4a"}])");
  }
};

// The table pins some less obvious behaviour: a body of two blanks is sent unchanged, the query
// puts before ahead of since whatever the flag order, a new reaction prints JSON even with -o
// table, and labels accepts an extra word. The view case asks for comment 12 but prints 9, the id
// in the canned answer.
TEST_F(CommentsTest, ActionsSendTheirRequestsAndPrint) {
  struct Case {
    Words words;
    std::string request;
    std::string body;
    std::string out;
  } cases[] = {
      {{"comments", "list", "3"}, "GET /repos/acme/tools/issues/3/comments", "",
       "ID  AUTHOR  BODY\n9   ann     line one\\nline two\n10          anonymous\n"},
      {{"comments", "list", "3", "--since", "2026-01-01", "--before", "2026-02-01"},
       "GET /repos/acme/tools/issues/3/comments?before=2026-02-01&since=2026-01-01", "",
       "ID  AUTHOR  BODY\n9   ann     line one\\nline two\n10          anonymous\n"},
      {{"comments", "view", "12", "--json", "--jq", ".id"}, "GET /repos/acme/tools/issues/comments/12", "", "9\n"},
      {{"comments", "create", "3", "--body", "  "}, "POST /repos/acme/tools/issues/3/comments", R"({"body":"  "})",
       "ID  AUTHOR  BODY\n9   ann     line one\\nline two\n"},
      {{"comments", "edit", "3", "9", "--body", "new"}, "PATCH /repos/acme/tools/issues/3/comments/9",
       R"({"body":"new"})", "ID  AUTHOR  BODY\n9   ann     line one\\nline two\n"},
      {{"comments", "delete", "3", "9", "-y"}, "DELETE /repos/acme/tools/issues/3/comments/9", "",
       "Deleted issue comment\n"},
      {{"comments", "delete", "3", "9", "--yes", "--json"}, "DELETE /repos/acme/tools/issues/3/comments/9", "",
       "{\n  \"comment_id\": 9\n}\n"},
      {{"reactions", "create", "3", "9", "--content", "heart", "-o", "table"},
       "POST /repos/acme/tools/issues/3/comments/9/reactions", R"({"content":"heart"})",
       "{\n  \"id\": 77,\n  \"user\": {\n    \"login\": \"ann\"\n  },\n  \"content\": \"heart\"\n}\n"},
      {{"reactions", "delete", "3", "9", "77", "--yes", "--json-compact"},
       "DELETE /repos/acme/tools/issues/3/comments/9/reactions/77", "", "{\"reaction_id\":77}\n"},
      {{"reactions", "delete", "3", "9", "77", "--yes"}, "DELETE /repos/acme/tools/issues/3/comments/9/reactions/77",
       "", "Deleted issue comment reaction\n"},
      {{"react", "3", "--content", "+1"}, "POST /repos/acme/tools/issues/3/reactions", R"({"content":"+1"})",
       "ID  CONTENT  USER\n78  +1       \n"},
      {{"labels", "3", "extra"}, "GET /repos/acme/tools/issues/3/labels", "",
       "ID  NAME  COLOR\n1   bug   d73a4a\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // The table leaves out the leading "issue" word, so it is put back here.
    Words words = {"issue"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(run(words), 0) << err();
    EXPECT_EQ(out(), c.out);
    // This must stop the test on failure, because the next two lines index the first request.
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].line(), c.request);
    EXPECT_EQ(seen()[0].body, c.body);
  }
}

// Runs every row twice. With a token the row's own message appears; without one the same words
// report the missing token, so the client must be built before ids, bodies and --yes are checked.
// Among those, ids come first: "reactions delete 3 9" lacks both the reaction id and --yes and
// reports the id.
TEST_F(CommentsTest, ClientComesBeforeIdsBodiesAndConfirmation) {
  struct Case {
    Words words;
    // Holds the message alone; the loop adds the "Error: " prefix and the newline.
    std::string err;
  } cases[] = {
      {{"comments", "list"}, "positive issue number is required"},
      {{"comments", "view"}, "positive comment id is required"},
      {{"comments", "view", "0"}, "positive comment id is required"},
      {{"comments", "create", "3"}, "--body is required"},
      {{"comments", "edit", "3", "--body", "x"}, "positive comment id is required"},
      {{"comments", "edit", "3", "9"}, "--body is required"},
      {{"comments", "delete", "3", "x", "--yes"}, "positive comment id is required"},
      {{"comments", "delete", "3", "9"}, "comment deletion requires --yes"},
      {{"reactions", "create", "3", "9"}, "--content is required"},
      {{"reactions", "delete", "3", "9", "--yes"}, "positive reaction id is required"},
      {{"reactions", "delete", "3", "9"}, "positive reaction id is required"},
      {{"reactions", "delete", "3", "9", "77"}, "reaction deletion requires --yes"},
      {{"labels", "0"}, "positive issue number is required"},
      {{"timeline"}, "positive issue number is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Words words = {"issue"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    ::setenv("TARNHOLD_TOKEN", "tok", 1);
    EXPECT_EQ(run(words), 1);
    EXPECT_EQ(err(), "Error: " + c.err + "\n");
    ::unsetenv("TARNHOLD_TOKEN");
    EXPECT_EQ(run(words), 1);
    // Only the start is compared, so text after the first line may change freely.
    EXPECT_THAT(err(), StartsWith("Error: missing Tarnhold token\n"));
  }
  EXPECT_TRUE(seen().empty());
}

// With --json-errors the refusal is an object on stderr that names the kind, the full command and
// a hint, while stdout stays empty.
TEST_F(CommentsTest, DeletionWithoutYesGetsTheConfirmationHint) {
  EXPECT_EQ(run({"issue", "comments", "delete", "3", "9", "--json-errors"}), 1);
  EXPECT_EQ(err(), R"({
  "error": "comment deletion requires --yes",
  "kind": "validation",
  "command": "issue comments delete",
  "hint": "Pass --yes to confirm this destructive operation."
}
)");
  EXPECT_EQ(out(), "");
  EXPECT_TRUE(seen().empty());
}

// The react command checks its argument count and --content before it builds a client, and a dry
// run ends before that point, so a preview works with the token unset.
TEST_F(CommentsTest, ReactPreviewNeedsNoLogin) {
  ::unsetenv("TARNHOLD_TOKEN");
  ASSERT_EQ(run({"issue", "react", "3", "--content", "rocket", "--dry-run", "--json-compact"}), 0) << err();
  EXPECT_EQ(out(), R"({"dry_run":true,"command":"issue react","method":"POST","path":"/repos/acme/tools/issues/3/reactions",)"
                   R"("body":{"content":"rocket"},"repo":{"owner":"acme","name":"tools","full_name":"acme/tools"}})"
                   "\n");
  // Unlike the earlier tables, these words are the whole command line, "issue" included.
  struct Case {
    Words words;
    std::string err;
  } cases[] = {
      {{"issue", "react", "3", "4", "--content", "x"}, "exactly one issue number is required"},
      {{"issue", "react", "3", "--dry-run"}, "--content is required"},
      {{"issue", "react", "3", "--content", "x"}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.words), 1);
    EXPECT_THAT(err(), StartsWith("Error: " + c.err + "\n"));
  }
  EXPECT_EQ(clientsBuilt_, 1);  // only the last one got as far as the client
  EXPECT_TRUE(seen().empty());
}

TEST_F(CommentsTest, TimelinePagesWithLimitAndCommentsListSendsNoPaging) {
  const std::string base = server_->baseURL() + "/api/v1/repos/acme/tools/issues/3/timeline";
  // Serves three pages of two events with ids page * 10 + i: 11, 12, 21, 22, 31 and 32.
  for (int page = 1; page <= 3; ++page) {
    std::string body = "[";
    for (int i = 1; i <= 2; ++i) {
      if (i > 1) body += ",";
      // The doubled braces are literal ones for fmt; the single pairs take the id and the page
      // number.
      body += fmt::format(R"({{"id":{},"type":"comment","body":"p{}"}})", page * 10 + i, page);
    }
    body += "]";
    // Pages 1 and 2 point to the next page by absolute URL; page 3 sends an empty Link value.
    std::string link = page < 3 ? fmt::format(R"(<{}?page={}&per_page=2>; rel="next")", base, page + 1) : "";
    reply(fmt::format("GET /repos/acme/tools/issues/3/timeline?page={}&per_page=2&since=s", page),
          Answer{200, body, {{"Link", link}}});
  }
  // A limit of 5 over pages of 2 needs three requests and drops the last event, 32. The third
  // request still asks for per_page=2, although one event is left to fetch.
  ASSERT_EQ(run({"issue", "timeline", "3", "--per-page", "2", "--limit", "5", "--since", "s"}), 0) << err();
  EXPECT_EQ(out(), "ID  TYPE     BODY\n11  comment  p1\n12  comment  p1\n21  comment  p2\n22  comment  p2\n"
                   "31  comment  p3\n");
  EXPECT_THAT(lines(), ElementsAre("GET /repos/acme/tools/issues/3/timeline?page=1&per_page=2&since=s",
                                   "GET /repos/acme/tools/issues/3/timeline?page=2&per_page=2&since=s",
                                   "GET /repos/acme/tools/issues/3/timeline?page=3&per_page=2&since=s"));

  EXPECT_EQ(run({"issue", "comments", "list", "3", "--limit", "5"}), 1);  // no paging flags there
  ASSERT_EQ(run({"issue", "comments", "list", "3", "--json-compact", "--jq", "length"}), 0);
  EXPECT_THAT(lines(), ElementsAre("GET /repos/acme/tools/issues/3/comments"));
  EXPECT_EQ(out(), "2\n");
}

}  // namespace
}  // namespace tarn::commands::issue
