// JSON forms of the issue tracking records: every plain record round-trips a full sample
// and writes only its "always" keys when empty; the custom forms and "if present" lists
// get focused cases.
#include <type_traits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/json/decode.hpp"
#include "tarnhold/issue_bulk.hpp"
#include "tarnhold/issues.hpp"
#include "tarnhold/labels.hpp"
#include "tarnhold/projects.hpp"
#include "tarnhold/pulls.hpp"
#include "tarnhold/wire_test.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/records.hpp"

namespace tarnhold {
namespace {

using platform::json::marshal;
using platform::json::RawJSON;
using platform::json::unmarshal;
using testsupport::recordCase;

// Pages of records are moved into the collected list; a move that might throw would be a copy
// in std::vector's growth.
static_assert(std::is_nothrow_move_constructible_v<Issue>);
// These checks run at compile time: a member added to the record whose move may throw stops this
// test from building.
static_assert(std::is_nothrow_move_constructible_v<PullRequest>);
static_assert(std::is_nothrow_move_constructible_v<Repository>);
static_assert(std::is_nothrow_move_constructible_v<User>);
// Assignment is a separate property from construction. std::vector moves elements by assignment
// when it closes a gap, for instance in erase.
static_assert(std::is_nothrow_move_assignable_v<Issue>);

// Decoding and encoding are tested together, so a sample must list its keys in the order the
// record writes them and hold no key that the record would drop.
TEST(IssueRecords, PlainFormsRoundTrip) {
  // Each case gives a full sample and then the text of an empty record. Some samples carry zeros
  // on purpose: UpdateIssueOption has "title":"" and "assignees":[] because a present zero must
  // survive the trip. The attachment size 5000000000 is above 4294967296, so a 32-bit field would
  // lose it. Where a list is marked Always, an absent one prints as null, as in {"data":null} for
  // IssueBulkResult.
  const testsupport::RecordCase cases[] = {
      recordCase<Issue>(
          R"({"attachments":[{"id":1}],"development":{"branches":[{"name":"b"}]},"id":2,"number":3,)"
          R"("title":"t","body":"b","state":"open","user":{"login":"u"},"assignee":{"login":"a"},)"
          R"("assignees":[{"login":"a"}],"labels":[{"name":"bug"}],"milestone":{"title":"m"},)"
          R"("pull_request":{"url":"p"},"repository":{"name":"r","owner":{"login":"o"}},"comments":4,)"
          R"("html_url":"h","url":"u","ref":"main","due_date":"d","created_at":"c","updated_at":"u2",)"
          R"("closed_at":"c2","locked":true,"original_author":"oa","original_author_id":5,)"
          R"("assets":[{"id":6}],"comments_url":"cu","draft":true,"events_url":"eu","labels_url":"lu",)"
          R"("node_id":"n","repository_url":"ru","timeline_url":"tu","type":{"name":"Bug"},)"
          R"("parent_issue_url":"pu","sub_issues_summary":{"total":2}})",
          "{}"),
      recordCase<PullRequestMeta>(
          R"({"url":"u","html_url":"h","diff_url":"d","patch_url":"p","merged_at":"m","draft":true,"merged":true})",
          "{}"),
      recordCase<SubIssuesSummary>(R"({"completed":1,"percent_completed":50,"total":2})", "{}"),
      recordCase<IssueAttachment>(
          R"({"id":1,"uuid":"u","name":"n","size":5000000000,"created_at":"c","browser_download_url":"b"})",
          "{}"),
      recordCase<Comment>(
          R"({"attachments":[{"uuid":"u"}],"id":1,"body":"b","body_html":"html b","body_text":"b",)"
          R"("user":{"login":"u"},"html_url":"h","url":"u","issue_url":"i","node_id":"n",)"
          R"("author_association":"OWNER","reactions":{"+1":1},"created_at":"c","updated_at":"u"})",
          "{}"),
      recordCase<ReactionsSummary>(
          R"({"+1":1,"-1":2,"confused":3,"eyes":4,"heart":5,"hooray":6,"laugh":7,"rocket":8,)"
          R"("total_count":36,"url":"u"})",
          "{}"),
      recordCase<Reaction>(R"({"id":1,"user":{"login":"u"},"content":"heart"})", "{}"),
      recordCase<TimelineComment>(
          R"({"id":1,"type":"comment","body":"b","user":{"login":"u"},"created_at":"c"})", "{}"),
      recordCase<IssueDevelopment>(
          R"({"branches":[{"name":"b"}],"pulls":[{"number":4}],"errors":{"pulls":[{"number":5}]}})", "{}"),
      recordCase<DevelopmentBranch>(
          R"({"name":"b","protected":true,"commit":{"sha":"s"},"repository":{"full_name":"o/r"}})", "{}"),
      recordCase<DevelopmentErrors>(R"({"branches":[{"name":"b"}],"pulls":[{"number":1}]})", "{}"),
      recordCase<DevelopmentBranchError>(
          R"({"owner_name":"o","repo_name":"r","name":"b","error":{"code":"missing"}})", "{}"),
      recordCase<DevelopmentPullError>(
          R"({"owner_name":"o","repo_name":"r","number":2,"error":{"message":"m"}})", "{}"),
      recordCase<DevelopmentError>(R"({"code":"c","message":"m"})", "{}"),
      recordCase<IssueDevelopmentOption>(
          R"({"branches":[{"owner_name":"o","repo_name":"r","name":"b"}],)"
          R"("pulls":[{"owner_name":"o","repo_name":"r","number":1}]})",
          "{}"),
      recordCase<IssueDevelopmentBranch>(R"({"owner_name":"o","repo_name":"r","name":"b"})",
                                         R"({"owner_name":"","repo_name":"","name":""})"),
      recordCase<IssueDevelopmentPull>(R"({"owner_name":"o","repo_name":"r","number":1})",
                                       R"({"owner_name":"","repo_name":"","number":0})"),
      recordCase<BulkDeleteIssuesOption>(R"({"data":[3,5],"exclude_issue_ids":[4]})", "{}"),
      recordCase<GetIssueBulkValuesOption>(R"({"data":{"issue_ids":[1],"exclude_issue_ids":[2]}})",
                                           R"({"data":{}})"),
      recordCase<IssueBulkSelection>(R"({"issue_ids":[1],"exclude_issue_ids":[2]})", "{}"),
      recordCase<IssueBulkResult>(
          R"({"data":[{"issue":{"id":1,"number":2,"title":"t"},)"
          R"("errors":[{"field":"f","message":"m","reason":"r"}]}]})",
          R"({"data":null})"),
      recordCase<IssueBulkFailure>(
          R"({"issue":{"id":1,"number":2,"title":"t"},"errors":[{"field":"f","message":"m","reason":"r"}]})",
          R"({"issue":{"id":0,"number":0,"title":""},"errors":null})"),
      recordCase<IssueBulkSummary>(R"({"id":1,"number":2,"title":"t"})",
                                   R"({"id":0,"number":0,"title":""})"),
      recordCase<IssueBulkFieldError>(R"({"field":"f","message":"m","reason":"r"})",
                                      R"({"field":"","message":"","reason":""})"),
      recordCase<IssueBulkValues>(
          R"({"assignees":[{"login":"a"}],"due_dates":["2026-01-01"],"has_empty_assignees":true,)"
          R"("has_empty_labels":true,"has_empty_projects":true,"issue_types":[{"name":"Bug"}],)"
          R"("labels":[{"name":"l"}],"projects":[{"id":1,"title":"p","description":"","state":"open",)"
          R"("private":false}],"states":["open","closed"]})",
          R"({"assignees":null,"due_dates":null,"has_empty_assignees":false,"has_empty_labels":false,)"
          R"("has_empty_projects":false,"issue_types":null,"labels":null,"projects":null,"states":null})"),
      recordCase<Project>(
          R"({"id":1,"title":"t","description":"d","state":"open","private":true,"created_at":"c",)"
          R"("updated_at":"u","closed_at":"x","columns":[{"id":2,"title":"c","color":"#fff","sorting":1,)"
          R"("default":true}]})",
          R"({"id":0,"title":"","description":"","state":"","private":false})"),
      recordCase<ProjectColumn>(
          R"({"id":2,"title":"c","color":"#fff","sorting":1,"default":true,"created_at":"c","updated_at":"u"})",
          R"({"id":0,"title":"","color":"","sorting":0,"default":false})"),
      recordCase<CreateIssueOption>(
          R"({"project_id":1,"project_status_id":2,"title":"t","body":"b","assignees":["a"],)"
          R"("labels":["l"],"due_date":"d","type":"Bug"})",
          "{}"),
      recordCase<UpdateIssueOption>(
          R"({"project_id":0,"project_status_id":0,"title":"","body":"","assignees":[],"labels":[],)"
          R"("due_date":"","state":"closed","type":""})",
          "{}"),
      recordCase<CreateIssueCommentOption>(R"({"body":"b"})", R"({"body":""})"),
      recordCase<UpdateIssueCommentOption>(R"({"body":"b"})", R"({"body":""})"),
      recordCase<CreateIssueReactionOption>(R"({"content":"heart"})", R"({"content":""})"),
      recordCase<CreateIssueCommentReactionOption>(R"({"content":"heart"})", R"({"content":""})"),
      recordCase<CreateIssueSubIssueOption>(R"({"replace_parent":true,"sub_issue_number":3})",
                                            R"({"sub_issue_number":0})"),
      recordCase<DeleteIssueSubIssueOption>(R"({"sub_issue_number":3})", R"({"sub_issue_number":0})"),
      recordCase<CreateRepositoryLabelOption>(
          R"({"name":"n","color":"#00aabb","description":"d","exclusive":true,"is_archived":true})",
          R"({"name":""})"),
      recordCase<UpdateRepositoryLabelOption>(
          R"({"name":"","color":"","description":"","exclusive":false,"is_archived":false})", "{}"),
      recordCase<CreateRepositoryProjectOption>(
          R"({"title":"t","description":"","private":false,"template_type":0})", R"({"title":""})"),
      recordCase<UpdateRepositoryProjectOption>(
          R"({"title":"","description":"","private":false,"state":"closed"})", "{}"),
      recordCase<CreateProjectColumnOption>(R"({"title":"t","color":""})", R"({"title":""})"),
      recordCase<UpdateProjectColumnOption>(R"({"title":"","color":"","default":false,"sorting":0})",
                                            "{}"),
  };
  for (const auto& c : cases) c.check(c);
}

// A project's columns are written whenever a list came, an empty one too.
TEST(IssueRecords, ProjectColumnsIfPresent) {
  // Separates three inputs that are easily confused: an empty list, an explicit null and a missing
  // key. Just the first must come back as a `columns` key.
  struct Case {
    const char* columns;  // JSON of the member; nullptr: no member
    // Holds the closing brace too, since the shared head is left open.
    const char* printed;  // tail after the always keys
  };
  // null and a missing key share the tail "}", so a record printed again does not tell them apart.
  // In the last case a column given only an id comes back with title, color, sorting and default
  // filled in, as those keys are always written.
  const Case cases[] = {
      {"[]", R"(,"columns":[]})"},
      {"null", "}"},
      {nullptr, "}"},
      {R"([{"id":1}])", R"(,"columns":[{"id":1,"title":"","color":"","sorting":0,"default":false}]})"},
  };
  // The always keys of a Project with their zero values, with no closing brace, so that a tail can
  // be appended.
  const std::string head = R"({"id":0,"title":"","description":"","state":"","private":false)";
  for (const auto& c : cases) {
    // columns may be a null pointer, so a label is put in its place for the trace.
    SCOPED_TRACE(c.columns ? c.columns : "<missing>");
    // The null test must come before the concatenation, because adding a null char pointer to a
    // std::string is undefined. "[]" becomes {"columns":[]} and a null pointer becomes {}.
    std::string doc = c.columns ? std::string(R"({"columns":)") + c.columns + "}" : "{}";
    auto p = unmarshal<Project>(doc);
    // Has to stop the test on failure, as the next line dereferences the result.
    ASSERT_OK(p);
    EXPECT_EQ(marshal(*p, false).value(), head + c.printed);
  }
}

// Update records send exactly the fields that are present, zero values included; a present
// empty list of an issue edit is sent as [] so that it clears.
TEST(IssueRecords, UpdateBodiesCarryOnlyPresentFields) {
  // One field is set and the others stay absent, so the body is {"state":"closed"} with no empty
  // title or list beside it.
  UpdateIssueOption onlyState;
  onlyState.State = "closed";
  UpdateIssueOption cleared;
  // emplace makes the list present but empty, which is different from leaving it alone: the key is
  // sent as [].
  cleared.Labels.emplace();
  // Set after the labels but expected before them: keys follow the record's field order, not the
  // order of assignment.
  cleared.Assignees = std::vector<std::string>{"al"};
  UpdateRepositoryLabelOption notExclusive;
  // A present false has to be sent; without the assignment the body would be {}.
  notExclusive.Exclusive = false;
  UpdateProjectColumnOption sortFirst;
  // Zero is a position like any other, so a present 0 must not be taken for an unset field.
  sortFirst.Sorting = 0;
  CreateIssueSubIssueOption zero;  // replace_parent false is left out, the number never is
  CreateIssueOption noLists;
  noLists.Labels.emplace();  // a create has nothing to clear: an empty list is not sent

  EXPECT_EQ(marshal(onlyState, false).value(), R"({"state":"closed"})");
  EXPECT_EQ(marshal(cleared, false).value(), R"({"assignees":["al"],"labels":[]})");
  EXPECT_EQ(marshal(notExclusive, false).value(), R"({"exclusive":false})");
  EXPECT_EQ(marshal(sortFirst, false).value(), R"({"sorting":0})");
  EXPECT_EQ(marshal(zero, false).value(), R"({"sub_issue_number":0})");
  // The same emplace that gives "labels":[] in the update above gives nothing here, so the two
  // records treat an empty list differently.
  EXPECT_EQ(marshal(noLists, false).value(), "{}");
}

// Values held as RawJSON must reach the body character for character, with no pass through a
// number or list type.
TEST(IssueRecords, BulkUpdateBodyKeepsRawValues) {
  // The values are picked to show any re-encoding: 1.50 would lose its last zero, and
  // 12345678901234567890 is above the int64_t maximum 9223372036854775807 and has no exact double.
  // The labels stay in the order b, a, since the map sorts its own keys and not what is inside a
  // value. The null under "clear" is a value to send, not a missing one.
  BulkUpdateIssuesOption update{{"zeta", RawJSON{"1.50"}},
                                {"alpha", RawJSON{"12345678901234567890"}},
                                {"labels", RawJSON{R"(["b","a"])"}},
                                {"clear", RawJSON{"null"}}};
  // The keys were given as zeta, alpha, labels, clear and come out sorted, which is std::map's
  // iteration order.
  EXPECT_EQ(marshal(update, false).value(),
            R"({"alpha":12345678901234567890,"clear":null,"labels":["b","a"],"zeta":1.50})");
  // An empty map is still an object, so an update without entries is {} and not null.
  EXPECT_EQ(marshal(BulkUpdateIssuesOption{}, false).value(), "{}");
}

// Checks how filters become a query string: empty filters add no key, keys come out sorted, and
// values are escaped but not trimmed or changed in case.
TEST(IssueRecords, BulkFiltersValues) {
  struct Case {
    IssueBulkFilters filters;
    std::string query;
  };
  // The second case names its member, while the third fills all ten by position, so reordering the
  // members of IssueBulkFilters would change its meaning. Tracing that one: "a b" is the second
  // member and comes out as q=a+b, and "bug,ui" is the third and becomes labels=bug%2Cui.
  const Case cases[] = {
      {{}, ""},
      {{.Query = "docs"}, "q=docs"},
      {{"open", "a b", "bug,ui", "v1", "al", "bo", "cy", "issues", "s", "b"},
       "assigned_by=bo&before=b&created_by=al&labels=bug%2Cui&mentioned_by=cy&milestones=v1&"
       "q=a+b&since=s&state=open&type=issues"},
      {{.State = " Open "}, "state=+Open+"},  // sent as typed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.filters.Values().Encode(), c.query);
    // The free function takes a pointer and must agree with the method; it is the form the bulk
    // operations call.
    EXPECT_EQ(Values(&c.filters).Encode(), c.query);
  }
  // A null pointer gives an empty query, which lets callers of the bulk operations pass nullptr
  // for no filters.
  EXPECT_TRUE(Values(nullptr).empty());
}

// A value of the wrong JSON type anywhere in an answer fails the decoding with an error
// that names the record and key; nothing is half-filled into a success.
TEST(IssueRecords, TypeMismatchInAnswerIsAnError) {
  // Pairs an answer body with a text that the error message has to contain.
  struct Case {
    const char* body;
    const char* names;  // part of the message
  };
  // Covers wrong types at the top level, inside a nested record and inside a list element, where
  // the message joins the keys as labels.id without an index. An array in place of the object has
  // no key to blame, so the record's name is expected. The cut-off body pairs with an empty text,
  // which any message contains, so it tests only that the call fails.
  const Case cases[] = {
      {R"({"number":"five"})", "number"},
      {R"({"user":"al"})", "user"},
      {R"({"labels":{"name":"bug"}})", "labels"},
      {R"({"labels":[{"id":"x"}]})", "labels.id"},
      {R"({"repository":{"owner":5}})", "owner"},
      {R"({"sub_issues_summary":{"total":true}})", "total"},
      {"[1,2]", "Issue"},
      {R"({"number":1)", ""},  // cut off
  };
  // Declared before the client made from it, so it is also destroyed after it.
  wiretest::Wire wire;
  Client client = wire.client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The answer has to be in place before the call that consumes it. Its status is 200, so the
    // failure can come only from the body.
    wire.answer(200, c.body);
    auto r = GetIssue(client, "o", "r", 1);
    // Stops here if the call succeeded, because the next line reads the error of a failed result.
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().message(), ::testing::HasSubstr(c.names));
  }
  // The wrong value sits two levels down, a string for the issue number inside an entry of data,
  // and must still fail the whole delete result.
  wire.answer(200, R"({"data":[{"issue":{"number":"1"}}]})");
  EXPECT_FALSE(BulkDeleteIssues(client, "o", "r", nullptr, {1}, {}));
  // Here `columns` is an object where the record has a list. A valid id next to it must not be
  // enough for a success.
  wire.answer(200, R"({"id":1,"columns":{}})");
  EXPECT_FALSE(GetRepositoryProject(client, "o", "r", 1));
}

}  // namespace
}  // namespace tarnhold
