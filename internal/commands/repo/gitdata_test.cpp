/*
 * Tests the pure flag parsers directly and the git data commands through the command line against
 * canned answers. The command tests compare requests, printed output and errors, and one follows a
 * tree spread over two pages. The migration-status command is covered here too, beside the refs,
 * git-commit and tree commands. Each command test registers its own replies, as the fixture class
 * adds none.
 */
#include "internal/commands/repo/gitdata.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/repo/repo_test_fixture.hpp"

namespace tarn::commands::repo {
namespace {

using testing::Args;
using testing::Canned;

TEST(CreateGitRef, ChecksInOrder) {
  struct Case {
    std::string ref, branch, sha;
    std::string want;  // the full name, or the error
  };
  // The first row breaks two rules at once, a missing SHA and both names given, and expects the
  // SHA error, which fixes the order of the checks. The row with " feature" shows that flag values
  // are not trimmed.
  const std::vector<Case> cases = {
      {"refs/tags/v1", "feature", "", "--sha is required"},
      {"refs/tags/v1", "feature", "abc", "--ref and --branch are mutually exclusive"},
      {"", "refs/heads/x", "abc", "--branch must be a branch name, not a full ref"},
      {"", "feature", "abc", "refs/heads/feature"},
      {"", " feature", "abc", "refs/heads/ feature"},
      {"refs/tags/v1", "", "abc", "refs/tags/v1"},
      {"heads/x", "", "abc", "--ref must start with refs/"},
      {"", "", "abc", "--ref or --branch is required"},
  };
  for (const auto& c : cases) {
    auto got = createGitRef(c.ref, c.branch, c.sha);
    // A success and a failure are compared through the same column: the value if there is one,
    // otherwise the error text.
    EXPECT_EQ(got ? *got : got.error().message(), c.want) << c.ref << "|" << c.branch << "|" << c.sha;
  }
}

TEST(ParseLists, TrimAndSkip) {
  EXPECT_EQ(splitCSV(" a , ,b,, c ,"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(splitCSV(" , ,").empty());
  EXPECT_TRUE(splitCSV("").empty());

  // Four pieces go in and two come out: the first loses its fifth field, "lonely" and the blank
  // piece have too few fields, and the last is complete.
  auto entries = parseTreeEntries(" a.txt , 100644,blob, s1 ,extra;lonely; ;b,040000,tree,s2");
  // ASSERT stops the test here, since the lines below index into the list.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->Path, "a.txt");
  EXPECT_EQ(entries[0]->Mode, "100644");
  EXPECT_EQ(entries[0]->Type, "blob");
  EXPECT_EQ(entries[0]->SHA, "s1");
  EXPECT_EQ(entries[1]->Path, "b");
  EXPECT_EQ(entries[1]->SHA, "s2");
  EXPECT_TRUE(parseTreeEntries("").empty());
}

class GitDataTest : public testing::RepoTest {};

TEST_F(GitDataTest, RequestsOnTheWire) {
  // One record serves get and create, and, put in brackets, the list as well.
  const std::string ref = R"({"ref":"refs/heads/main","object":{"type":"commit","sha":"c1"}})";
  // Slashes in a reference remain path separators, so heads/release/1.0 spans several segments,
  // while a space is escaped as %20.
  reply("GET /repos/acme/tools/git/ref/heads/release/1.0", ref);
  reply("GET /repos/acme/tools/git/ref/heads/a%20b", ref);
  reply("GET /repos/acme/tools/git/matching-refs/heads", "[" + ref + "]");
  reply("POST /repos/acme/tools/git/refs", ref);
  // A delete is answered with 204 and no body, so the command must succeed without a record to
  // parse.
  reply("DELETE /repos/acme/tools/git/refs/heads/feature", Canned{204, "", {}});
  reply("POST /repos/acme/tools/git/commits", R"({"sha":"n1","message":"msg"})");
  reply("POST /repos/acme/tools/git/trees", R"({"sha":"t1"})");
  reply("GET /repos/acme/tools/git/trees/t1", R"({"sha":"t1"})");
  reply("GET /repos/acme/tools/migration/status", R"({"status":"done"})");
  // Some rows pin what is left out or kept: the argument "ignored" never reaches the create
  // request, " abc" keeps its blank, and blank parents or a "lonely" tree entry vanish from the
  // body. A tree read without paging flags still sends page=1 and per_page=30. The prefix list is
  // empty because the rows name different commands.
  checkWire({
      {{"refs", "get", "heads/release/1.0"}, "GET", "/repos/acme/tools/git/ref/heads/release/1.0", ""},
      {{"refs", "get", "heads/a b"}, "GET", "/repos/acme/tools/git/ref/heads/a%20b", ""},
      {{"refs", "list", "heads"}, "GET", "/repos/acme/tools/git/matching-refs/heads", ""},
      {{"refs", "create", "ignored", "--branch", "feature", "--sha", "abc"}, "POST", "/repos/acme/tools/git/refs",
       R"({"ref":"refs/heads/feature","sha":"abc"})"},
      {{"refs", "create", "--ref", "refs/tags/v1.0.0", "--sha", " abc"}, "POST", "/repos/acme/tools/git/refs",
       R"({"ref":"refs/tags/v1.0.0","sha":" abc"})"},
      {{"refs", "delete", "heads/feature", "--yes"}, "DELETE", "/repos/acme/tools/git/refs/heads/feature", ""},
      {{"git-commit", "--message", "msg", "--tree", "t1", "--parents", " p1 , ,p2,"}, "POST",
       "/repos/acme/tools/git/commits", R"({"message":"msg","tree":"t1","parents":["p1","p2"]})"},
      {{"git-commit", "--message", "msg", "--parents", " , "}, "POST", "/repos/acme/tools/git/commits",
       R"({"message":"msg"})"},
      {{"tree", "create"}, "POST", "/repos/acme/tools/git/trees", "{}"},
      {{"tree", "create", "--base-tree", "b0", "--tree-entry", "a.txt,100644,blob,s1;lonely"}, "POST",
       "/repos/acme/tools/git/trees",
       R"({"base_tree":"b0","tree":[{"path":"a.txt","mode":"100644","type":"blob","sha":"s1"}]})"},
      {{"tree", "get", "t1"}, "GET", "/repos/acme/tools/git/trees/t1?page=1&per_page=30", ""},
      {{"tree", "get", "t1", "--recursive=false"}, "GET",
       "/repos/acme/tools/git/trees/t1?page=1&per_page=30&recursive=false", ""},
      {{"migration-status"}, "GET", "/repos/acme/tools/migration/status", ""},
  }, {}, {"-R", "acme/tools"});
}

TEST_F(GitDataTest, TablesAndJSON) {
  reply("GET /repos/acme/tools/git/ref/heads/main",
        R"({"ref":"refs/heads/main","url":"u","object":{"type":"commit","sha":"c1"}})");
  // No object here, so the TYPE and SHA cells must come out blank instead of failing.
  reply("GET /repos/acme/tools/git/matching-refs/tags", R"([{"ref":"refs/tags/v1"}])");
  // The message has two lines; the table is expected to show the subject alone.
  reply("POST /repos/acme/tools/git/commits", R"({"sha":"n1","message":"subject\nbody"})");
  // With no tree list, the table falls back to one row holding the tree's SHA. Its three empty
  // cells take 4 + 2 characters each, hence the 18 spaces before e0.
  reply("GET /repos/acme/tools/git/trees/empty", R"({"sha":"e0","truncated":true})");
  reply("POST /repos/acme/tools/git/trees",
        R"({"sha":"t1","tree":[{"path":"a","mode":"100644","type":"blob","sha":"s1"},{"path":"d","mode":"040000","type":"tree","sha":"s2"}]})");
  reply("DELETE /repos/acme/tools/git/refs/tags/v1", Canned{204, "", {}});
  reply("GET /repos/acme/tools/migration/status",
        R"({"repository":{"full_name":"acme/tools","id":3},"status":"queued","status_url":"https://s/1"})");
  // The compact JSON rows print fields such as url and truncated that have no table column, which
  // shows that the whole record is rendered and not the rows.
  checkOutput({
      {{"refs", "get", "heads/main"}, "REF              TYPE    SHA\nrefs/heads/main  commit  c1\n"},
      {{"refs", "get", "heads/main", "--json-compact"},
       R"({"ref":"refs/heads/main","url":"u","object":{"type":"commit","sha":"c1"}})"
       "\n"},
      {{"refs", "list", "tags"}, "REF           TYPE  SHA\nrefs/tags/v1        \n"},
      {{"refs", "delete", "tags/v1", "-y"}, "Deleted git ref tags/v1\n"},
      {{"refs", "delete", "tags/v1", "-y", "--json-compact"}, R"({"deleted":"tags/v1"})"
                                                              "\n"},
      {{"git-commit", "--message", "m"}, "SHA  MESSAGE\nn1   subject\n"},
      {{"tree", "get", "empty"}, "PATH  MODE  TYPE  SHA\n                  e0\n"},
      {{"tree", "get", "empty", "--json-compact"}, R"({"sha":"e0","truncated":true})"
                                                   "\n"},
      {{"tree", "create"}, "PATH  MODE    TYPE  SHA\na     100644  blob  s1\nd     040000  tree  s2\n"},
      {{"migration-status"}, "REPOSITORY  STATUS  STATUS URL\nacme/tools  queued  https://s/1\n"},
  }, {}, {"-R", "acme/tools"});
}

TEST_F(GitDataTest, TreeGetMergesPagesAndKeepsTheFirstRecord) {
  const std::string path = "/repos/acme/tools/git/trees/t1";
  // The #1 and #2 suffixes give the same path a first and a second answer. The Link header on the
  // first announces another page.
  reply("GET " + path + "#1", Canned{200, R"({"sha":"t1","url":"u1","truncated":true,"tree":[{"path":"a"},{"path":"b"}]})",
                                     {{"Link", link(path, 2, 2)}}});
  // The differing sha and url are deliberate: they must not replace those of the first page.
  // Without a Link header the fetch ends here.
  reply("GET " + path + "#2", Canned{200, R"({"sha":"other","url":"u2","tree":[{"path":"c"}]})", {}});
  // The limit of 10 lies above the three entries in total, so it cuts nothing off.
  ASSERT_EQ(run({"tree", "get", "t1", "-R", "acme/tools", "--recursive", "--per-page", "2", "--limit", "10",
                 "--json-compact"}),
            "");
  // Entries a, b and c are joined in page order, while sha, url and truncated come from the first
  // answer.
  EXPECT_EQ(out(), R"({"sha":"t1","url":"u1","tree":[{"path":"a"},{"path":"b"},{"path":"c"}],"truncated":true})"
                   "\n");
  auto all = seen();
  ASSERT_EQ(all.size(), 2u);
  // The second request must repeat the page size and the recursive flag; only the page number
  // moves on.
  EXPECT_EQ(all[1].target, path + "?page=2&per_page=2&recursive=true");
}

TEST_F(GitDataTest, FailuresComeInTheirOrder) {
  const std::string dots = R"(tarnhold: path segment must not be "." or "..")";
  struct Case {
    Args args;
    std::string error;
    bool login = true;
  };
  // The first three rows have neither login nor repository, yet report the stray argument, so that
  // check runs first. The fourth shows the repository error coming before the token error. The
  // rows with a login then reach the argument checks, and the last four the check on dot segments.
  const std::vector<Case> cases = {
      {{"git-commit", "x"}, R"(unexpected argument "x"; use -R/--repo to select a repository)", false},
      {{"tree", "create", "x"}, R"(unexpected argument "x"; use -R/--repo to select a repository)", false},
      {{"migration-status", "x"}, R"(unexpected argument "x"; use -R/--repo to select a repository)", false},
      {{"refs", "get", "heads/main"}, "no git working copy in tests", false},
      // The client comes before the reference and the confirmation.
      {{"refs", "delete", "-R", "acme/tools"}, "missing Tarnhold token", false},
      {{"refs", "create", "-R", "acme/tools"}, "missing Tarnhold token", false},
      {{"git-commit", "-R", "acme/tools"}, "missing Tarnhold token", false},
      {{"tree", "get", "-R", "acme/tools"}, "missing Tarnhold token", false},
      {{"refs", "get", "-R", "acme/tools"}, "git ref is required"},
      {{"refs", "list", "-R", "acme/tools"}, "git ref prefix is required"},
      {{"refs", "delete", "-R", "acme/tools", "--yes"}, "git ref is required"},
      {{"refs", "delete", "heads/x", "-R", "acme/tools"}, "git ref deletion requires --yes"},
      {{"refs", "create", "--ref", "refs/tags/v1", "--branch", "b", "-R", "acme/tools"}, "--sha is required"},
      {{"git-commit", "--tree", "t", "-R", "acme/tools"}, "--message is required"},
      {{"tree", "get", "-R", "acme/tools"}, "tree sha is required"},
      {{"refs", "get", "heads/../../x", "-R", "acme/tools"}, dots},
      {{"refs", "delete", "..", "--yes", "-R", "acme/tools"}, dots},
      {{"refs", "list", "./heads", "-R", "acme/tools"}, dots},
      {{"tree", "get", "..", "-R", "acme/tools"}, dots},
  };
  const std::string login = R"({"logins": [{"name": "work", "base_url": ")" + base_ + R"(", "token": "tok"}]})";
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    c.login ? writeConfig(login) : noLogin();
    EXPECT_EQ(run(c.args), c.error);
    // Holds for the rows with a valid login too: every one of these errors is raised before a
    // request leaves.
    EXPECT_TRUE(seen().empty());
  }
}

}  // namespace
}  // namespace tarn::commands::repo
