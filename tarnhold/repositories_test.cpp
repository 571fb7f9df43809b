/*
 * Checks the records and the repository calls from outside, by comparing text. The record tests
 * decode JSON, marshal the result and compare it with an expected form, so rules about owners,
 * empty values and kept links show up as differences in the printed text. The operation tests run
 * calls through a client taken from a test wire and compare the request sent and the outcome
 * printed. Both kinds are mostly tables whose rows are independent, so a new rule usually means a
 * new row. The paging test stands apart, since it looks at the options after the call.
 */
#include "tarnhold/repositories.hpp"

#include <gtest/gtest.h>

#include "platform/json/decode.hpp"
#include "tarnhold/commits.hpp"
#include "tarnhold/labels.hpp"
#include "tarnhold/wire_test.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/records.hpp"

namespace tarnhold {
namespace {

using platform::json::List;
using platform::json::marshal;
using platform::json::unmarshal;

// A record that nests repositories the way issues and pull requests do.
struct Holder {
  // The same repository text goes into a plain member, an optional one and a list, since a
  // decoding rule that works at the top level could still be lost in one of these positions.
  Repository Plain;
  std::optional<Repository> Maybe;
  List<Repository> Many;
};
// The unnamed pointer carries only the type: it selects this overload for Holder without needing
// an object, and its value is not read.
constexpr auto jsonFields(const Holder*) {
  using platform::json::field;
  return platform::json::fields("Holder", field("plain", &Holder::Plain), field("maybe", &Holder::Maybe),
                                field("many", &Holder::Many));
}

// An owner may arrive as a bare string, which stands for an object with just that login, or as a
// full object; both print as an object. An empty string still counts as an owner and prints as {},
// while null and a missing member both leave Owner unset, and it is then not printed.
TEST(Repository, OwnerForms) {
  struct Case {
    std::string owner;  // JSON text of the owner member; empty: no member
    // Kept apart from login because an empty login is expected both for a present owner and for an
    // absent one.
    bool present;
    std::string login, printed;
  };
  std::vector<Case> cases = {
      {R"("acme")", true, "acme", R"({"name":"r","owner":{"login":"acme"}})"},
      {R"("")", true, "", R"({"name":"r","owner":{}})"},
      {R"({"login":"octo","id":3})", true, "octo", R"({"name":"r","owner":{"id":3,"login":"octo"}})"},
      {"null", false, "", R"({"name":"r"})"},
      {"", false, "", R"({"name":"r"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner);
    // The owner text is spliced in unquoted, so a row must supply valid JSON including its own
    // quotes: "acme" with quotes gives {"name":"r","owner":"acme"}. An empty text drops the member
    // altogether, which differs from the null row.
    std::string repo = c.owner.empty() ? R"({"name":"r"})" : R"({"name":"r","owner":)" + c.owner + "}";
    // The same rule holds at the top, nested as a plain or optional member, and in a list.
    std::string doc = R"({"plain":)" + repo + R"(,"maybe":)" + repo + R"(,"many":[)" + repo + "," + repo + "]}";
    auto top = unmarshal<Repository>(repo);
    auto holder = unmarshal<Holder>(doc);
    ASSERT_OK(top);
    ASSERT_OK(holder);
    // Must stop the test on failure, because the loop below dereferences Maybe and takes element 1
    // of Many. The presence checks come first so that size() is not reached on an absent list.
    ASSERT_TRUE(holder->Maybe && holder->Many && holder->Many->size() == 2);
    // Takes the second list element rather than the first, so the rule is also shown to hold past
    // the start of a list. The pointers refer into top and holder, which outlive the loop.
    for (const Repository* r : {&*top, &holder->Plain, &*holder->Maybe, &*(*holder->Many)[1]}) {
      // An assertion rather than an expectation: the login check below dereferences Owner and
      // relies on it being there.
      ASSERT_EQ(r->Owner.has_value(), c.present);
      if (c.present) {
        EXPECT_EQ(r->Owner->Login, c.login);
      }
      EXPECT_EQ(marshal(*r, false).value(), c.printed);
    }
  }
}

// Only a string, an object or null is accepted as an owner. A number, a boolean or a list is an
// error for the repository and not a silently missing owner.
TEST(Repository, OwnerOfOtherTypeFailsTheWholeRecord) {
  for (std::string owner : {"5", "true", "[]"}) {
    std::string repo = R"({"name":"r","owner":)" + owner + "}";
    EXPECT_FALSE(unmarshal<Repository>(repo)) << owner;
    // The bad owner sits two levels down here, and the error has to travel up through the list and
    // fail the outer record as well.
    EXPECT_FALSE(unmarshal<Holder>(R"({"many":[)" + repo + "]}")) << owner;
  }
  // Here the owner is in its valid short form and the name has the wrong type, so accepting the
  // short form must not hide errors in the other members.
  EXPECT_FALSE(unmarshal<Repository>(R"({"name":7,"owner":"acme"})"));
}

// Covers several rules at once: an unknown key is ignored, an empty list and a false permission
// are dropped on printing, and a time is kept as the text received, so "yesterday" is neither
// rejected nor changed.
TEST(Repository, OtherFieldsDecodeAsUsual) {
  auto r = unmarshal<Repository>(
      R"({"id":9,"full_name":"acme/r","private":true,"topics":[],"license":{"spdx_id":"MIT"},)"
      R"("permissions":{"admin":false,"pull":true},"pushed_at":"yesterday","new_key":{"x":1}})");
  ASSERT_OK(r);
  EXPECT_EQ(marshal(*r, false).value(),
            R"({"id":9,"full_name":"acme/r","private":true,"license":{"spdx_id":"MIT"},)"
            R"("permissions":{"pull":true},"pushed_at":"yesterday"})");
}

// Zero, false, empty strings, empty lists and null vanish when printed, but an object that was
// present stays even with nothing left in it: "stats":{"total":0} becomes "stats":{}. Times that
// no calendar allows come back unchanged. Members print in the record's own order, as the Team row
// shows by moving permission ahead of organization.
TEST(Records, EmptyValuesAreLeftOut) {
  struct Case {
    std::string in, printed;
    // A plain function pointer hides the record type, which lets rows for different records share
    // one table.
    std::string (*roundTrip)(const std::string&);
  };
  // The pointer argument only tells the lambda which T to use, so the rows can pass a typed null.
  // The unary plus turns the inner lambda, which captures nothing, into the function pointer that
  // Case stores. Both value() calls expect success, so a row needs input its record accepts.
  auto via = []<class T>(T*) {
    return +[](const std::string& in) { return marshal(unmarshal<T>(in).value(), false).value(); };
  };
  std::vector<Case> cases = {
      {R"({"login":"u","is_verified":false,"followers":0,"site_admin":true,"plan":"pro"})",
       R"({"login":"u","site_admin":true})", via((User*)nullptr)},
      {R"({"created_at":"2024-02-30T25:00:00+13:00","updated_at":"soon"})",
       R"({"created_at":"2024-02-30T25:00:00+13:00","updated_at":"soon"})", via((User*)nullptr)},
      {R"({"organization":{},"role":"","user":null})", R"({"organization":{}})",
       via((OrganizationMembership*)nullptr)},
      {R"({"id":1,"exclusive":false,"is_archived":true})", R"({"id":1,"is_archived":true})",
       via((Label*)nullptr)},
      {R"({"sha":"a","parents":[{"sha":"p","parents":[]}],"files":[],"stats":{"total":0}})",
       R"({"sha":"a","parents":[{"sha":"p"}],"stats":{}})", via((Commit*)nullptr)},
      {R"({"organization":{"login":"org"},"permission":"pull","members_count":0})",
       R"({"permission":"pull","organization":{"login":"org"}})", via((Team*)nullptr)},
      {R"({"user":{"login":"c"},"permission":{"push":true}})",
       R"({"user":{"login":"c"},"permission":{"push":true}})", via((Collaborator*)nullptr)},
  };
  // The input is added to the message because the loop is otherwise silent about which row failed.
  for (const auto& c : cases) EXPECT_EQ(c.roundTrip(c.in), c.printed) << c.in;
}

}  // namespace
}  // namespace tarnhold

namespace tarnhold {
namespace {

using wiretest::OpCase;
using testsupport::recordCase;
using wiretest::outcome;

// Each row pairs a filled form with a bare one. The bare form is {} except where members are
// written even when empty, such as name for the create options or message and content for a file.
// A new member of a record belongs in its filled text, at the position where the record prints it.
TEST(Records, PlainFormsRoundTrip) {
  const testsupport::RecordCase cases[] = {
      recordCase<Permission>(R"({"admin":true,"push":true,"pull":true})", "{}"),
      recordCase<RepositoryLicense>(R"({"key":"mit","name":"MIT","spdx_id":"MIT","url":"u"})", "{}"),
      recordCase<Repository>(
          R"({"id":1,"name":"n","full_name":"o/n","owner":{"login":"o"},"description":"d","private":true,)"
          R"("fork":true,"archived":true,"disabled":true,"is_template":true,"html_url":"h","url":"u",)"
          R"("clone_url":"c","ssh_url":"s","default_branch":"main","language":"C++","topics":["t"],)"
          R"("visibility":"public","size":1,"forks":2,"forks_count":3,"open_issues":4,"open_issues_count":5,)"
          R"("stargazers_count":6,"watchers":7,"watchers_count":8,"has_issues":true,"allow_forking":true,)"
          R"("has_downloads":true,"has_pages":true,"has_projects":true,"has_wiki":true,"homepage":"hp",)"
          R"("hooks_url":"hk","license":{"key":"mit"},"role_name":"admin","allow_merge_commit":true,)"
          R"("allow_rebase_merge":true,"allow_squash_merge":true,"delete_branch_on_merge":true,)"
          R"("permissions":{"admin":true},"created_at":"c1","updated_at":"u1","pushed_at":"p1"})",
          "{}"),
      recordCase<Collaborator>(R"({"user":{"login":"u"},"permission":{"push":true}})", "{}"),
      recordCase<BranchLinks>(R"({"html":"h","self":"s"})", "{}"),
      recordCase<StatusCheck>(R"({"context":"ci"})", "{}"),
      recordCase<RequiredStatusChecks>(R"({"checks":[{"context":"ci"}],"contexts":["ci"]})", "{}"),
      recordCase<BranchProtection>(R"({"enabled":true,"required_status_checks":{"contexts":["ci"]}})", "{}"),
      recordCase<FullBranch>(
          R"({"_links":{"html":"h"},"commit":{"sha":"s"},"name":"n","protected":true,"protection":{"enabled":true}})",
          "{}"),
      recordCase<ContentsResponse>(
          R"({"name":"a","path":"d/a","sha":"s","type":"file","size":3,"content":"YWJj","encoding":"base64",)"
          R"("url":"u","html_url":"h","download_url":"dl"})",
          "{}"),
      recordCase<FileCommitResponse>(R"({"content":{"name":"a"},"commit":{"sha":"s"}})", "{}"),
      recordCase<CompareResponse>(
          R"({"base_commit":{"sha":"b"},"merge_base_commit_sha":"m","status":"ahead","ahead_by":1,)"
          R"("behind_by":2,"total_commits":3,"commits":[{"sha":"c"}],"files":[{"filename":"f"}]})",
          "{}"),
      recordCase<MigrationRepository>(R"({"full_name":"o/r","id":1,"name":"r"})", "{}"),
      recordCase<RepositoryMigration>(R"({"repository":{"id":1},"status":"done","status_url":"s"})", "{}"),
      recordCase<CreateRepositoryOption>(
          R"({"name":"n","description":"d","private":false,"auto_init":true,"default_branch":"main",)"
          R"("gitignores":["C"],"is_template":false})",
          R"({"name":""})"),
      recordCase<CreateOrganizationRepositoryOption>(
          R"({"name":"n","description":"d","private":true,"visibility":"internal","auto_init":false,)"
          R"("default_branch":"main","gitignores":["Go"],"license_template":"mit","is_template":true,)"
          R"("allow_merge_commit":false,"allow_rebase_merge":true,"allow_squash_merge":false,)"
          R"("delete_branch_on_merge":true})",
          R"({"name":""})"),
      // Present fields are sent even when empty or false.
      recordCase<UpdateRepositoryOption>(
          R"({"name":"","description":"d","private":false,"archived":true,"default_branch":"",)"
          R"("allow_merge_commit":false,"allow_rebase_merge":true,"allow_squash_merge":false,)"
          R"("delete_branch_on_merge":true})",
          "{}"),
      recordCase<ForkRepositoryOption>(R"({"name":"n","organization":"o"})", "{}"),
      recordCase<MigrateRepositoryOption>(
          R"({"name":"n","source_url":"s","description":"d","lfs_endpoint":"l","owner":"o","private":true,)"
          R"("pull_requests":false,"releases":true,"source_password":"p","source_token":"t",)"
          R"("source_type":"git","source_username":"u","use_lfs":false})",
          R"({"name":"","source_url":""})"),
      recordCase<AddCollaboratorOptions>(R"({"permission":"write"})", "{}"),
      recordCase<CreateOrUpdateFileOptions>(
          R"({"message":"m","content":"YQ==","branch":"b","new_branch":"nb","sha":"s","author":{"name":"a"},)"
          R"("committer":{"email":"e"}})",
          R"({"message":"","content":""})"),
      recordCase<DeleteFileOptions>(
          R"({"message":"m","sha":"s","branch":"b","new_branch":"nb","author":{"name":"a"},"committer":{"date":"d"}})",
          R"({"message":"","sha":""})"),
  };
  // The row is handed to its own check function, so this loop needs no knowledge of the record
  // type behind it.
  for (const auto& c : cases) c.check(c);
}

// The branch's links are whatever JSON the service sent; its Raw is never part of the form.
TEST(Records, BranchLinksKeptAsSent) {
  struct Case {
    std::string in, printed;
  };
  // An empty object and a list of mixed types come back exactly as they went in, whereas null is
  // treated as no links. The last row offers both spellings of raw, and neither may be picked up.
  const Case cases[] = {
      {R"({"name":"b","_links":{"self":"x"}})", R"({"name":"b","_links":{"self":"x"}})"},
      {R"({"name":"b","_links":{}})", R"({"name":"b","_links":{}})"},
      {R"({"name":"b","_links":[1,"two",null]})", R"({"name":"b","_links":[1,"two",null]})"},
      {R"({"name":"b","_links":null})", R"({"name":"b"})"},
      {R"({"name":"b","raw":{"x":1},"Raw":{"x":1}})", R"({"name":"b"})"},
  };
  for (const auto& c : cases) {
    auto branch = unmarshal<Branch>(c.in);
    ASSERT_OK(branch);
    // Checked on the decoded record as well as on the printed text, since a Raw that was filled
    // but not printed would pass the comparison below.
    EXPECT_FALSE(branch->Raw.present()) << c.in;
    EXPECT_EQ(marshal(*branch, false).value(), c.printed);
  }
  // The opposite direction: a Raw set by code must not leak into the output either, so the branch
  // prints as though it were empty.
  Branch withRaw;
  withRaw.Raw = platform::json::Any(platform::json::parse(R"({"secret":1})").value());
  EXPECT_EQ(marshal(withRaw, false).value(), "{}");
}

TEST(RepositoryOperations, RequestsAndAnswers) {
  // The owner is in its short form here and an object in the printed text. A matching outcome
  // therefore shows that the answer went through the record and was not passed along as text.
  const std::string repo = R"({"id":1,"name":"r","owner":"acme"})";
  const std::string printedRepo = R"({"id":1,"name":"r","owner":{"login":"acme"}})";
  const std::string empty = "tarnhold: path segment must not be empty";
  // A row reads: name, call, method, target, request body, answer body, printed outcome, and a
  // status where the default does not fit. Rows for argument errors leave method and target empty,
  // because the call must fail before a request goes out.
  std::vector<OpCase> cases = {
      {"own repositories", [](const Client& c) { return outcome(ListAuthenticatedUserRepositories(c, nullptr)); },
       "GET", "/user/repos", "", "[" + repo + "]", "[" + printedRepo + "]"},
      {"own repositories with defaults", [](const Client& c) {
         // Untouched options still send page=1 and per_page=30, while the null pointer in the row
         // above sends no query at all.
         ListRepositoriesOptions o;
         return outcome(ListAuthenticatedUserRepositories(c, &o));
       }, "GET", "/user/repos?page=1&per_page=30", "", "[]", "[]"},
      {"a user's repositories", [](const Client& c) {
         // The user name is one path segment, so its space and slash are escaped: a b/c becomes
         // a%20b%2Fc. The query comes out sorted by key, whatever order the members are set in.
         ListUserRepositoriesOptions o;
         o.Page = 2;
         o.PerPage = 5;
         o.Type = "owner";
         o.Sort = "updated";
         o.Direction = "asc";
         return outcome(ListUserRepositories(c, "a b/c", &o));
       }, "GET", "/users/a%20b%2Fc/repos?direction=asc&page=2&per_page=5&sort=updated&type=owner", "", "[]", "[]"},
      {"create", [](const Client& c) {
         // Private is set to false on purpose: a false that was set is sent, and members left
         // unset stay out of the body.
         CreateRepositoryOption o;
         o.Name = "n";
         o.Private = false;
         return outcome(CreateRepository(c, o));
       }, "POST", "/user/repos", R"({"name":"n","private":false})", repo, printedRepo},
      {"get", [](const Client& c) { return outcome(GetRepository(c, "o", "r")); }, "GET", "/repos/o/r", "", repo,
       printedRepo},
      {"update with nothing set", [](const Client& c) { return outcome(UpdateRepository(c, "o", "r", {})); },
       "PATCH", "/repos/o/r", "{}", repo, printedRepo},
      {"update to an empty description", [](const Client& c) {
         // Clearing a description must reach the service as an empty string. The row above, with
         // nothing set, sends {} and so asks for no change.
         UpdateRepositoryOption o;
         o.Description = "";
         return outcome(UpdateRepository(c, "o", "r", o));
       }, "PATCH", "/repos/o/r", R"({"description":""})", repo, printedRepo},
      {"delete", [](const Client& c) { return outcome(DeleteRepository(c, "o", "r")); }, "DELETE", "/repos/o/r", "",
       "", "", 204},
      {"branches without options", [](const Client& c) { return outcome(ListRepositoryBranches(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/branches", "", R"([{"name":"main","_links":{}}])", R"([{"name":"main","_links":{}}])"},
      {"branches filtered", [](const Client& c) {
         // Protected set to false is a real filter and appears as protected=false.
         ListRepositoryBranchesOptions o;
         o.Query = "fe";
         o.Protected = false;
         return outcome(ListRepositoryBranches(c, "o", "r", &o));
       }, "GET", "/repos/o/r/branches?page=1&per_page=30&protected=false&q=fe", "", "[]", "[]"},
      {"branches with protection left open", [](const Client& c) {
         // With Protected left unset the parameter is missing, so the filter has three states:
         // true, false and not asked.
         ListRepositoryBranchesOptions o;
         o.Query = "fe";
         return outcome(ListRepositoryBranches(c, "o", "r", &o));
       }, "GET", "/repos/o/r/branches?page=1&per_page=30&q=fe", "", "[]", "[]"},
      {"branch with a slash", [](const Client& c) { return outcome(GetRepositoryBranch(c, "o", "r", "release/1.0")); },
       "GET", "/repos/o/r/branches/release%2F1.0", "", R"({"name":"release/1.0","protected":true})",
       R"({"name":"release/1.0","protected":true})"},
      {"migrate", [](const Client& c) {
         MigrateRepositoryOption o;
         o.Name = "n";
         o.SourceURL = "https://git.example/x.git";
         return outcome(MigrateRepository(c, o));
       }, "POST", "/repos/migrate", R"({"name":"n","source_url":"https://git.example/x.git"})",
       R"({"status":"queued"})", R"({"status":"queued"})"},
      {"migration status", [](const Client& c) { return outcome(GetRepositoryMigrationStatus(c, "o", "r")); },
       "GET", "/repos/o/r/migration/status", "", R"({"repository":{"id":3},"status":"done"})",
       R"({"repository":{"id":3},"status":"done"})"},
      {"commits filtered", [](const Client& c) {
         // In a query a space becomes a plus sign and a slash is escaped, so src/a b is sent as
         // src%2Fa+b. Path segments use %20 for the space instead.
         ListCommitsOptions o;
         o.SHA = "main";
         o.Path = "src/a b";
         return outcome(ListRepositoryCommits(c, "o", "r", &o));
       }, "GET", "/repos/o/r/commits?page=1&path=src%2Fa+b&per_page=30&sha=main", "", R"([{"sha":"a"}])",
       R"([{"sha":"a"}])"},
      {"one commit", [](const Client& c) { return outcome(GetRepositoryCommit(c, "o", "r", "abc")); }, "GET",
       "/repos/o/r/commits/abc", "", R"({"sha":"abc"})", R"({"sha":"abc"})"},
      {"compare", [](const Client& c) {
         // The whole comparison counts as a single segment: the slash in feature/x is escaped and
         // the three dots are left alone.
         return outcome(CompareCommitsWithOptions(c, "o", "r", "dev...feature/x", nullptr));
       }, "GET", "/repos/o/r/compare/dev...feature%2Fx", "", R"({"ahead_by":2,"commits":[]})", R"({"ahead_by":2})"},
      {"compare with nothing to compare", [](const Client& c) {
         // An empty comparison is let through and leaves the target ending in a slash, unlike an
         // empty branch name, which is an argument error.
         CompareCommitsOptions o;
         return outcome(CompareCommitsWithOptions(c, "o", "r", "", &o));
       }, "GET", "/repos/o/r/compare/?page=1&per_page=30", "", "{}", "{}"},
      {"contents lose one leading slash", [](const Client& c) {
         // A file path keeps its slashes as separators and only the text between them is escaped:
         // /docs/a b.md loses its first slash and becomes docs/a%20b.md.
         GetContentsOptions o{"main"};
         return outcome(GetRepositoryContents(c, "o", "r", "/docs/a b.md", &o));
       }, "GET", "/repos/o/r/contents/docs/a%20b.md?ref=main", "", R"({"name":"a b.md","size":3})",
       R"({"name":"a b.md","size":3})"},
      {"contents keep a second slash", [](const Client& c) {
         // Just one slash is removed, so //x leaves /x behind the slash that ends contents/,
         // giving contents//x.
         return outcome(GetRepositoryContents(c, "o", "r", "//x", nullptr));
       }, "GET", "/repos/o/r/contents//x", "", "{}", "{}"},
      {"contents of the root", [](const Client& c) {
         // An empty path is valid here and means the root. The unset ref adds no query.
         GetContentsOptions o;
         return outcome(GetRepositoryContents(c, "o", "r", "", &o));
       }, "GET", "/repos/o/r/contents/", "", "{}", "{}"},
      {"put a file", [](const Client& c) {
         // Content is sent as given: the caller supplies it already encoded, and the call does not
         // encode it again.
         CreateOrUpdateFileOptions o;
         o.Message = "m";
         o.Content = "YQ==";
         return outcome(CreateOrUpdateRepositoryFile(c, "o", "r", "d/a.txt", o));
       }, "PUT", "/repos/o/r/contents/d/a.txt", R"({"message":"m","content":"YQ=="})",
       R"({"content":{"path":"d/a.txt"},"commit":{"sha":"c"}})", R"({"content":{"path":"d/a.txt"},"commit":{"sha":"c"}})"},
      {"delete a file sends a body", [](const Client& c) {
         DeleteFileOptions o;
         o.Message = "m";
         o.SHA = "s";
         return outcome(DeleteRepositoryFile(c, "o", "r", "a.txt", o));
       }, "DELETE", "/repos/o/r/contents/a.txt", R"({"message":"m","sha":"s"})", R"({"commit":{"sha":"c"}})",
       R"({"commit":{"sha":"c"}})"},
      {"collaborators", [](const Client& c) { return outcome(ListRepositoryCollaborators(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/collaborators", "", R"([{"user":{"login":"u"},"permission":{"pull":true}}])",
       R"([{"user":{"login":"u"},"permission":{"pull":true}}])"},
      {"add a collaborator without a permission", [](const Client& c) {
         // Options with nothing set still produce the body {}. The 204 answer has no body, and
         // that must count as success and not as a decoding error.
         return outcome(AddOrUpdateRepositoryCollaborator(c, "o", "r", "u", {}));
       }, "PUT", "/repos/o/r/collaborators/u", "{}", "", "", 204},
      {"fork", [](const Client& c) {
         ForkRepositoryOption o;
         o.Organization = "org";
         return outcome(ForkRepository(c, "o", "r", o));
       }, "POST", "/repos/o/r/forks", R"({"organization":"org"})", repo, printedRepo},
      {"languages", [](const Client& c) { return outcome(GetRepositoryLanguages(c, "o", "r")); }, "GET",
       "/repos/o/r/languages", "", R"({"Go":5,"C++":100})", R"({"C++":100,"Go":5})"},
      {"languages of an empty repository", [](const Client& c) { return outcome(GetRepositoryLanguages(c, "o", "r")); },
       "GET", "/repos/o/r/languages", "", "", "{}", 204},
      // A type the record does not take is an error naming where it was found.
      {"mismatched answer", [](const Client& c) { return outcome(GetRepository(c, "o", "r")); }, "GET",
       "/repos/o/r", "", R"({"id":"1"})", "error: json: cannot decode string into Repository.id of type integer"},
      {"mismatched languages", [](const Client& c) { return outcome(GetRepositoryLanguages(c, "o", "r")); }, "GET",
       "/repos/o/r/languages", "", R"({"Go":"5"})", "error: json: cannot decode string into value of type integer"},
      {"API error", [](const Client& c) { return outcome(GetRepository(c, "o", "r")); }, "GET", "/repos/o/r", "",
       R"({"message":"Not Found"})", "error: tarnhold: 404 Not Found: Not Found", 404},
      // Argument errors send nothing.
      {"empty owner", [](const Client& c) { return outcome(GetRepository(c, "", "r")); }, "", "", "", "{}",
       "error: " + empty},
      {"empty user", [](const Client& c) { return outcome(ListUserRepositories(c, "", nullptr)); }, "", "", "", "{}",
       "error: " + empty},
      {"empty branch", [](const Client& c) { return outcome(GetRepositoryBranch(c, "o", "r", "")); }, "", "", "",
       "{}", "error: " + empty},
      {"empty sha", [](const Client& c) { return outcome(GetRepositoryCommit(c, "o", "", "abc")); }, "", "", "",
       "{}", "error: " + empty},
      {"empty collaborator", [](const Client& c) {
         return outcome(AddOrUpdateRepositoryCollaborator(c, "o", "r", "", {}));
       }, "", "", "", "{}", "error: " + empty},
  };
  // One wire serves the whole table, with the rows run against it in turn.
  wiretest::Wire wire;
  wiretest::runCases(wire, cases);
}

// The list calls take options by pointer and change them: a page and size of zero are replaced by
// 1 and 30 in the caller's own object, so a caller who reuses it sees the filled values.
TEST(RepositoryOperations, PagingDefaultsAreWrittenBack) {
  wiretest::Wire wire;
  wire.answer(200, "[]");
  Client c = wire.client();
  ListCommitsOptions zero;
  ASSERT_TRUE(ListRepositoryCommits(c, "o", "r", &zero));
  EXPECT_EQ(zero.Page, 1);
  EXPECT_EQ(zero.PerPage, 30);
  // Negative values are the other case: they are neither replaced by defaults nor sent, so the
  // target below has no query.
  ListOptions negative{-1, -1};
  // Forgets the commits request, so that the count of one below covers the collaborators call
  // alone.
  wire.clear();
  ASSERT_TRUE(ListRepositoryCollaborators(c, "o", "r", &negative));
  EXPECT_EQ(negative.PerPage, -1);
  // Guards the index on the next line, which would be out of range if nothing had been sent.
  ASSERT_EQ(wire.seen().size(), 1u);
  EXPECT_EQ(wire.seen()[0].target, "/repos/o/r/collaborators");
}

}  // namespace
}  // namespace tarnhold
