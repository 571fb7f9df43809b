// Account and organisation operations on the wire (users, e-mail addresses, favourites,
// organisations, teams, assignments), the yes/no tests and the account records' forms.
#include "tarnhold/users.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tarnhold/actions.hpp"
#include "tarnhold/emails.hpp"
#include "tarnhold/favorites.hpp"
#include "tarnhold/hooks.hpp"
#include "tarnhold/issues.hpp"
#include "tarnhold/lectoria.hpp"
#include "tarnhold/orgs.hpp"
#include "tarnhold/projects.hpp"
#include "tarnhold/runners.hpp"
#include "tarnhold/teams.hpp"
#include "tarnhold/wire_test.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/records.hpp"

namespace tarnhold {
namespace {

using testsupport::recordCase;
using wiretest::OpCase;
using wiretest::outcome;
using wiretest::runCases;
using wiretest::Wire;

// The array has one element type for six record types, so each recordCase<T> must carry its own T
// into the case it makes. The second text of a case is {} except for CreateOrganizationTeamOption,
// which has {"name":""}.
TEST(AccountRecords, PlainFormsRoundTrip) {
  const testsupport::RecordCase cases[] = {
      recordCase<Email>(R"({"email":"a@x","primary":true,"verified":true,"visibility":"public"})", "{}"),
      recordCase<EmailOptions>(R"({"emails":["a@x","b@x"]})", "{}"),
      recordCase<AssignmentClass>(R"({"id":1,"name":"c","url":"u","archived":true})", "{}"),
      recordCase<AssignmentRepository>(
          R"({"id":1,"node_id":"n","full_name":"o/r","html_url":"h","default_branch":"main","private":true})",
          "{}"),
      recordCase<TeamRepositoryPermissions>(R"({"permission":"write"})", "{}"),
      recordCase<CreateOrganizationTeamOption>(
          R"({"name":"devs","description":"d","maintainers":["al"],"repo_names":["r"],)"
          R"("permission":"read","privacy":"closed","notification_setting":"on","can_create_org_repo":false})",
          R"({"name":""})"),
  };
  // The case is passed to its own check, so a new record type needs only another row above and no
  // code here.
  for (const auto& c : cases) c.check(c);
}

// Decodes one text, looks at the two nested records, then encodes the result and compares it with
// the same text. That comparison covers the spelling and order of every key in full,
// stater_code_repository included.
TEST(AccountRecords, AssignmentKeysOfClassAndStarterRepository) {
  // Every key set; the class and the starter repository travel under the service's names.
  const std::string full =
      R"({"id":1,"title":"t","slug":"s","type":"individual","language":"go","editor":"e",)"
      R"("deadline":"d","invite_link":"i","accepted":2,"submitted":3,"passing":4,"max_members":5,)"
      R"("max_teams":6,"public_repo":true,"invitations_enabled":true,"feedback_pull_requests_enabled":true,)"
      R"("student_are_repo_admins":true,"lectoria":{"id":7,"name":"c"},"stater_code_repository":{"id":8,"full_name":"o/r"}})";
  auto a = platform::json::unmarshal<Assignment>(full);
  ASSERT_OK(a);
  // Stops the test when the nested record is absent, because the next line reads through it.
  ASSERT_TRUE(a->Lectoria);
  EXPECT_EQ(a->Lectoria->Name, "c");
  ASSERT_TRUE(a->StarterCodeRepository);
  EXPECT_EQ(a->StarterCodeRepository->FullName, "o/r");
  // Compared as text and not as parsed JSON, so moving a key in the encoded form fails here even
  // when no value changes.
  EXPECT_EQ(platform::json::marshal(*a, false).value(), full);
  // Unset numbers, flags and nested records are left out of the JSON altogether, not written as 0,
  // false or null.
  EXPECT_EQ(platform::json::marshal(Assignment{}, false).value(), "{}");
  // The spelling the service does not use is not read.
  auto other = platform::json::unmarshal<Assignment>(R"({"starter_code_repository":{"id":8}})");
  // An unknown key is no error: decoding succeeds, and only the absent field shows that the key
  // was passed over.
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->StarterCodeRepository);
}

// Each row gives the call, then the method, target and body it must send, then the service's
// answer and the outcome() expected from it. The status is left at 200. Names holding a slash or a
// blank check the escaping: "a/l" must become a%2Fl within one path segment, and "x y" becomes
// x%20y. Adding no addresses still sends a body, {}, with the emails key left out.
TEST(AccountOperations, RequestsAndAnswers) {
  Wire wire;
  // Used both as the answer and as the expected result, so a key that is lost, added or reordered
  // between decoding and encoding fails the row.
  const std::string user = R"({"id":42,"login":"al"})";
  const std::string repos = R"([{"id":1,"name":"r","owner":{"login":"o"}}])";
  std::vector<OpCase> cases = {
      {"signed-in user", [](const Client& c) { return outcome(GetAuthenticatedUser(c)); },
       "GET", "/user", "", user, user},
      {"user by id", [](const Client& c) { return outcome(GetUserByID(c, 42)); },
       "GET", "/user/42", "", user, user},
      {"user by name", [](const Client& c) { return outcome(GetUserByUsername(c, "a/l")); },
       "GET", "/users/a%2Fl", "", user, user},
      {"search keeps a leading blank", [](const Client& c) {
         // The blank is not trimmed and travels as a plus sign, q=+al. Page and PerPage are not
         // set here, yet 1 and 30 are sent, and the query keys come out in alphabetical order,
         // whatever the order of the assignments.
         SearchUsersOptions o;
         o.Query = " al";
         o.Sort = "joined";
         o.Order = "desc";
         return outcome(SearchUsers(c, &o));
       }, "GET", "/search/users?order=desc&page=1&per_page=30&q=+al&sort=joined", "",
       R"({"total_count":1,"incomplete_results":false,"items":[{"id":42,"login":"al"}]})", "[" + user + "]"},
      {"search without items", [](const Client& c) {
         // An answer without items gives null and not [], so a missing list can be told from an
         // empty one. The issue types rows below differ: there {} gives [].
         SearchUsersOptions o;
         o.Query = "x";
         return outcome(SearchUsers(c, &o));
       }, "GET", "/search/users?page=1&per_page=30&q=x", "", R"({"total_count":0})", "null"},
      {"e-mail addresses", [](const Client& c) { return outcome(ListUserEmails(c, nullptr)); },
       "GET", "/user/emails", "", R"([{"email":"a@x","primary":true}])", R"([{"email":"a@x","primary":true}])"},
      {"add e-mail addresses", [](const Client& c) { return outcome(AddUserEmails(c, {"a@x", "b@x"})); },
       "POST", "/user/emails", R"({"emails":["a@x","b@x"]})", R"([{"email":"a@x"},{"email":"b@x"}])",
       R"([{"email":"a@x"},{"email":"b@x"}])"},
      {"add no addresses", [](const Client& c) { return outcome(AddUserEmails(c, {})); },
       "POST", "/user/emails", "{}", "[]", "[]"},
      {"delete e-mail addresses", [](const Client& c) { return outcome(DeleteUserEmails(c, {"a@x"})); },
       "DELETE", "/user/emails", R"({"emails":["a@x"]})", "", ""},
      {"favourites", [](const Client& c) {
         // Direction and Sort go out under their own keys, beside the paging defaults that options
         // with no page set receive.
         ListFavoriteRepositoriesOptions o;
         o.Sort = "updated";
         o.Direction = "asc";
         return outcome(ListFavoriteRepositories(c, &o));
       }, "GET", "/user/starred?direction=asc&page=1&per_page=30&sort=updated", "", repos, repos},
      {"add favourite", [](const Client& c) { return outcome(AddRepositoryToFavorites(c, "o", "r")); },
       "PUT", "/user/starred/o/r", "", "", ""},
      {"remove favourite", [](const Client& c) { return outcome(RemoveRepositoryFromFavorites(c, "o", "r/x")); },
       "DELETE", "/user/starred/o/r%2Fx", "", "", ""},
      {"organisations", [](const Client& c) {
         // Options passed with nothing set still send page=1&per_page=30. A null pointer sends no
         // query at all, as the memberships row shows.
         ListOptions o;
         return outcome(ListUserOrganizations(c, &o));
       }, "GET", "/user/orgs?page=1&per_page=30", "", R"([{"id":1,"login":"acme"}])", R"([{"id":1,"login":"acme"}])"},
      {"memberships", [](const Client& c) { return outcome(ListUserOrganizationMemberships(c, nullptr)); },
       "GET", "/user/memberships/orgs", "", R"([{"organization":{"login":"acme"},"role":"admin"}])",
       R"([{"organization":{"login":"acme"},"role":"admin"}])"},
      {"organisation repositories", [](const Client& c) {
         ListOrganizationRepositoriesOptions o;
         o.Type = "public";
         return outcome(ListOrganizationRepositories(c, "acme", &o));
       }, "GET", "/orgs/acme/repos?page=1&per_page=30&type=public", "", repos, repos},
      {"create organisation repository", [](const Client& c) {
         // Private reaches the body although it is false. The answer gives the owner as a bare
         // string, "acme", which is read as an account with that login and therefore written back
         // as {"login":"acme"}.
         CreateOrganizationRepositoryOption o;
         o.Name = "r";
         o.Private = false;
         return outcome(CreateOrganizationRepository(c, "acme", o));
       }, "POST", "/orgs/acme/repos", R"({"name":"r","private":false})", R"({"id":1,"owner":"acme"})",
       R"({"id":1,"owner":{"login":"acme"}})"},
      {"issue types", [](const Client& c) { return outcome(ListOrganizationIssueTypes(c, "acme")); },
       "GET", "/orgs/acme/issue-types", "", R"({"data":[{"id":1,"name":"Bug"}]})", R"([{"id":1,"name":"Bug"}])"},
      {"issue types, empty data", [](const Client& c) { return outcome(ListOrganizationIssueTypes(c, "acme")); },
       "GET", "/orgs/acme/issue-types", "", R"({"data":[]})", "[]"},
      {"issue types, no data", [](const Client& c) { return outcome(ListOrganizationIssueTypes(c, "acme")); },
       "GET", "/orgs/acme/issue-types", "", "{}", "[]"},
      {"member", [](const Client& c) { return outcome(IsOrganizationMember(c, "acme", "al")); },
       "GET", "/orgs/acme/members/al", "", "", "true"},
      {"create team", [](const Client& c) {
         // The flag that was set to false is sent, while the fields not touched here, such as the
         // description and the privacy, do not appear in the body. Sending them empty would change
         // the request.
         CreateOrganizationTeamOption o;
         o.Name = "devs";
         o.CanCreateOrgRepo = false;
         return outcome(CreateOrganizationTeam(c, "a/b", o));
       }, "POST", "/orgs/a%2Fb/teams", R"({"name":"devs","can_create_org_repo":false})",
       R"({"id":3,"name":"devs"})", R"({"id":3,"name":"devs"})"},
      {"teams", [](const Client& c) { return outcome(ListOrganizationTeams(c, "a/b", nullptr)); },
       "GET", "/orgs/a%2Fb/teams", "", R"([{"id":3}])", R"([{"id":3}])"},
      {"team members", [](const Client& c) {
         // Role is the only field set, and it is added to the paging defaults as role=maintainer.
         ListTeamMembersOptions o;
         o.Role = "maintainer";
         return outcome(ListTeamMembers(c, "acme", "devs", &o));
       }, "GET", "/orgs/acme/teams/devs/members?page=1&per_page=30&role=maintainer", "", "[" + user + "]",
       "[" + user + "]"},
      {"team repositories", [](const Client& c) {
         // The inner braces fill the paging part, page 2 with 5 entries, and the other two values
         // are the sort key and the direction. Paging values that are set must be kept and not
         // replaced by 1 and 30.
         ListTeamRepositoriesOptions o{{2, 5}, "name", "desc"};
         return outcome(ListTeamRepositories(c, "acme", "devs", &o));
       }, "GET", "/orgs/acme/teams/devs/repos?direction=desc&page=2&per_page=5&sort=name", "", repos, repos},
      {"team permission", [](const Client& c) {
         // The team's path comes first and the repository's owner and name follow it. The
         // permission travels in the body only.
         return outcome(AddOrUpdateTeamRepositoryPermissions(c, "acme", "devs", "o", "r", "write"));
       }, "PUT", "/orgs/acme/teams/devs/repos/o/r", R"({"permission":"write"})", "", ""},
      {"team permission left out", [](const Client& c) {
         // An empty permission drops the key but not the body: {} is sent, and runCases therefore
         // still expects the JSON content type.
         return outcome(AddOrUpdateTeamRepositoryPermissions(c, "acme", "devs", "o", "r", ""));
       }, "PUT", "/orgs/acme/teams/devs/repos/o/r", "{}", "", ""},
      {"assignment", [](const Client& c) { return outcome(GetAssignment(c, "x y")); },
       "GET", "/assignments/x%20y", "", R"({"id":1,"lectoria":{"id":2}})", R"({"id":1,"lectoria":{"id":2}})"},
  };
  // The rows share one service, which runCases clears and gives a new answer before each call. A
  // row that sends no request, or more than one, ends the run there, so the rows after it are not
  // checked.
  runCases(wire, cases);
}

// A null entry of a list answer is no record: it stays absent, never decoded as an empty
// record that a table would show as an empty row, and is written back as null.
TEST(AccountOperations, NullEntriesOfListsStayAbsent) {
  Wire wire;
  // Nulls on both sides of the record show that entries keep their places: three entries come in
  // and three go out.
  const std::string two = R"([null,{"id":1},null])";
    // In most rows the answer comes back unchanged. Webhooks gain is_inherited, and projects gain
    // description and private, because those keys are written even when the answer lacks them; the
    // null beside them gains nothing. The last two rows keep [null], a list of one absent entry,
    // apart from null, which is no list.
    std::vector<OpCase> cases = {
      {"organisations", [](const Client& c) { return outcome(ListUserOrganizations(c, nullptr)); },
       "GET", "/user/orgs", "", two, two},
      {"memberships", [](const Client& c) { return outcome(ListUserOrganizationMemberships(c, nullptr)); },
       "GET", "/user/memberships/orgs", "", R"([null,{"role":"admin"}])", R"([null,{"role":"admin"}])"},
      {"organisation repositories",
       [](const Client& c) { return outcome(ListOrganizationRepositories(c, "acme", nullptr)); },
       "GET", "/orgs/acme/repos", "", two, two},
      {"issue types", [](const Client& c) { return outcome(ListOrganizationIssueTypes(c, "acme")); },
       "GET", "/orgs/acme/issue-types", "", R"({"data":[null,{"id":1},null]})", two},
      {"teams", [](const Client& c) { return outcome(ListOrganizationTeams(c, "acme", nullptr)); },
       "GET", "/orgs/acme/teams", "", two, two},
      {"team members", [](const Client& c) { return outcome(ListTeamMembers(c, "acme", "devs", nullptr)); },
       "GET", "/orgs/acme/teams/devs/members", "", two, two},
      {"team repositories",
       [](const Client& c) { return outcome(ListTeamRepositories(c, "acme", "devs", nullptr)); },
       "GET", "/orgs/acme/teams/devs/repos", "", two, two},
      {"e-mail addresses", [](const Client& c) { return outcome(ListUserEmails(c, nullptr)); },
       "GET", "/user/emails", "", R"([null,{"email":"a@x"}])", R"([null,{"email":"a@x"}])"},
      {"added e-mail addresses", [](const Client& c) { return outcome(AddUserEmails(c, {"a@x"})); },
       "POST", "/user/emails", R"({"emails":["a@x"]})", R"([{"email":"a@x"},null])", R"([{"email":"a@x"},null])"},
      {"favourites", [](const Client& c) { return outcome(ListFavoriteRepositories(c, nullptr)); },
       "GET", "/user/starred", "", two, two},
      {"user search", [](const Client& c) {
         // This row cannot pass null options as the other lists do, since a search without a query
         // is refused before anything is sent.
         SearchUsersOptions o;
         o.Query = "al";
         return outcome(SearchUsers(c, &o));
       }, "GET", "/search/users?page=1&per_page=30&q=al", "", R"({"items":[null,{"id":1}]})", R"([null,{"id":1}])"},
      {"runners", [](const Client& c) { return outcome(ListOrganizationRunners(c, "acme", nullptr)); },
       "GET", "/orgs/acme/actions/runners", "", R"({"total_count":2,"runners":[null,{"id":1}]})",
       R"({"total_count":2,"runners":[null,{"id":1}]})"},
      {"webhooks", [](const Client& c) { return outcome(ListUserWebhooks(c, nullptr)); },
       "GET", "/user/hooks", "", R"([null,{"id":1}])", R"([null,{"is_inherited":false,"id":1}])"},
      {"projects", [](const Client& c) { return outcome(ListRepositoryProjects(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/projects", "", R"([null,{"id":1,"title":"t","state":"open"}])",
       R"([null,{"id":1,"title":"t","description":"","state":"open","private":false}])"},
      {"issues", [](const Client& c) { return outcome(ListIssues(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/issues", "", two, two},
      {"workflow runs", [](const Client& c) { return outcome(ListRepositoryWorkflowRuns(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/actions/runs", "", R"({"total_count":3,"workflow_runs":[{"id":1},null,{"id":2}]})",
       R"({"total_count":3,"workflow_runs":[{"id":1},null,{"id":2}]})"},
      {"only nulls", [](const Client& c) { return outcome(ListUserOrganizations(c, nullptr)); },
       "GET", "/user/orgs", "", "[null]", "[null]"},
      {"a null list stays absent", [](const Client& c) { return outcome(ListUserOrganizations(c, nullptr)); },
       "GET", "/user/orgs", "", "null", "null"},
  };
  runCases(wire, cases);
}

// The call changes the caller's options: the page and page size it filled in remain in them
// afterwards. A caller that uses the same object again therefore starts from 1 and 30 and not from
// unset values.
TEST(AccountOperations, TeamMemberPagingDefaultsWrittenBack) {
  Wire wire;
  Client client = wire.client();
  wire.answer(200, "[]");
  ListTeamMembersOptions o;
  ASSERT_TRUE(ListTeamMembers(client, "acme", "devs", &o));
  EXPECT_EQ(o.Page, 1);
  EXPECT_EQ(o.PerPage, 30);
  // Role was left empty, so the target has no role key. The paging values are the ones just read
  // from the options.
  EXPECT_EQ(wire.seen().at(0).target, "/orgs/acme/teams/devs/members?page=1&per_page=30");
}

// The two questions read the status differently. Membership takes 204 as yes and both 404 and 302
// as no; a favourite takes 200 as yes and 404 as no, but 302 is an error. A 500 is an error for
// both and must not turn into a plain no.
TEST(AccountOperations, YesNoAnswers) {
  Wire wire;
  Client client = wire.client();
  struct Case {
    const char* name;
    int status;
    // Returns the whole result and not its text, because the loop also looks at the status inside
    // the reply or the error.
    std::function<platform::Result<Reply<bool>>()> run;
    std::string outcome;
    // The error rows hold 0 here, which is not compared: without a reply the loop checks the
    // error's StatusCode against status.
    int64_t answerStatus;  // the Response the reply carries
  };
  // Both lambdas hold the client by reference and are shared by several rows, so what differs
  // between those rows is the service's status alone.
  auto member = [&] { return IsOrganizationMember(client, "acme", "al"); };
  auto favorite = [&] { return IsRepositoryFavorite(client, "o", "r"); };
  std::vector<Case> cases = {
      {"member 204", 204, member, "true", 204},
      {"member 404", 404, member, "false", 404},
      {"member 302 without a location", 302, member, "false", 302},
      {"member 500", 500, member, "error: tarnhold: 500 Internal Server Error: boom", 0},
      {"favorite 200", 200, favorite, "true", 200},
      {"favorite 404", 404, favorite, "false", 404},
      {"favorite 302 is an error", 302, favorite, "error: tarnhold: 302 Found: boom", 0},
      {"favorite 500", 500, favorite, "error: tarnhold: 500 Internal Server Error: boom", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A 204 answer has no content, hence the empty body. The other answers carry a message, which
    // must show up at the end of the error text, as in "500 Internal Server Error: boom", and must
    // not disturb a yes or no.
    wire.answer(c.status, c.status == 204 ? "" : R"({"message":"boom"})");
    auto r = c.run();
    EXPECT_EQ(outcome(r), c.outcome);
    if (r) {
      // The answer's own status stays visible beside the yes or no: a member 302 gives false and
      // still reports 302.
      EXPECT_EQ(r->Response.statusCode, c.answerStatus);
    } else {
      EXPECT_EQ(r.error().as<Error>()->StatusCode, c.status);
    }
  }
}

// Bad arguments must be turned down before a request is made. An empty path segment would
// otherwise yield a different path, and an id of 0 or below names no account.
TEST(AccountOperations, ArgumentErrorsSendNothing) {
  Wire wire;
  Client client = wire.client();
  const std::string empty = "error: tarnhold: path segment must not be empty";
  const std::string query = "error: tarnhold: user search query is required";
  // Spaces and a tab alone count as no query and give the same error as missing options, whereas "
  // al" in RequestsAndAnswers is accepted with its blank.
  SearchUsersOptions blanks;
  blanks.Query = " \t ";
  struct Case {
    const char* name;
    // Returns text because the calls have different result types, and outcome() brings them all to
    // one.
    std::function<std::string()> run;
    std::string error;
  };
  std::vector<Case> cases = {
      {"search without options", [&] { return outcome(SearchUsers(client, nullptr)); }, query},
      {"search of blanks", [&] { return outcome(SearchUsers(client, &blanks)); }, query},
      {"user id 0", [&] { return outcome(GetUserByID(client, 0)); }, "error: tarnhold: account id must be positive"},
      {"user id -5", [&] { return outcome(GetUserByID(client, -5)); }, "error: tarnhold: account id must be positive"},
      {"empty user name", [&] { return outcome(GetUserByUsername(client, "")); }, empty},
      {"empty favourite owner", [&] { return outcome(IsRepositoryFavorite(client, "", "r")); }, empty},
      {"empty favourite repo", [&] { return outcome(AddRepositoryToFavorites(client, "o", "")); }, empty},
      {"empty member", [&] { return outcome(IsOrganizationMember(client, "acme", "")); }, empty},
      {"empty organisation", [&] { return outcome(ListOrganizationTeams(client, "", nullptr)); }, empty},
      {"empty team", [&] { return outcome(ListTeamMembers(client, "acme", "", nullptr)); }, empty},
      {"empty permission repo", [&] { return outcome(AddOrUpdateTeamRepositoryPermissions(client, "acme", "t", "o", "", "x")); }, empty},
      {"team before owner", [&] { return outcome(AddOrUpdateTeamRepositoryPermissions(client, "acme", "", "", "", "x")); }, empty},
      {"empty assignment", [&] { return outcome(GetAssignment(client, "")); }, empty},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.error) << c.name;
  // Nothing clears the recorded requests between the rows, so this one check covers all of them.
  // It does not tell which row sent something.
  EXPECT_TRUE(wire.seen().empty());
}

// The answers have status 200 and are valid JSON of the wrong shape, so the failure has to come
// from decoding. Only the failure is checked, not its text.
TEST(AccountOperations, TypeMismatchIsAnError) {
  Wire wire;
  Client client = wire.client();
  // In turn: a string where the id is a number, a list and a bare string where a record is due,
  // and a number where the login is a string.
  const std::string bodies[] = {R"({"id":"42"})", R"([])", R"("al")", R"({"login":5})"};
  for (const auto& body : bodies) {
    wire.answer(200, body);
    auto r = GetAuthenticatedUser(client);
    EXPECT_FALSE(r) << body;
  }
  // data and items have to be lists. An object in their place is an error and is not taken as an
  // empty list, although a missing data key is.
  wire.answer(200, R"({"data":{"id":1}})");
  EXPECT_FALSE(ListOrganizationIssueTypes(client, "acme"));
  wire.answer(200, R"({"items":{}})");
  SearchUsersOptions o;
  // Needed for the check to mean anything: without a query the search would fail on its arguments
  // and never reach the answer.
  o.Query = "x";
  EXPECT_FALSE(SearchUsers(client, &o));
}

}  // namespace
}  // namespace tarnhold
