/*
 * Runs the contents commands against canned server answers and compares the requests sent, the
 * text printed and the errors returned. The fixture registers one answer per HTTP method for the
 * same file, whose name holds a space so that path escaping is exercised throughout. The failure
 * test works the other way round: it expects an error and an empty request log for every case.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/repo/repo_test_fixture.hpp"

namespace tarn::commands::repo {
namespace {

using testing::Args;

constexpr const char* fileCommit = R"({"content":{"path":"docs/a b.md","sha":"n1"},"commit":{"sha":"c9"}})";
// The record above as the JSON printer lays it out: two spaces per level and a final newline.
// Change both constants together.
constexpr const char* fileCommitIndented =
    "{\n  \"content\": {\n    \"path\": \"docs/a b.md\",\n    \"sha\": \"n1\"\n  },\n  \"commit\": {\n"
    "    \"sha\": \"c9\"\n  }\n}\n";

class ContentsTest : public testing::RepoTest {
 protected:
  void SetUp() override {
    RepoTest::SetUp();
    // The keys hold the escaped path but no query, and the read with ?ref= is answered by the same
    // key.
    reply("GET /repos/acme/tools/contents/docs/a%20b.md",
          R"({"name":"a b.md","path":"docs/a b.md","sha":"s1","type":"file","size":42,"content":"aGk="})");
    reply("PUT /repos/acme/tools/contents/docs/a%20b.md", fileCommit);
    reply("DELETE /repos/acme/tools/contents/docs/a%20b.md", fileCommit);
  }
};

TEST_F(ContentsTest, RequestsOnTheWire) {
  // Each row gives the arguments, then the expected method, target and body; the group name and -R
  // are added by the two lists at the end. A leading slash in the path makes no difference to the
  // target, and slashes inside it stay separators, while the slash in the ref value becomes %2F.
  checkWire({
      {{"get", "docs/a b.md"}, "GET", "/repos/acme/tools/contents/docs/a%20b.md", ""},
      {{"get", "/docs/a b.md", "--ref", "release/1"}, "GET", "/repos/acme/tools/contents/docs/a%20b.md?ref=release%2F1",
       ""},
      {{"put", "docs/a b.md", "--message", "m", "--content", "aGk="}, "PUT",
       "/repos/acme/tools/contents/docs/a%20b.md", R"({"message":"m","content":"aGk="})"},
      {{"put", "docs/a b.md", "--message", "m", "--content", "aGk=", "--branch", "b", "--new-branch", "nb", "--sha",
        "s1"},
       "PUT", "/repos/acme/tools/contents/docs/a%20b.md",
       R"({"message":"m","content":"aGk=","branch":"b","new_branch":"nb","sha":"s1"})"},
      {{"delete", "docs/a b.md", "--message", "rm", "--sha", "s1"}, "DELETE",
       "/repos/acme/tools/contents/docs/a%20b.md", R"({"message":"rm","sha":"s1"})"},
      {{"delete", "docs/a b.md", "--message", "rm", "--sha", "s1", "--branch", "b", "--new-branch", "nb"}, "DELETE",
       "/repos/acme/tools/contents/docs/a%20b.md", R"({"message":"rm","sha":"s1","branch":"b","new_branch":"nb"})"},
  }, {"contents"}, {"-R", "acme/tools"});
}

TEST_F(ContentsTest, Output) {
  // Columns are as wide as their longest cell plus two spaces: docs/a b.md has 11 characters, so
  // TYPE starts after 13.
  checkOutput({
      {{"get", "docs/a b.md"}, "PATH         TYPE  SHA  SIZE\ndocs/a b.md  file  s1   42\n"},
      {{"get", "docs/a b.md", "--json", "--jq", ".content"}, "aGk=\n"},
      // Writes print indented JSON whatever the format.
      {{"put", "docs/a b.md", "--message", "m", "--content", "aGk="}, fileCommitIndented},
      {{"put", "docs/a b.md", "--message", "m", "--content", "aGk=", "--json-compact"}, fileCommitIndented},
      {{"delete", "docs/a b.md", "--message", "m", "--sha", "s1", "-o", "table"}, fileCommitIndented},
      {{"delete", "docs/a b.md", "--message", "m", "--sha", "s1", "--json", "--jq", ".commit.sha"}, "c9\n"},
  }, {"contents"}, {"-R", "acme/tools"});
}

TEST_F(ContentsTest, FailuresComeInTheirOrder) {
  // The rule holds for a dot piece anywhere in the path: alone, in the middle, at the start as in
  // ./x, or at the end as in a/.. below.
  const std::string dots = R"(tarnhold: path segment must not be "." or "..")";
  struct Case {
    Args args;
    std::string error;
    bool login = true;
  };
  // The rows follow the handlers' order: repository, token, arguments, then the path pieces. The
  // first has a valid login but no -R, so it stops at the repository; the next three also lack a
  // path, yet the token error wins.
  const std::vector<Case> cases = {
      {{"get", "x"}, "no git working copy in tests"},
      {{"get", "-R", "acme/tools"}, "missing Tarnhold token", false},
      {{"put", "-R", "acme/tools"}, "missing Tarnhold token", false},
      {{"delete", "-R", "acme/tools"}, "missing Tarnhold token", false},
      {{"get", "-R", "acme/tools"}, "file path is required"},
      {{"get", "", "-R", "acme/tools"}, "file path is required"},
      {{"put", "a", "--message", "m", "-R", "acme/tools"}, "file path, --message, and --content are required"},
      {{"put", "a", "--content", "x", "-R", "acme/tools"}, "file path, --message, and --content are required"},
      {{"put", "--message", "m", "--content", "x", "-R", "acme/tools"},
       "file path, --message, and --content are required"},
      {{"delete", "a", "--message", "m", "-R", "acme/tools"}, "file path, --message, and --sha are required"},
      {{"delete", "--message", "m", "--sha", "s", "-R", "acme/tools"}, "file path, --message, and --sha are required"},
      // A dot piece would reach another endpoint; nothing is sent.
      {{"delete", "..", "--message", "m", "--sha", "s", "-R", "acme/tools"}, dots},
      {{"delete", "docs/../..", "--message", "m", "--sha", "s", "-R", "acme/tools"}, dots},
      {{"put", "./x", "--message", "m", "--content", "x", "-R", "acme/tools"}, dots},
      {{"get", "a/..", "-R", "acme/tools"}, dots},
  };
  const std::string login = R"({"logins": [{"name": "work", "base_url": ")" + base_ + R"(", "token": "tok"}]})";
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The login state is set anew for every case, so no row depends on the one before it.
    c.login ? writeConfig(login) : noLogin();
    EXPECT_EQ(run(words({"contents"}, c.args, {})), c.error);
    EXPECT_TRUE(seen().empty());
  }
}

}  // namespace
}  // namespace tarn::commands::repo
