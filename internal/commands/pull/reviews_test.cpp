/*
 * Runs the review commands through the application's entry and checks the order of argument
 * errors, the dry-run previews, the requests sent with their printed output, and the paging query
 * of the list. Most cases sit in tables of arguments, and the repository is given with -R because
 * the fixture finds none from git. Where the token is unset, an argument error or a finished
 * preview shows that no client was needed. seen() is read to show that no request went out.
 */
#include "internal/commands/pull/reviews.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/pull/test_fixture.hpp"

namespace tarn::commands::pull {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;
using Args = std::vector<std::string>;

class PullReviews : public pulltest::PullTest {
 protected:
  // base is taken by value, so the arguments in the case table stay as they are and the extended
  // copy is returned.
  static Args with(Args base, const Args& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  }
};

// Every check of the mutating actions comes before the client: none needs a login.
TEST_F(PullReviews, InputIsCheckedInOrderBeforeAnyClient) {
  ::unsetenv("TARNHOLD_TOKEN");
  // Several cases break more than one rule and so fix which check wins. delete 5 lacks both the
  // review id and --yes, and must report the id, since the arguments are parsed before --yes is
  // read. create 5 6 lacks a body too, and must report the count.
  struct Case {
    Args args;
    std::string error;
  } cases[] = {
      {{"pr", "review", "5", "6", "--approve"}, "exactly one pull request number is required"},
      {{"pr", "review", "--approve"}, "exactly one pull request number is required"},
      {{"pr", "review", "0", "--approve"}, "positive pull request number is required"},
      {{"pr", "review", "5"}, "exactly one review state flag is required"},
      {{"pr", "review", "5", "--approve", "--comment", "-b", "x"}, "exactly one review state flag is required"},
      {{"pr", "review", "5", "--request-changes", "--body", "   "},
       "--body is required for comment and request-changes reviews"},
      {{"pr", "review", "5", "--comment"}, "--body is required for comment and request-changes reviews"},
      {{"pr", "reviews", "delete", "5"}, "pull request number and review id are required"},
      {{"pr", "reviews", "delete", "5", "0", "--yes"}, "positive review id is required"},
      {{"pr", "reviews", "delete", "5", "x", "--yes"}, "positive review id is required"},
      {{"pr", "reviews", "delete", "5", "9", "--dry-run"}, "review deletion requires --yes"},
      {{"pr", "reviews", "submit", "5", "9"}, "exactly one review state flag is required"},
      {{"pr", "reviews", "submit", "5", "9", "--request-changes"},
       "--body is required for comment and request-changes reviews"},
      {{"pr", "reviews", "submit", "5", "9", "--pending"}, "unknown flag: --pending"},
      // Two numbers fail before any flag is looked at.
      {{"pr", "comments", "create", "5", "6"}, "exactly one pull request number is required"},
      {{"pr", "comments", "create", "5", "--body", " ", "--reply-to", "12"}, "--body is required"},
      {{"pr", "comments", "create", "5", "-b", "x", "--reply-to", "0"}, "--reply-to must be a positive comment id"},
      {{"pr", "comments", "create", "5", "-b", "x", "--reply-to", "12", "--side="},
       "--reply-to cannot be combined with inline comment flags"},
      {{"pr", "comments", "create", "5", "-b", "x", "--reply-to", "12", "--line", "3"},
       "--reply-to cannot be combined with inline comment flags"},
      {{"pr", "comments", "create", "5", "-b", "x", "--commit-id", "abc", "--path", "a.c"},
       "--commit-id, --line, and --path are required for an inline comment"},
      {{"pr", "comments", "create", "5", "-b", "x", "--commit-id", " ", "--line", "3", "--path", "a.c"},
       "--commit-id, --line, and --path are required for an inline comment"},
      {{"pr", "comments", "create", "5", "-b", "x", "--commit-id", "abc", "--line", "3", "--path", "a.c"},
       "--side must be LEFT or RIGHT"},
      {{"pr", "comments", "create", "5", "-b", "x", "--commit-id", "abc", "--line", "3", "--path", "a.c", "--side",
        "middle"},
       "--side must be LEFT or RIGHT"},
  };
  // The repository is appended to each case, so a failure can't come from an unresolved
  // repository, which would be reported ahead of the expected error.
  for (const auto& c : cases) {
    EXPECT_EQ(run(with(c.args, {"-R", "acme/tools"})), 1) << c.error;
    EXPECT_THAT(err(), HasSubstr(c.error));
    // The exit status alone would not tell a local refusal from an error answered by the service,
    // so the recorded requests are checked as well.
    EXPECT_TRUE(seen().empty()) << c.error;
  }
  // The refusal without --yes carries the frame's hint.
  EXPECT_EQ(run({"pr", "reviews", "delete", "5", "9", "--dry-run", "-R", "acme/tools", "--json-errors"}), 1);
  // Only the presence of the key is tested, so the wording of the hint can change freely.
  EXPECT_THAT(err(), HasSubstr("\"hint\""));
}

TEST_F(PullReviews, PreviewsShowTheRequestAndSendNothing) {
  ::unsetenv("TARNHOLD_TOKEN");
  // The first case expects a body of just the event: an empty review text and an empty commit id
  // are left out, not sent as empty strings. The second shows that --approve=false does not count
  // as a chosen state, and the submit case that the spaces around " Fix " survive.
  struct Case {
    Args args;
    std::string method;
    std::string path;
    const char* body;  // null: no body
  } cases[] = {
      {{"pr", "review", "5", "--approve"}, "POST", "/repos/acme/tools/pulls/5/reviews", R"({"event":"APPROVED"})"},
      {{"pr", "review", "5", "--approve=false", "--comment", "-b", "Looks off", "--commit-id", "abc"},
       "POST",
       "/repos/acme/tools/pulls/5/reviews",
       R"({"body":"Looks off","commit_id":"abc","event":"COMMENT"})"},
      {{"pr", "review", "5", "--pending"}, "POST", "/repos/acme/tools/pulls/5/reviews", R"({"event":"PENDING"})"},
      {{"pr", "reviews", "delete", "5", "9", "--yes"}, "DELETE", "/repos/acme/tools/pulls/5/reviews/9", nullptr},
      {{"pr", "reviews", "submit", "5", "9", "--request-changes", "-b", " Fix "},
       "POST",
       "/repos/acme/tools/pulls/5/reviews/9/events",
       R"({"body":" Fix ","event":"REQUEST_CHANGES"})"},
      {{"pr", "comments", "create", "5", "-b", "Why?", "--reply-to", "12"},
       "POST",
       "/repos/acme/tools/pulls/5/comments",
       R"({"body":"Why?","in_reply_to":12})"},
      {{"pr", "comments", "create", "5", "-b", "Here", "--commit-id", "abc", "--line", "3", "--path", "src/a.c",
        "--side", " left "},
       "POST",
       "/repos/acme/tools/pulls/5/comments",
       R"({"body":"Here","commit_id":"abc","line":3,"path":"src/a.c","side":"LEFT"})"},
  };
  for (const auto& c : cases) {
    // A failure ends the test here, because the output of a failed run could not be parsed as the
    // expected document below.
    ASSERT_EQ(run(with(c.args, {"-R", "acme/tools", "--dry-run", "--json-compact"})), 0) << err();
    EXPECT_TRUE(seen().empty());
    // The command name is rebuilt from the arguments. review stands alone after pr, while the
    // others take two words, so delete gives "pr reviews delete".
    Json want = {{"dry_run", true},
                 {"command", c.args[1] == "review" ? "pr review" : "pr " + c.args[1] + " " + c.args[2]},
                 {"method", c.method},
                 {"path", c.path},
                 {"repo", {{"owner", "acme"}, {"name", "tools"}, {"full_name", "acme/tools"}}}};
    // For the delete the key itself must be absent, as the whole documents are compared.
    if (c.body != nullptr) want["body"] = Json::parse(c.body);
    // Both sides are parsed JSON, so key order and spacing play no part.
    EXPECT_EQ(Json::parse(out()), want) << c.path;
  }
}

// The same actions without --dry-run: the answers are registered first, then each case checks the
// method and path that arrived and the exact text printed.
TEST_F(PullReviews, ActionsSendTheirRequestAndPrint) {
  // In the raw string, \n is a JSON escape, so the parsed body holds a real line break. The table
  // must print it as a backslash and an n, which keeps the review on one row.
  const std::string review = R"({"id":9,"state":"APPROVED","user":{"login":"bo"},"commit_id":"abc","body":"Fine\nby me"})";
  answer("POST /repos/acme/tools/pulls/5/reviews", review);
  answer("POST /repos/acme/tools/pulls/5/reviews/9/events", review);
  answer("DELETE /repos/acme/tools/pulls/5/reviews/9", pulltest::Answer{.status = 204});
  // The answer has no user, so the USER cell of the comment table must come out blank. Status 201
  // has to count as success just like 200.
  answer("POST /repos/acme/tools/pulls/5/comments", R"({"id":44,"path":"a.c","position":3,"body":"Why?"})", 201);
  const std::string reviewTable = "ID  STATE     USER  COMMIT  BODY\n9   APPROVED  bo    abc     Fine\\nby me\n";
  // Delete appears twice because its output has two forms: a plain sentence by default, and the
  // two numbers as an object with --json-compact.
  struct Case {
    Args args;
    std::string method;
    std::string path;
    std::string out;
  } cases[] = {
      {{"pr", "review", "5", "--approve"}, "POST", "/repos/acme/tools/pulls/5/reviews", reviewTable},
      {{"pr", "reviews", "submit", "5", "9", "--approve"}, "POST", "/repos/acme/tools/pulls/5/reviews/9/events",
       reviewTable},
      {{"pr", "reviews", "delete", "5", "9", "-y"}, "DELETE", "/repos/acme/tools/pulls/5/reviews/9",
       "Deleted pull request review\n"},
      {{"pr", "reviews", "delete", "5", "9", "--yes", "--json-compact"}, "DELETE",
       "/repos/acme/tools/pulls/5/reviews/9", "{\"number\":5,\"review_id\":9}\n"},
      {{"pr", "comments", "create", "5", "-b", "Why?", "--reply-to", "12"}, "POST", "/repos/acme/tools/pulls/5/comments",
       "ID  USER  PATH  POSITION  BODY\n44        a.c   3         Why?\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(with(c.args, {"-R", "acme/tools"})), 0) << err();
    auto s = only();
    EXPECT_EQ(s.method, c.method);
    EXPECT_EQ(s.path, c.path);
    EXPECT_EQ(out(), c.out) << c.path;
  }
  // Service errors come back unchanged.
  EXPECT_EQ(run({"pr", "reviews", "delete", "5", "10", "--yes", "-R", "acme/tools"}), 1);
  // No answer is registered for review 10, and the resulting 404 must be printed as it came, with
  // nothing added about the review.
  EXPECT_EQ(err(), "Error: Not Found (status 404)\n");
}

TEST_F(PullReviews, ListSendsThePageSizeAsLimitAndCountsArgumentsLast) {
  answer("GET /repos/acme/tools/pulls/5/reviews", R"([{"id":9,"state":"COMMENT","body":"x"}])");
  // With no flags the query carries page 1 and a limit of 30. Zeros are dropped from the query and
  // not sent as limit=0, so the last case expects an empty one.
  struct Case {
    Args flags;
    std::string query;
  } cases[] = {
      {{}, "limit=30&page=1"},
      {{"--page", "2", "--per-page", "10"}, "limit=10&page=2"},
      {{"--per-page", "0", "--page", "0"}, ""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(with({"pr", "reviews", "list", "5", "-R", "acme/tools"}, c.flags)), 0) << err();
    EXPECT_EQ(only().query, c.query);
  }
  // out() now holds the table of the last case. The review has neither user nor commit, so both
  // columns stay blank but keep their width.
  EXPECT_EQ(out(), "ID  STATE    USER  COMMIT  BODY\n9   COMMENT                x\n");

  EXPECT_EQ(run({"pr", "reviews", "list", "5", "6", "-R", "acme/tools"}), 1);
  // With the token still set, the client can be made and the argument count is what fails.
  EXPECT_EQ(err(), "Error: exactly one pull request number is required\n");
  ::unsetenv("TARNHOLD_TOKEN");
  EXPECT_EQ(run({"pr", "reviews", "list", "5", "6", "-R", "acme/tools"}), 1);
  // The same arguments now give a different error, which pins down that the list action makes its
  // client before it counts.
  EXPECT_THAT(err(), HasSubstr("missing Tarnhold token"));
  EXPECT_TRUE(seen().empty());
}

}  // namespace
}  // namespace tarn::commands::pull
