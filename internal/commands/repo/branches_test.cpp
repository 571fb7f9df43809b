/*
 * Runs the branch, commit, collaborator, fork and language commands through the fixture and checks
 * what they send, print and refuse. Tests register canned answers with reply, run a command line,
 * then compare the recorded requests, the output or the returned error text; an empty error string
 * means success. The cases fix the request targets and bodies, the table and JSON forms, the
 * nesting limit for JSON, the merging of comparison pages, and which error comes first when
 * several apply.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/commands/repo/repo_test_fixture.hpp"

namespace tarn::commands::repo {
namespace {

using ::testing::HasSubstr;
using testing::Args;
using testing::Canned;

class InsideRepoTest : public testing::RepoTest {};

// Each row holds the words typed, then the method, target and body expected. The repository flag
// is given once, after the table, instead of in each row. Query parameters are expected in
// alphabetical order, as in page, path, per_page, sha.
TEST_F(InsideRepoTest, RequestsOnTheWire) {
  reply("GET /repos/acme/tools/branches", "[]");
  reply("GET /repos/acme/tools/branches/main", R"({"name":"main"})");
  // The key holds the escaped slash, so the branch name has to travel as one path segment for this
  // answer to be found.
  reply("GET /repos/acme/tools/branches/release%2F1.0", R"({"name":"release/1.0"})");
  reply("GET /repos/acme/tools/commits", "[]");
  reply("GET /repos/acme/tools/commits/abc", R"({"sha":"abc"})");
  reply("GET /repos/acme/tools/collaborators", "[]");
  reply("PUT /repos/acme/tools/collaborators/bob", Canned{204, "", {}});
  reply("POST /repos/acme/tools/forks", R"({"name":"tools"})");
  reply("GET /repos/acme/tools/languages", "{}");
  // Among the rows, " main " with --query and --protected shows both the trimming and the filters
  // being ignored once a name is given, and the argument of two blanks shows the fall back to the
  // list. The two "add bob" rows differ just in the body, with and without a permission.
  checkWire({
      {{"branches"}, "GET", "/repos/acme/tools/branches?page=1&per_page=30", ""},
      {{"branches", "-q", "fe", "--protected=false"}, "GET",
       "/repos/acme/tools/branches?page=1&per_page=30&protected=false&q=fe", ""},
      {{"branches", "--protected"}, "GET", "/repos/acme/tools/branches?page=1&per_page=30&protected=true", ""},
      {{"branches", " main ", "--query", "x", "--protected"}, "GET", "/repos/acme/tools/branches/main", ""},
      {{"branches", "release/1.0"}, "GET", "/repos/acme/tools/branches/release%2F1.0", ""},
      {{"branches", "  "}, "GET", "/repos/acme/tools/branches?page=1&per_page=30", ""},
      {{"commits", "list", "--sha", "dev", "--path", "src/a b.c"}, "GET",
       "/repos/acme/tools/commits?page=1&path=src%2Fa+b.c&per_page=30&sha=dev", ""},
      {{"commits", "list", "--sha="}, "GET", "/repos/acme/tools/commits?page=1&per_page=30", ""},
      {{"commits", "view", "abc"}, "GET", "/repos/acme/tools/commits/abc", ""},
      {{"collaborators", "list", "--per-page", "10"}, "GET", "/repos/acme/tools/collaborators?page=1&per_page=10", ""},
      {{"collaborators", "add", "bob"}, "PUT", "/repos/acme/tools/collaborators/bob", "{}"},
      {{"collaborators", "add", "bob", "--permission", "write"}, "PUT", "/repos/acme/tools/collaborators/bob",
       R"({"permission":"write"})"},
      {{"fork"}, "POST", "/repos/acme/tools/forks", "{}"},
      {{"fork", "--name", "t2", "--org", "team"}, "POST", "/repos/acme/tools/forks",
       R"({"name":"t2","organization":"team"})"},
      {{"languages"}, "GET", "/repos/acme/tools/languages", ""},
  }, {}, {"-R", "acme/tools"});
}

TEST_F(InsideRepoTest, TablesAndJSON) {
  // wip has neither a commit nor a protected field, so its table row shows a blank SHA and false.
  // _links has no column, but it must come back in the JSON, which keeps what the service sent
  // rather than the fields the table uses.
  reply("GET /repos/acme/tools/branches",
        R"([{"name":"main","commit":{"sha":"c1"},"protected":true,"_links":{}},{"name":"wip"}])");
  reply("GET /repos/acme/tools/branches/main", R"({"name":"main","commit":{"sha":"c1"},"protected":true})");
  // Two messages test the MESSAGE column: one of two lines, of which the first is shown, and an
  // empty one, which still leaves its row.
  reply("GET /repos/acme/tools/commits",
        R"([{"sha":"a1","message":"first line\nsecond line"},{"sha":"b2","message":""}])");
  // eve comes without a permission object and must get three blank cells, not three times false.
  reply("GET /repos/acme/tools/collaborators",
        R"([{"user":{"login":"bob"},"permission":{"admin":false,"push":true,"pull":true}},{"user":{"login":"eve"}}])");
  reply("POST /repos/acme/tools/forks", R"({"name":"tools","owner":{"login":"me"},"default_branch":"main"})");
  // Sent out of alphabetical order on purpose for the JSON row below, which expects Ada, C, Go.
  reply("GET /repos/acme/tools/languages", R"({"Go":1200,"C":30,"Ada":7})");
  reply("PUT /repos/acme/tools/collaborators/bob", Canned{204, "", {}});
  checkOutput({
      {{"branches"}, "NAME  SHA  PROTECTED\nmain  c1   true\nwip        false\n"},
      {{"branches", "main"}, "NAME  SHA  PROTECTED\nmain  c1   true\n"},
      {{"branches", "--json-compact"}, R"([{"name":"main","commit":{"sha":"c1"},"protected":true,"_links":{}},)"
                                       R"({"name":"wip"}])"
                                       "\n"},
      {{"commits", "list"}, "SHA  MESSAGE\na1   first line\nb2   \n"},
      {{"collaborators", "list"}, "LOGIN  ADMIN  PUSH  PULL\nbob    false  true  true\neve                 \n"},
      {{"fork"}, "NAME   OWNER  VISIBILITY  DEFAULT BRANCH\ntools  me     public      main\n"},
      {{"languages", "--json-compact"}, R"({"Ada":7,"C":30,"Go":1200})"
                                        "\n"},
      {{"collaborators", "add", "bob"}, "Updated collaborator bob\n"},
      {{"collaborators", "add", "bob", "--json-compact"}, R"({"collaborator":"bob"})"
                                                          "\n"},
  }, {}, {"-R", "acme/tools"});
  // The language rows come in no promised order.
  ASSERT_EQ(run({"languages", "-R", "acme/tools"}), "");
  EXPECT_THAT(out(), ::testing::StartsWith("LANGUAGE  BYTES\n"));
  // Each needle begins and ends with a newline, so it matches a whole line in any position after
  // the header.
  for (const char* row : {"\nGo        1200\n", "\nC         30\n", "\nAda       7\n"}) EXPECT_THAT(out(), HasSubstr(row));
}

// What --json prints of an answer, --jq reads, --page-info's wrapper around it too: an answer
// nesting as deep as every decoder takes prints all ways; a level deeper is one refusal.
TEST_F(InsideRepoTest, JSONAndJQTakeTheSameDepth) {
  // Builds a list holding one entry whose _links member is a run of nested empty arrays. The list
  // and the entry add two levels, so 998 arrays reach a depth of 1000 and 999 reach 1001.
  const auto branches = [](int levels) {
    return R"([{"name":"main","_links":)" + std::string(levels, '[') + std::string(levels, ']') + "}]";
  };
  struct Road {
    Args before, after;  // the subcommand's words: --jq before them, whose -q is the subcommand's own
    std::string out;     // "" where the answer prints
  };
  // Four ways through the output code: plain, --jq, --page-info, and both. With --page-info the
  // list moves under data, hence the longer filter. All use compact JSON, because indentation
  // would break up the run of brackets searched for below.
  const Road roads[] = {{{}, {"--json-compact"}, ""},
                        {{"--jq", ".[0].name"}, {"--json-compact"}, "main\n"},
                        {{}, {"--json-compact", "--page-info"}, ""},
                        {{"--jq", ".data[0].name"}, {"--json-compact", "--page-info"}, "main\n"}};
  struct Case {
    int levels;  // of the member, inside the list and its entry
    std::string error;
  } cases[] = {
      {998, ""},
      {999, "json: nesting deeper than 1000 levels at offset 1023"},
  };
  for (const auto& c : cases) {
    reply("GET /repos/acme/tools/branches", branches(c.levels));
    for (const auto& road : roads) {
      SCOPED_TRACE(::testing::PrintToString(road.before) + ::testing::PrintToString(road.after) + " " +
                   std::to_string(c.levels));
      EXPECT_EQ(run(words(road.before, {"branches", "-R", "acme/tools"}, road.after)), c.error);
      // For the refused depth the error text is the whole check; the output is compared just for
      // answers that print.
      if (!c.error.empty()) continue;
      if (!road.out.empty()) {
        EXPECT_EQ(out(), road.out);
      } else {
        // The complete run of opening and closing brackets has to survive, so a shortened member
        // would fail.
        EXPECT_THAT(out(), HasSubstr(std::string(c.levels, '[') + std::string(c.levels, ']')));
      }
    }
  }
}

// Three pages of 30 commits must come out as one comparison with 90 commits and the first page's
// other fields.
TEST_F(InsideRepoTest, CompareMergesItsPagesIntoOneRecord) {
  // Names each commit after its page and position, from p1-0 to p3-29, so that a merged entry
  // shows where it came from.
  auto commits = [](int page) {
    std::string list;
    // Appended piece by piece: GCC 12 at -O3 warns of "," + a temporary (-Wstringop-overflow).
    for (int i = 0; i < 30; ++i) {
      if (i) list += ',';
      list += R"({"sha":"p)";
      list += std::to_string(page);
      list += '-';
      list += std::to_string(i);
      list += "\"}";
    }
    return list;
  };
  const std::string path = "/repos/acme/tools/compare/main...feature%2Fx";
  for (int page = 1; page <= 3; ++page) {
    // Status and merge base differ from page to page; the result "ahead m1" can therefore come
    // from page 1 alone.
    std::string status = page == 1 ? "ahead" : "other";
    Canned canned{200,
                  R"({"status":")" + status + R"(","ahead_by":90,"merge_base_commit_sha":"m)" + std::to_string(page) +
                      R"(","commits":[)" + commits(page) + "]}",
                  {}};
    // Pages 1 and 2 point to their successor. Page 3 has no Link header, which ends the fetching
    // before the limit of 100 is reached.
    if (page < 3) canned.headers.emplace("Link", link(path, page + 1, 3));
    // The "#" suffix gives each page its own answer under the same path.
    reply("GET " + path + "#" + std::to_string(page), canned);
  }
  ASSERT_EQ(run({"commits", "compare", "-R", "acme/tools", "--base", " main ", "--head", "feature/x", "--limit", "100",
                 "--json", "--jq", "[.status, .merge_base_commit_sha, (.commits|length), .commits[89].sha]|join(\" \")"}),
            "");
  // Index 89 is the last of 90 commits: 60 from the first two pages, then number 29 of page 3.
  EXPECT_EQ(out(), "ahead m1 90 p3-29\n");
  auto all = seen();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].target, path + "?page=1&per_page=30");
  EXPECT_EQ(all[2].target, path + "?page=3&per_page=30");

  // Without --limit one page, printed as indented JSON even in the table format.
  reply("GET /repos/acme/tools/compare/a...b", R"({"status":"identical","commits":[{"sha":"s"}]})");
  ASSERT_EQ(run({"commits", "compare", "-R", "acme/tools", "--base", "a", "--head", "b", "--page", "2"}), "");
  EXPECT_EQ(only().target, "/repos/acme/tools/compare/a...b?page=2&per_page=30");
  EXPECT_EQ(out(), "{\n  \"status\": \"identical\",\n  \"commits\": [\n    {\n      \"sha\": \"s\"\n    }\n  ]\n}\n");
  ASSERT_EQ(run({"commits", "compare", "-R", "acme/tools", "--base", "a", "--head", "b", "--page-info", "--jq",
                 ".page_info.fetched", "--json"}),
            "");
  EXPECT_EQ(out(), "1\n");
}

// Many of the command lines break more than one rule, so each expected message shows which check
// runs first. The first table runs without a login, the second with one, which lets the handlers
// reach their own argument checks.
TEST_F(InsideRepoTest, FailuresComeInTheirOrder) {
  struct Case {
    Args args;
    std::string error;
  };
  const std::vector<Case> cases = {
      // RequireNoArgs before anything else.
      {{"commits", "list", "x"}, R"(unexpected argument "x"; use -R/--repo to select a repository)"},
      {{"collaborators", "list", "x"}, R"(unexpected argument "x"; use -R/--repo to select a repository)"},
      {{"fork", "x"}, R"(unexpected argument "x"; use -R/--repo to select a repository)"},
      {{"languages", "x"}, R"(unexpected argument "x"; use -R/--repo to select a repository)"},
      // Then the repository.
      {{"branches"}, "no git working copy in tests"},
      {{"commits", "compare", "--base", "a"}, "no git working copy in tests"},
      // Then the client.
      {{"branches", "a", "b", "-R", "acme/tools"}, "missing Tarnhold token"},
      {{"commits", "view", "-R", "acme/tools"}, "missing Tarnhold token"},
      {{"commits", "compare", "-R", "acme/tools"}, "missing Tarnhold token"},
      {{"collaborators", "add", "-R", "acme/tools"}, "missing Tarnhold token"},
  };
  noLogin();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), c.error);
  }
  // The login points at the fixture's own server, so a command that got past its checks would be
  // seen there.
  writeConfig(R"({"logins": [{"name": "work", "base_url": ")" + base_ + R"(", "token": "tok"}]})");
  // These need both a repository and a token to be reached. The last one passes the handler's
  // checks and is refused by the library, because ".." as a path segment would change which
  // resource is addressed.
  const std::vector<Case> own = {
      {{"branches", "a", "b"}, "expected at most one branch name"},
      {{"commits", "view"}, "commit sha is required"},
      {{"commits", "compare", "x", "--base", "a", "--head", "b"},
       "positional compare ranges are not supported; use --base and --head"},
      {{"commits", "compare", "--base", "  ", "--head", "b"}, "--base and --head are required"},
      {{"commits", "compare", "--base", "a"}, "--base and --head are required"},
      {{"collaborators", "add", "--permission", "admin"}, "collaborator username is required"},
      {{"commits", "view", ".."}, R"(tarnhold: path segment must not be "." or "..")"},
  };
  for (const auto& c : own) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(words({}, c.args, {"-R", "acme/tools"})), c.error);
  }
  // These refusals have to be made locally, with no request sent to the service.
  EXPECT_TRUE(seen().empty());
}

}  // namespace
}  // namespace tarn::commands::repo
