/*
 * Checks the linked branch and pull request commands at two levels. The first test calls
 * developmentOptions directly and compares the JSON it would send, or its error. The fixture tests
 * then run whole commands against canned answers, covering the table output, the preview without a
 * token, and answers that mix results with item errors.
 */
#include "internal/commands/issue/issue_test_fixture.hpp"
#include "internal/commands/issue/shared.hpp"

namespace tarn::commands::issue {
namespace {

using ::testing::StartsWith;
using testing::Answer;
using Words = std::vector<std::string>;

// The rows fix the parsing rules: the text is split at the first colon, a comma stays in the
// branch name, and repeated pulls are matched by number, so 7, 07 and +7 merge while " 7" is
// refused. The row with a bad branch and a bad pull expects the branch error, since branches are
// parsed first.
TEST(DevelopmentOptions, ParsesBranchesThenPulls) {
  struct Case {
    Words branches, pulls;
    std::string body;  // the option's JSON, or "error: " and the message
  } cases[] = {
      {{"o/r:feature/login"}, {}, R"({"branches":[{"owner_name":"o","repo_name":"r","name":"feature/login"}]})"},
      {{"o/r:a,b", "o/r:x:y"}, {},
       R"({"branches":[{"owner_name":"o","repo_name":"r","name":"a,b"},{"owner_name":"o","repo_name":"r","name":"x:y"}]})"},
      {{"o/r:main", "o/r:main", " o/r:main"}, {},
       R"({"branches":[{"owner_name":"o","repo_name":"r","name":"main"},{"owner_name":" o","repo_name":"r","name":"main"}]})"},
      {{}, {"o/r:7", "o/r:07", "o/r:+7", "o/s:7"},
       R"({"pulls":[{"owner_name":"o","repo_name":"r","number":7},{"owner_name":"o","repo_name":"s","number":7}]})"},
      {{"o/r/x:b"}, {}, "error: --branch requires owner/repo:branch"},
      {{"o/r:"}, {}, "error: --branch requires owner/repo:branch"},
      {{"o/r: "}, {}, "error: --branch requires owner/repo:branch"},
      {{"o/ :b"}, {}, "error: --branch requires owner/repo:branch"},
      {{"main"}, {}, "error: --branch requires owner/repo:branch"},
      {{}, {"o/r"}, "error: --pull requires owner/repo:pull"},
      {{}, {"/r:7"}, "error: --pull requires owner/repo:pull"},
      {{}, {"o/r:0"}, "error: --pull requires a positive pull request number"},
      {{}, {"o/r:abc"}, "error: --pull requires a positive pull request number"},
      {{}, {"o/r: 7"}, "error: --pull requires a positive pull request number"},
      {{"bad"}, {"o/r:0"}, "error: --branch requires owner/repo:branch"},
      {{}, {}, "error: at least one --branch or --pull is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.branches) + ::testing::PrintToString(c.pulls));
    auto opt = developmentOptions(c.branches, c.pulls);
    // Success and failure are folded into one string, so a single column can hold either outcome.
    EXPECT_EQ(opt ? platform::json::marshal(*opt, false).value() : "error: " + opt.error().message(), c.body);
  }
}

class DevelopmentTest : public testing::IssueCommandTest {};

// The comma in "a,b" has to survive from the command line to the request body. The table is filled
// from the server's answer, not from the flags, which is why the pull row shows a URL.
TEST_F(DevelopmentTest, LinkSendsValuesUnsplitAndPrintsTheAnswer) {
  reply("POST /repos/acme/tools/issues/5/development",
        R"({"branches":[{"name":"a,b","repository":{"full_name":"o/r"}}],)"
        R"("pulls":[{"number":7,"html_url":"https://tarnhold.example/o/r/pulls/7"}]})");
  ASSERT_EQ(run({"issue", "development", "link", "5", "--branch", "o/r:a,b", "--pull", "o/r:7"}), 0) << err();
  EXPECT_EQ(out(), "TYPE    RESOURCE                              DETAIL\n"
                   "branch  o/r                                   a,b\n"
                   "pull    https://tarnhold.example/o/r/pulls/7  7\n");
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].body, R"({"branches":[{"owner_name":"o","repo_name":"r","name":"a,b"}],)"
                            R"("pulls":[{"owner_name":"o","repo_name":"r","number":7}]})");
}

// A dry run prints the request it would send and exits with 0 while the token is unset.
TEST_F(DevelopmentTest, PreviewNeedsNoLogin) {
  ::unsetenv("TARNHOLD_TOKEN");
  ASSERT_EQ(run({"issue", "development", "unlink", "5", "--pull", "o/r:7", "--dry-run", "--json-compact"}), 0)
      << err();
  EXPECT_EQ(out(), R"({"dry_run":true,"command":"issue development unlink","method":"DELETE",)"
                   R"("path":"/repos/acme/tools/issues/5/development",)"
                   R"("body":{"pulls":[{"owner_name":"o","repo_name":"r","number":7}]},)"
                   R"("repo":{"owner":"acme","name":"tools","full_name":"acme/tools"}})" "\n");
  // Words start after "issue development". Just the last row passes the argument checks and gets
  // as far as needing a token, so the other three show that validation comes first.
  struct Case {
    Words words;
    std::string err;
  } cases[] = {
      {{"link", "5"}, "at least one --branch or --pull is required"},
      {{"link", "5", "6", "--branch", "o/r:b"}, "exactly one issue number is required"},
      {{"view", "0"}, "positive issue number is required"},
      {{"view", "5"}, "missing Tarnhold token"},
  };
  for (const auto& c : cases) {
    Words words = {"issue", "development"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(run(words), 1);
    EXPECT_THAT(err(), StartsWith("Error: " + c.err + "\n"));
  }
  EXPECT_TRUE(seen().empty());
}

// The answer carries one good branch and two failed items. The good one must be printed and the
// exit status must still be 1.
TEST_F(DevelopmentTest, ItemErrorsPrintTheResultThenFail) {
  // The branch error has no "error" object and so becomes "unspecified error", while the pull
  // error joins its code and message. The text is already compact, so the --json-compact run below
  // can be compared with it directly.
  const std::string partial =
      R"({"branches":[{"name":"main","repository":{"full_name":"o/r"}}],)"
      R"("errors":{"branches":[{"owner_name":"o","repo_name":"r","name":"gone"}],)"
      R"("pulls":[{"owner_name":"o","repo_name":"r","number":9,"error":{"code":"not_found","message":"no such pull"}}]}})";
  reply("GET /repos/acme/tools/issues/5/development", partial);
  reply("DELETE /repos/acme/tools/issues/5/development", Answer{500, ""});
  EXPECT_EQ(run({"issue", "development", "view", "5"}), 1);
  EXPECT_EQ(out(), "TYPE    RESOURCE  DETAIL\n"
                   "branch  o/r       main\n"
                   "error   o/r:gone  unspecified error\n"
                   "error   o/r:9     not_found no such pull\n");
  // The message counts both items and lists branches before pulls, in the order of the rows.
  EXPECT_EQ(err(), "Error: development operation returned 2 item errors (applied results are shown): "
                   "o/r:gone unspecified error; o/r:9 not_found no such pull\n");

  EXPECT_EQ(run({"issue", "development", "view", "5", "--json-compact"}), 1);
  // JSON output is the whole answer, errors included; the failure goes to stderr as a JSON object
  // of its own.
  EXPECT_EQ(out(), partial + "\n");
  EXPECT_THAT(err(), StartsWith("{\n  \"error\": \"development operation returned 2 item errors"));

  // A request error prints nothing.
  EXPECT_EQ(run({"issue", "development", "unlink", "5", "--branch", "o/r:main"}), 1);
  // The 500 answer fails the request itself, so there is no result to show, unlike the item errors
  // above.
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace tarn::commands::issue
