// Issue tracking operations on the wire: issues, comments, reactions, sub-issues, timeline,
// attachments, development links, bulk changes, labels and projects; the checks made
// before any request; the attachment download's redirect policy.
#include "tarnhold/issues.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <sstream>

#include "tarnhold/issue_bulk.hpp"
#include "tarnhold/labels.hpp"
#include "tarnhold/projects.hpp"
#include "tarnhold/wire_test.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/fake_service.hpp"

namespace tarnhold {
namespace {

using ::testing::HasSubstr;
using wiretest::OpCase;
using wiretest::outcome;
using wiretest::Wire;

// The Wire is local to this call, so rows of one table share it while nothing recorded for one
// table can leak into another.
void runCases(const std::vector<OpCase>& cases) {
  Wire wire;
  wiretest::runCases(wire, cases);
}

// Each row holds a name, the call, the expected method, target and request body, then the answer
// body to serve and the text expected from outcome. Answer and expected text are separate because
// the result is decoded and written out again: an operation without a result yields an empty text
// even when the answer is "not json".
TEST(IssueOperations, RequestsAndAnswers) {
  // The same string is often both the answer served and the text expected back, so its keys must
  // stand in the order in which the result is written. Fields that the answer lacks are left out
  // of that text too.
  const std::string issue = R"({"id":7,"number":5,"title":"t"})";
  const std::string comment = R"({"id":9,"body":"b"})";
  const std::string reaction = R"({"id":3,"content":"heart"})";
  const std::string attachments = R"([{"id":4,"uuid":"u-4"}])";
  const std::string development = R"({"branches":[{"name":"fix"}],"pulls":[{"number":2}]})";
  IssueDevelopmentOption branch;
  // Only Branches is assigned, so the body must hold "branches" and no "pulls" key. The pull
  // option below is the mirror image.
  branch.Branches = platform::json::Entries<IssueDevelopmentBranch>{IssueDevelopmentBranch{"o", "r", "fix"}};
  IssueDevelopmentOption pull;
  // An entry inside the list is written whole: the zero number and the blank names still appear in
  // the body, unlike a top-level list that was not assigned.
  pull.Pulls = platform::json::Entries<IssueDevelopmentPull>{IssueDevelopmentPull{"", "", 0}};
  UpdateIssueOption close;
  // A PATCH body carries just the fields that were assigned. Here that is {"state":"closed"},
  // which leaves the title and labels out of the change.
  close.State = "closed";
  UpdateIssueOption clear;
  clear.Title = "";
  // emplace() makes the list present but empty, which goes out as "labels":[]. Without this line
  // the field would count as unset and the key would be missing, so a caller could not ask for the
  // labels to be removed.
  clear.Labels.emplace();
  CreateIssueOption create;
  create.Title = "t";
  create.Labels = {{"bug"}};
  // Zero counts as a value once assigned, so "project_id":0 is sent. The key order of the body
  // comes from the option type, not from the order of these assignments: project_id precedes
  // title.
  create.ProjectID = 0;

  runCases({
      {"list without options", [](const Client& c) { return outcome(ListIssues(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/issues", "", "[" + issue + "]", "[" + issue + "]"},
      {"list with every filter",
       [](const Client& c) {
         // Every filter is set so that one target pins all the query names. The keys come out
         // sorted rather than in assignment order, Query is sent as "q", the space in "a b"
         // becomes "+", and the comma in "bug,ui" becomes "%2C".
         ListIssuesOptions opts;
         opts.Page = 2;
         opts.PerPage = 50;
         opts.State = "open";
         opts.Query = "a b";
         opts.Labels = "bug,ui";
         opts.Milestones = "v1";
         opts.CreatedBy = "al";
         opts.AssignedBy = "bo";
         opts.MentionedBy = "cy";
         opts.Type = "pulls";
         opts.Sort = "created";
         opts.Direction = "asc";
         opts.Since = "s";
         opts.Before = "b";
         return outcome(ListIssues(c, "o", "r", &opts));
       },
       "GET",
       "/repos/o/r/issues?assigned_by=bo&before=b&created_by=al&direction=asc&labels=bug%2Cui&"
       "mentioned_by=cy&milestones=v1&page=2&per_page=50&q=a+b&since=s&sort=created&state=open&type=pulls",
       "", "[]", "[]"},
      {"list of type issues",
       [](const Client& c) {
         // With options given but no paging set, the defaults page=1 and per_page=30 are filled in
         // and sent. Passing nullptr, as in the first row, sends no query at all. The row also
         // shows that a null answer stays null instead of turning into an empty list.
         ListIssuesOptions opts;
         opts.Type = "issues";
         return outcome(ListIssues(c, "o", "r", &opts));
       },
       "GET", "/repos/o/r/issues?page=1&per_page=30&type=issues", "", "null", "null"},
      {"get", [](const Client& c) { return outcome(GetIssue(c, "o", "r", 5)); }, "GET",
       "/repos/o/r/issues/5", "", issue, issue},
      {"owner with a slash", [](const Client& c) { return outcome(GetIssue(c, "a/b", "r c", 5)); },
       "GET", "/repos/a%2Fb/r%20c/issues/5", "", issue, issue},
      {"create", [&](const Client& c) { return outcome(CreateIssue(c, "o", "r", create)); }, "POST",
       "/repos/o/r/issues", R"({"project_id":0,"title":"t","labels":["bug"]})", issue, issue},
      {"update state", [&](const Client& c) { return outcome(UpdateIssue(c, "o", "r", 5, close)); },
       "PATCH", "/repos/o/r/issues/5", R"({"state":"closed"})", issue, issue},
      {"update clearing", [&](const Client& c) { return outcome(UpdateIssue(c, "o", "r", 5, clear)); },
       "PATCH", "/repos/o/r/issues/5", R"({"title":"","labels":[]})", issue, issue},
      {"parent", [](const Client& c) { return outcome(GetIssueParent(c, "o", "r", 5)); }, "GET",
       "/repos/o/r/issues/5/parent", "", issue, issue},
      {"reaction",
       [](const Client& c) { return outcome(CreateIssueReaction(c, "o", "r", 5, {"heart"})); }, "POST",
       "/repos/o/r/issues/5/reactions", R"({"content":"heart"})", reaction, reaction},
      {"sub-issues", [](const Client& c) { return outcome(ListIssueSubIssues(c, "o", "r", 5)); }, "GET",
       "/repos/o/r/issues/5/sub_issues", "", "[" + issue + "]", "[" + issue + "]"},
      {"add sub-issue",
       [](const Client& c) { return outcome(CreateIssueSubIssue(c, "o", "r", 5, {false, 0})); }, "POST",
       "/repos/o/r/issues/5/sub_issues", R"({"sub_issue_number":0})", issue, issue},
      {"remove sub-issue",
       [](const Client& c) { return outcome(DeleteIssueSubIssue(c, "o", "r", 5, {7})); }, "DELETE",
       "/repos/o/r/issues/5/sub_issues", R"({"sub_issue_number":7})", "not json", ""},
      {"comment by id alone", [](const Client& c) { return outcome(GetIssueComment(c, "o", "r", 9)); },
       "GET", "/repos/o/r/issues/comments/9", "", comment, comment},
      {"comments, no paging",
       [](const Client& c) {
         // The fields are taken in order, since first and then before, while the query lists them
         // sorted. This listing has no paging, so neither page nor per_page may appear in the
         // target.
         ListIssueCommentsOptions opts{"s", "b"};
         return outcome(ListIssueComments(c, "o", "r", 5, &opts));
       },
       "GET", "/repos/o/r/issues/5/comments?before=b&since=s", "", "[" + comment + "]",
       "[" + comment + "]"},
      {"comments without options",
       [](const Client& c) { return outcome(ListIssueComments(c, "o", "r", 5, nullptr)); }, "GET",
       "/repos/o/r/issues/5/comments", "", "[]", "[]"},
      {"create comment with empty body",
       [](const Client& c) { return outcome(CreateIssueComment(c, "o", "r", 5, {""})); }, "POST",
       "/repos/o/r/issues/5/comments", R"({"body":""})", comment, comment},
      {"edit comment",
       [](const Client& c) { return outcome(UpdateIssueComment(c, "o", "r", 5, 9, {"x"})); }, "PATCH",
       "/repos/o/r/issues/5/comments/9", R"({"body":"x"})", comment, comment},
      {"delete comment", [](const Client& c) { return outcome(DeleteIssueComment(c, "o", "r", 5, 9)); },
       "DELETE", "/repos/o/r/issues/5/comments/9", "", "", ""},
      {"comment reaction",
       [](const Client& c) { return outcome(CreateIssueCommentReaction(c, "o", "r", 5, 9, {"+1"})); },
       "POST", "/repos/o/r/issues/5/comments/9/reactions", R"({"content":"+1"})", reaction, reaction},
      {"delete comment reaction",
       [](const Client& c) { return outcome(DeleteIssueCommentReaction(c, "o", "r", 5, 9, 3)); },
       "DELETE", "/repos/o/r/issues/5/comments/9/reactions/3", "", "", ""},
      {"labels", [](const Client& c) { return outcome(ListIssueLabels(c, "o", "r", 5)); }, "GET",
       "/repos/o/r/issues/5/labels", "", R"([{"name":"bug"}])", R"([{"name":"bug"}])"},
      {"timeline",
       [](const Client& c) {
         // PerPage is left alone on purpose: a page chosen by the caller is kept while the missing
         // size is still filled in, giving page=2&per_page=30.
         ListIssueTimelineOptions opts;
         opts.Page = 2;
         opts.Since = "s";
         return outcome(ListIssueTimeline(c, "o", "r", 5, &opts));
       },
       "GET", "/repos/o/r/issues/5/timeline?page=2&per_page=30&since=s", "", R"([{"type":"comment"}])",
       R"([{"type":"comment"}])"},
      {"delete attachment",
       [](const Client& c) { return outcome(DeleteIssueAttachment(c, "o", "r", 5, 4)); }, "DELETE",
       "/repos/o/r/issues/5/attachments/4", "", attachments, attachments},
      {"delete comment attachment",
       [](const Client& c) { return outcome(DeleteIssueCommentAttachment(c, "o", "r", 9, 4)); }, "DELETE",
       "/repos/o/r/issues/comments/9/attachments/4", "", "[]", "[]"},
      {"development", [](const Client& c) { return outcome(GetIssueDevelopment(c, "o", "r", 5)); }, "GET",
       "/repos/o/r/issues/5/development", "", development, development},
      {"link branch",
       [&](const Client& c) { return outcome(LinkIssueDevelopment(c, "o", "r", 5, branch)); }, "POST",
       "/repos/o/r/issues/5/development", R"({"branches":[{"owner_name":"o","repo_name":"r","name":"fix"}]})",
       development, development},
      {"unlink pull",
       [&](const Client& c) { return outcome(UnlinkIssueDevelopment(c, "o", "r", 5, pull)); }, "DELETE",
       "/repos/o/r/issues/5/development", R"({"pulls":[{"owner_name":"","repo_name":"","number":0}]})",
       "{}", "{}"},
  });
}

TEST(IssueOperations, PagingDefaultsAreWrittenBack) {
  Wire wire;
  // One prepared answer serves both listings below, since an empty array is a valid result for
  // issues and for timeline entries alike.
  wire.answer(200, "[]");
  Client client = wire.client();
  ListIssuesOptions issues;
  issues.PerPage = -1;  // negative stays, and is not sent
  // The options go in by pointer and are changed by the call: an unset Page becomes 1 in the
  // caller's own record. Code that reuses the record for a second call therefore starts from the
  // filled-in values.
  ASSERT_TRUE(ListIssues(client, "o", "r", &issues));
  EXPECT_EQ(issues.Page, 1);
  EXPECT_EQ(issues.PerPage, -1);
  // Nothing is set here, so both defaults must show up in the record after the call, in contrast
  // to the negative PerPage above, which is no longer unset and is kept.
  ListIssueTimelineOptions timeline;
  ASSERT_TRUE(ListIssueTimeline(client, "o", "r", 1, &timeline));
  EXPECT_EQ(timeline.Page, 1);
  EXPECT_EQ(timeline.PerPage, 30);
  // Index 0 is the issue listing, the first request made. Its target has page=1 and no per_page,
  // which proves that the value -1 was dropped from the query and not replaced by 30.
  EXPECT_EQ(wire.seen()[0].target, "/repos/o/r/issues?page=1");
}

// Bulk changes, labels and projects.
TEST(TrackingOperations, RequestsAndAnswers) {
  // A bulk operation can answer successfully and still list issues it could not change, each with
  // its own errors, so this text is expected as a result and not as an error.
  const std::string failures =
      R"({"data":[{"issue":{"id":1,"number":2,"title":"t"},"errors":[{"field":"f","message":"m","reason":"r"}]}]})";
  const std::string project = R"({"id":3,"title":"p","description":"","state":"open","private":false})";
  const std::string column = R"({"id":4,"title":"c","color":"","sorting":0,"default":false})";
  // For bulk delete and bulk update these filters travel in the query string, as
  // q=docs&state=open, while ids, exclusions and new values travel in the body.
  IssueBulkFilters filters;
  filters.State = "open";
  filters.Query = "docs";
  // The values are raw JSON text, which is why the string carries its own quotes inside the raw
  // literal. The number must reach the wire as 1.50, so it may not pass through a floating-point
  // type, which would lose the last digit. The keys are sent sorted: milestone before state.
  BulkUpdateIssuesOption update{{"state", {R"("closed")"}}, {"milestone", {"1.50"}}};
  // An empty object is a valid update and is sent as {}. It differs from a null pointer, which
  // ArgumentChecksComeFirst expects to be refused before anything is sent.
  BulkUpdateIssuesOption empty;
  UpdateRepositoryLabelOption rename;
  rename.Name = "scope/new";
  // False is an assigned value and must be sent; if false were treated as absent, an exclusive
  // label could never be made non-exclusive through this call. The same holds for Private and
  // Sorting below.
  rename.Exclusive = false;
  CreateRepositoryProjectOption newProject;
  newProject.Title = "Board";
  newProject.TemplateType = 1;
  UpdateRepositoryProjectOption priv;
  priv.Private = false;
  UpdateProjectColumnOption sort;
  sort.Sorting = 0;
  // The second member is explicitly unset, so the body has the title alone and no key with a null
  // value.
  CreateProjectColumnOption newColumn{"Todo", std::nullopt};

  runCases({
      {"bulk delete by ids",
       [](const Client& c) { return outcome(BulkDeleteIssues(c, "o", "r", nullptr, {7, 9}, {})); }, "DELETE",
       "/repos/o/r/issues/bulk/delete", R"({"data":[7,9]})", failures, failures},
      {"bulk delete by filters",
       [&](const Client& c) { return outcome(BulkDeleteIssues(c, "o", "r", &filters, {}, {4})); }, "DELETE",
       "/repos/o/r/issues/bulk/delete?q=docs&state=open", R"({"exclude_issue_ids":[4]})", "{}",
       R"({"data":null})"},
      {"bulk delete of nothing",
       [](const Client& c) { return outcome(BulkDeleteIssues(c, "o", "r", nullptr, {}, {})); }, "DELETE",
       "/repos/o/r/issues/bulk/delete", "{}", R"({"data":[]})", R"({"data":[]})"},
      {"bulk update",
       [&](const Client& c) { return outcome(BulkUpdateIssues(c, "o", "r", &update, &filters)); }, "POST",
       "/repos/o/r/issues/bulk/update?q=docs&state=open", R"({"milestone":1.50,"state":"closed"})", "{}",
       R"({"data":null})"},
      {"bulk update with empty object",
       [&](const Client& c) { return outcome(BulkUpdateIssues(c, "o", "r", &empty, nullptr)); }, "POST",
       "/repos/o/r/issues/bulk/update", "{}", "{}", R"({"data":null})"},
      {"bulk values of nothing",
       [](const Client& c) { return outcome(GetIssueBulkValues(c, "o", "r", nullptr, {}, {})); }, "POST",
       "/repos/o/r/issues/bulk/values", R"({"data":{}})", R"({"states":["open"],"has_empty_labels":true})",
       R"({"assignees":null,"due_dates":null,"has_empty_assignees":false,"has_empty_labels":true,)"
       R"("has_empty_projects":false,"issue_types":null,"labels":null,"projects":null,"states":["open"]})"},
      {"bulk values with exclusions",
       [](const Client& c) {
         // Filters that are present but unset add nothing to the request: the target has no query,
         // and the body's data object holds just the excluded id. In the row before, with null
         // filters and no ids, data is sent as an empty object.
         IssueBulkFilters f;
         return outcome(GetIssueBulkValues(c, "o", "r", &f, {}, {4}));
       },
       "POST", "/repos/o/r/issues/bulk/values", R"({"data":{"exclude_issue_ids":[4]}})", "{}",
       R"({"assignees":null,"due_dates":null,"has_empty_assignees":false,"has_empty_labels":false,)"
       R"("has_empty_projects":false,"issue_types":null,"labels":null,"projects":null,"states":null})"},
      {"labels without paging",
       [](const Client& c) {
         // Label listing does not fill in paging defaults, unlike ListIssues: an untouched record
         // gives a target without a query.
         ListRepositoryLabelsOptions opts;
         auto r = outcome(ListRepositoryLabels(c, "o", "r", &opts));
         // The table compares only the returned text, so a change to the caller's record is turned
         // into a text that cannot match the expected one. That makes the row fail with a readable
         // reason.
         return opts.Page == 0 && opts.Limit == 0 ? r : "defaults written back";
       },
       "GET", "/repos/o/r/labels", "", R"([{"name":"bug"}])", R"([{"name":"bug"}])"},
      {"labels paged",
       [](const Client& c) {
         // The page size is called limit here, not per_page as in the issue listing, so the target
         // reads limit=50&page=2.
         ListRepositoryLabelsOptions opts{2, 50, ""};
         return outcome(ListRepositoryLabels(c, "o", "r", &opts));
       },
       "GET", "/repos/o/r/labels?limit=50&page=2", "", "[]", "[]"},
      {"create label",
       [](const Client& c) { return outcome(CreateRepositoryLabel(c, "o", "r", {"bug", "#ee0701"})); },
       "POST", "/repos/o/r/labels", R"({"name":"bug","color":"#ee0701"})", R"({"id":1,"name":"bug"})",
       R"({"id":1,"name":"bug"})"},
      {"label by scoped name",
       [](const Client& c) { return outcome(GetRepositoryLabel(c, "o", "r", "scope/value x")); }, "GET",
       "/repos/o/r/labels/scope%2Fvalue%20x", "", R"({"name":"scope/value x"})", R"({"name":"scope/value x"})"},
      {"edit label",
       [&](const Client& c) { return outcome(UpdateRepositoryLabel(c, "o", "r", "old", rename)); }, "PATCH",
       "/repos/o/r/labels/old", R"({"name":"scope/new","exclusive":false})", R"({"name":"scope/new"})",
       R"({"name":"scope/new"})"},
      {"projects with filters",
       [](const Client& c) {
         // The negative page is left out of the query while limit=10 is sent, so each paging value
         // is judged separately. The remaining members fill q, state and sort in that order, and
         // "road map" is sent as road+map.
         ListRepositoryProjectsOptions opts{-1, 10, "road map", "all", "newest"};
         return outcome(ListRepositoryProjects(c, "o", "r", &opts));
       },
       "GET", "/repos/o/r/projects?limit=10&q=road+map&sort=newest&state=all", "", "[" + project + "]",
       "[" + project + "]"},
      {"projects without options",
       [](const Client& c) { return outcome(ListRepositoryProjects(c, "o", "r", nullptr)); }, "GET",
       "/repos/o/r/projects", "", "[]", "[]"},
      {"create project", [&](const Client& c) { return outcome(CreateRepositoryProject(c, "o", "r", newProject)); },
       "POST", "/repos/o/r/projects", R"({"title":"Board","template_type":1})", project, project},
      {"get project", [](const Client& c) { return outcome(GetRepositoryProject(c, "o", "r", 3)); }, "GET",
       "/repos/o/r/projects/3", "", project, project},
      {"edit project", [&](const Client& c) { return outcome(UpdateRepositoryProject(c, "o", "r", 3, priv)); },
       "PATCH", "/repos/o/r/projects/3", R"({"private":false})", project, project},
      {"delete project", [](const Client& c) { return outcome(DeleteRepositoryProject(c, "o", "r", 3)); },
       "DELETE", "/repos/o/r/projects/3", "", "not json", ""},
      {"create column",
       [&](const Client& c) { return outcome(CreateProjectColumn(c, "o", "r", 3, newColumn)); }, "POST",
       "/repos/o/r/projects/3/columns", R"({"title":"Todo"})", column, column},
      {"edit column",
       [&](const Client& c) { return outcome(UpdateProjectColumn(c, "o", "r", 3, 4, sort)); }, "PATCH",
       "/repos/o/r/projects/3/columns/4", R"({"sorting":0})", column, column},
      {"delete column keeping tasks",
       [](const Client& c) {
         // A false flag is still written as task_action=false, whereas the unset target column
         // leaves no move_status_id key. With nullptr for the options, as in the last row, neither
         // key is sent.
         DeleteProjectColumnOptions opts{false, std::nullopt};
         return outcome(DeleteProjectColumn(c, "o", "r", 3, 4, &opts));
       },
       "DELETE", "/repos/o/r/projects/3/columns/4?task_action=false", "", "", ""},
      {"delete column moving tasks",
       [](const Client& c) {
         // The column that receives the tasks goes out as move_status_id=12, and this DELETE
         // carries its options in the query, not in a body.
         DeleteProjectColumnOptions opts{true, 12};
         return outcome(DeleteProjectColumn(c, "o", "r", 3, 4, &opts));
       },
       "DELETE", "/repos/o/r/projects/3/columns/4?move_status_id=12&task_action=true", "", "", ""},
      {"delete column without options",
       [](const Client& c) { return outcome(DeleteProjectColumn(c, "o", "r", 3, 4, nullptr)); }, "DELETE",
       "/repos/o/r/projects/3/columns/4", "", "", ""},
  });
}

// Checks made before any request, in their order: the first failing one is reported and
// nothing is sent.
TEST(TrackingOperations, ArgumentChecksComeFirst) {
  Wire wire;
  Client client = wire.client();
  // The file has a working reader, so the upload rows can fail only on their ids or path segments
  // and not on the file itself. The closures below capture it, the client and the stream by
  // reference, so these must be declared before the table.
  MultipartFile file{"", "a.txt", std::make_shared<platform::io::StringReader>("x")};
  std::ostringstream out;
  // Attachment operations share this wording for issue numbers and comment ids, while the
  // development operations have a shorter one that names the issue number alone. The "error: "
  // prefix is added by outcome and is not part of the message.
  const std::string positive = "error: tarnhold: issue number or comment ID must be positive";
  const std::string empty = "error: tarnhold: path segment must not be empty";
  struct Case {
    const char* name;
    std::function<std::string()> run;
    std::string error;
  };
  // Rows with several bad arguments pin the order of the checks, which is not the same everywhere.
  // An upload with number 0 and no owner reports the number, but deleting an attachment with id 0
  // and no owner reports the owner. For columns the order is column, project, owner: with all
  // three bad the column is named, and with column 4 the project is.
  const Case cases[] = {
      {"issue owner", [&] { return outcome(GetIssue(client, "", "r", 1)); }, empty},
      {"list repo", [&] { return outcome(ListIssues(client, "o", "", nullptr)); }, empty},
      {"upload number before owner",
       [&] { return outcome(UploadIssueAttachment(client, "", "r", 0, file)); }, positive},
      {"comment upload id", [&] { return outcome(UploadIssueCommentAttachment(client, "o", "r", -1, file)); },
       positive},
      {"delete attachment owner before id",
       [&] { return outcome(DeleteIssueAttachment(client, "", "r", 5, 0)); }, empty},
      {"delete attachment id", [&] { return outcome(DeleteIssueAttachment(client, "o", "r", 5, 0)); },
       "error: tarnhold: attachment ID must be positive"},
      {"delete comment attachment comment first",
       [&] { return outcome(DeleteIssueCommentAttachment(client, "o", "r", 0, 0)); }, positive},
      {"development number before owner",
       [&] { return outcome(GetIssueDevelopment(client, "", "", -1)); },
       "error: tarnhold: issue number must be positive"},
      {"link number", [&] { return outcome(LinkIssueDevelopment(client, "o", "r", 0, {})); },
       "error: tarnhold: issue number must be positive"},
      {"unlink number", [&] { return outcome(UnlinkIssueDevelopment(client, "o", "r", 0, {})); },
       "error: tarnhold: issue number must be positive"},
      {"download writer before client",
       [&] { return outcome(DownloadIssueAttachment(Client{}, "", nullptr)); },
       "error: tarnhold: writer must not be nil"},
      {"download nil client", [&] { return outcome(DownloadIssueAttachment(Client{}, "", &out)); },
       "error: tarnhold: nil client"},
      {"download empty uuid", [&] { return outcome(DownloadIssueAttachment(client, "", &out)); }, empty},
      {"bulk owner before update", [&] { return outcome(BulkUpdateIssues(client, "", "r", nullptr, nullptr)); },
       empty},
      {"bulk update needs an object",
       [&] { return outcome(BulkUpdateIssues(client, "o", "r", nullptr, nullptr)); },
       "error: tarnhold: bulk issue update requires a JSON object"},
      {"bulk delete owner", [&] { return outcome(BulkDeleteIssues(client, "o", "", nullptr, {1}, {})); },
       empty},
      {"label name", [&] { return outcome(GetRepositoryLabel(client, "o", "r", "")); }, empty},
      {"label owner first", [&] { return outcome(UpdateRepositoryLabel(client, "", "r", "", {})); }, empty},
      {"project before owner", [&] { return outcome(GetRepositoryProject(client, "", "r", 0)); },
       "error: tarnhold: project ID must be positive"},
      {"delete project", [&] { return outcome(DeleteRepositoryProject(client, "o", "r", -3)); },
       "error: tarnhold: project ID must be positive"},
      {"new column project", [&] { return outcome(CreateProjectColumn(client, "o", "r", 0, {"t"})); },
       "error: tarnhold: project ID must be positive"},
      {"column before project", [&] { return outcome(UpdateProjectColumn(client, "", "r", 0, 0, {})); },
       "error: tarnhold: column ID must be positive"},
      {"column project next", [&] { return outcome(DeleteProjectColumn(client, "", "r", 0, 4, nullptr)); },
       "error: tarnhold: project ID must be positive"},
      {"column owner last", [&] { return outcome(UpdateProjectColumn(client, "", "r", 3, 4, {})); }, empty},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.error) << c.name;
  // Checked once after the loop, so it covers all the rows together: a single request from any of
  // them makes it fail.
  EXPECT_TRUE(wire.seen().empty());
  // The download rows that were given this stream must leave it untouched when they are refused.
  EXPECT_EQ(out.str(), "");
}

TEST(TrackingOperations, FailedAnswersAreAPIErrors) {
  Wire wire;
  Client client = wire.client();
  // This answer stays in force until the next call to answer, so it serves both GetIssue and the
  // project deletion further down.
  wire.answer(404, R"({"message":"issue not found"})");
  auto got = GetIssue(client, "o", "r", 5);
  ASSERT_FALSE(got);
  // The message is built from the status code, its standard reason phrase and the "message" member
  // of the JSON body.
  EXPECT_EQ(got.error().message(), "tarnhold: 404 Not Found: issue not found");
  const Error* api = got.error().as<Error>();
  // A fatal assertion is needed because the pointer is dereferenced next; as yields null when the
  // error is of another type.
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->StatusCode, 404);
  EXPECT_TRUE(IsNotFound(DeleteRepositoryProject(client, "o", "r", 3).error()));
  // This body has its text under "error" instead of "message", and the text must reach the caller
  // all the same.
  wire.answer(422, R"({"error":"bad color"})");
  EXPECT_EQ(outcome(CreateRepositoryLabel(client, "o", "r", {"x"})), "error: tarnhold: 422 Unprocessable Entity: bad color");
}

// A fake service that answers every request through `respond`.
class HeaderService {
 public:
  using Respond = std::function<void(const testsupport::Seen&, httplib::Response&)>;

  explicit HeaderService(Respond respond) {
    // The hook returns a filled optional for each request, so respond decides the whole answer,
    // headers and redirects included. The inner callback holds its own copies of respond and req,
    // because req is only a reference to the hook's argument and the callback must not depend on
    // its lifetime.
    service_.hook([respond = std::move(respond)](const testsupport::Seen& req) {
      return std::optional(testsupport::Answer{.provide = [respond, req](httplib::Response& res) { respond(req, res); }});
    });
  }

  std::string url() const { return service_.server().baseURL(); }
  int port() const { return service_.server().port(); }
  // Returns the recorded requests by value, as a snapshot. A reference to one of its elements is
  // valid only within the full expression that called seen().
  std::vector<testsupport::Seen> seen() const { return service_.requests(); }

 private:
  testsupport::FakeService service_;
};

Client clientFor(const std::string& base) {
  // The token is what the download tests look for later, as a Bearer value in the Authorization
  // header, to tell whether credentials were passed on.
  auto c = NewClient({WithBaseURL(base), WithToken("s3cret")});
  // A fatal assertion cannot be used in a function that returns a value, so a failure is recorded
  // here and an empty client is returned; the calling test goes on and its own checks fail too.
  EXPECT_OK(c);
  return c ? *c : Client{};
}

TEST(IssueAttachments, UploadSendsOnePartUnderAttachment) {
  HeaderService svc([](const testsupport::Seen&, httplib::Response& res) {
    res.set_content(R"([{"id":1,"name":"notes.txt"}])", "application/json");
  });
  Client client = clientFor(svc.url());
  for (bool comment : {false, true}) {
    // The record is built anew in each pass because an upload consumes its reader. Both names are
    // chosen to differ from what is sent: the field "file" must go out as "attachment", and
    // "dir/notes.txt" must lose its directory.
    MultipartFile file{"file", "dir/notes.txt", std::make_shared<platform::io::StringReader>("hello")};
    auto r = comment ? UploadIssueCommentAttachment(client, "o", "r", 9, file)
                     : UploadIssueAttachment(client, "o", "r", 5, file);
    ASSERT_OK(r);
    EXPECT_EQ(outcome(r), R"([{"id":1,"name":"notes.txt"}])");
    EXPECT_EQ(file.FieldName, "file");  // the caller's record is left alone
    // Copied by value, since seen() returns a temporary vector; a reference taken here would
    // dangle after this statement.
    auto seen = svc.seen().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, comment ? "/repos/o/r/issues/comments/9/attachments" : "/repos/o/r/issues/5/attachments");
    EXPECT_THAT(seen.header("Content-Type"), ::testing::StartsWith("multipart/form-data; boundary="));
    // Comparing the whole vector also proves that there is exactly one part. Its content type is
    // the generic binary one although the name ends in .txt.
    EXPECT_EQ(seen.parts,
              (std::vector<testsupport::Part>{{"attachment", "notes.txt", "hello", "application/octet-stream"}}));
  }
  // A missing reader is reported as an error result rather than crashing, and the message names
  // the field "file", not the "attachment" used on the wire.
  MultipartFile noReader{"", "", nullptr};
  EXPECT_EQ(outcome(UploadIssueAttachment(client, "o", "r", 5, noReader)),
            "error: tarnhold: multipart file \"file\" has nil reader");
}

TEST(IssueAttachments, DownloadStreamsIntoTheWriter) {
  std::string bytes(200000, '\0');
  // Since 13 is odd, the pattern runs through all 256 byte values before it repeats, zero bytes
  // and line ends included. For example, i = 20 gives 260, which is stored as 4. Treating the data
  // as text or stopping at a zero byte would show up as a difference.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
  HeaderService svc([&](const testsupport::Seen& req, httplib::Response& res) {
    if (req.path == "/attachments/gone") {
      res.status = 404;
      res.set_content(R"({"message":"no such attachment"})", "application/json");
      return;
    }
    res.set_content(bytes, "application/octet-stream");
  });
  Client client = clientFor(svc.url());
  std::ostringstream out;
  // The slash in the id must be escaped so that it stays one path segment; the target is then
  // /attachments/a%2Fb.
  auto r = DownloadIssueAttachment(client, "a/b", &out);
  ASSERT_OK(r);
  EXPECT_EQ(svc.seen().back().target, "/attachments/a%2Fb");
  EXPECT_EQ(svc.seen().back().header("Authorization"), "Bearer s3cret");
  // The comparison is made by hand so that a failure prints the number of bytes written and not
  // 200000 bytes of binary data.
  EXPECT_TRUE(out.str() == bytes) << out.str().size() << " bytes written";

  std::ostringstream none;
  auto gone = DownloadIssueAttachment(client, "gone", &none);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "tarnhold: 404 Not Found: no such attachment");
  // The body of a failed answer goes into the error message and must not reach the writer, or the
  // caller would take the JSON text for file content.
  EXPECT_EQ(none.str(), "");
}

// Credentials reach only the base URL's scheme and host; the host compares without regard
// to case, the port does not.
TEST(IssueAttachments, DownloadRedirectPolicy) {
  // The base has an explicit port and a path. The path plays no part in the comparison:
  // /attachments/x and /files/x both keep the credentials although neither lies under /api.
  platform::http::URL base = platform::http::parseURL("https://api.example.com:8443/api").value();
  struct Case {
    const char* to;
    bool keeps;
  };
  // Each refused row differs from the base in one respect: the scheme, the port, the host, or not
  // being a usable URL. Leaving out the port means 443 for https, which is not 8443, so that row
  // loses its credentials.
  const Case cases[] = {
      {"https://api.example.com:8443/attachments/x", true},
      {"https://API.Example.COM:8443/files/x", true},
      {"http://api.example.com:8443/attachments/x", false},
      {"https://api.example.com/attachments/x", false},
      {"https://cdn.example.com:8443/x", false},
      {"not a url at all\x7f", false},
  };
  // The policy works on the next request in place, removing headers before it is sent. The null
  // second argument means that there is no further check by the caller.
  auto policy = downloadRedirectPolicy(base, nullptr);
  // via holds the requests already made in the chain; with one entry the limit on redirects is far
  // away and cannot affect these rows.
  std::vector<platform::http::Request> via(1);
  via[0].url = "https://cdn.example.com/elsewhere";  // where the chain came from does not matter
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    platform::http::Request next;
    next.url = c.to;
    next.headers.set("Authorization", "Bearer t");
    next.headers.set("Proxy-Authorization", "Basic p");
    next.headers.set("Cookie", "c=1");
    next.headers.set("Accept", "application/json");
    // A foreign or unreadable target is not refused by the policy, which only strips the
    // credentials, so success is expected for every row.
    ASSERT_TRUE(policy(next, via));
    for (const char* h : {"Authorization", "Proxy-Authorization", "Cookie"}) {
      EXPECT_EQ(next.headers.has(h), c.keeps) << h;
    }
    // Only credential headers may be removed; an ordinary header like Accept must survive in every
    // row.
    EXPECT_TRUE(next.headers.has("Accept"));
  }

  platform::http::Request next;
  next.url = "https://api.example.com:8443/x";
  // Only the length of the chain matters for the limit, so empty requests will do. Ten earlier
  // requests are refused and nine are accepted, so a chain has at most ten requests in total.
  std::vector<platform::http::Request> ten(10);
  EXPECT_EQ(policy(next, ten).error().message(), "tarnhold: stopped after 10 redirects");
  std::vector<platform::http::Request> nine(9);
  EXPECT_TRUE(policy(next, nine));

  // The caller's own check still runs, and its refusal stands.
  size_t asked = 0;
  auto strict = downloadRedirectPolicy(base, [&](platform::http::Request&, const std::vector<platform::http::Request>& v)
                                                 -> platform::Result<> {
    // Recording the length shows that the caller's check was really called and was given the whole
    // chain, not just the last request.
    asked = v.size();
    return platform::fail("no redirects here");
  });
  // Nine earlier requests are within the limit, so the refusal can come only from the caller's
  // check, and its message must arrive unchanged.
  EXPECT_EQ(strict(next, nine).error().message(), "no redirects here");
  EXPECT_EQ(asked, 9u);
}

TEST(IssueAttachments, DownloadFollowsRedirectsUnderThePolicy) {
  HeaderService other([](const testsupport::Seen&, httplib::Response& res) { res.set_content("elsewhere", "text/plain"); });
  std::string otherHost = "http://localhost:" + std::to_string(other.port());
  // The handler refers to home inside home's own initializer. This works because the lambda
  // captures a reference and uses it only when a request arrives, after construction has finished.
  HeaderService home([&](const testsupport::Seen& req, httplib::Response& res) {
    const std::string& p = req.path;
    // A full URL to the other service, whose port differs from that of home, so following it must
    // drop the token.
    if (p == "/attachments/away") return res.set_redirect(otherHost + "/blob", 302);
    // A Location without a host is resolved against the current URL, so the request stays on the
    // same service and keeps its credentials.
    if (p == "/attachments/home") return res.set_redirect("/blob/home", 302);
    if (p == "/attachments/lower") {
      return res.set_redirect("http://localhost:" + std::to_string(home.port()) + "/blob/home", 302);
    }
    if (p.starts_with("/attachments/loop")) {
      // The number follows the last 'p' of the path: loop0 leads to loop1, then loop2, and so on
      // without end. Only the client's limit can stop it.
      int n = std::stoi(p.substr(p.rfind('p') + 1));
      return res.set_redirect("/attachments/loop" + std::to_string(n + 1), 302);
    }
    if (p.starts_with("/attachments/chain")) {
      // The number follows the last 'n' of the path and counts down. Starting at chain9, the
      // requests run to chain0, which makes ten, and the last one returns content.
      int left = std::stoi(p.substr(p.rfind('n') + 1));
      if (left == 0) return res.set_content("end of chain", "text/plain");
      return res.set_redirect("/attachments/chain" + std::to_string(left - 1), 302);
    }
    res.set_content("at home", "text/plain");
  });
  Client client = clientFor(home.url());
  const auto sameHostOtherCase = "http://LOCALHOST:" + std::to_string(home.port());

  std::ostringstream away;
  ASSERT_TRUE(DownloadIssueAttachment(client, "away", &away));
  EXPECT_EQ(away.str(), "elsewhere");
  EXPECT_EQ(other.seen().back().header("Authorization"), "<none>");

  std::ostringstream home1;
  ASSERT_TRUE(DownloadIssueAttachment(client, "home", &home1));
  EXPECT_EQ(home1.str(), "at home");
  EXPECT_EQ(home.seen().back().header("Authorization"), "Bearer s3cret");

  // The base URL's host in other letters keeps the token too.
  Client upper = clientFor(sameHostOtherCase);
  std::ostringstream upperOut;
  ASSERT_TRUE(DownloadIssueAttachment(upper, "lower", &upperOut));
  EXPECT_EQ(upperOut.str(), "at home");
  // This makes sure that the last recorded request is the one after the redirect; otherwise the
  // header check below could be satisfied by the first request, which carries the token anyway.
  EXPECT_EQ(home.seen().back().target, "/blob/home");
  EXPECT_EQ(home.seen().back().header("Authorization"), "Bearer s3cret");

  // Ten requests in one chain are followed; the eleventh is refused.
  std::ostringstream chain;
  ASSERT_TRUE(DownloadIssueAttachment(client, "chain9", &chain));
  EXPECT_EQ(chain.str(), "end of chain");
  // The service has already recorded the earlier downloads, so the loop's requests are counted as
  // a difference.
  size_t before = home.seen().size();
  std::ostringstream loop;
  auto refused = DownloadIssueAttachment(client, "loop0", &loop);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message(), HasSubstr("tarnhold: stopped after 10 redirects"));
  // loop0 to loop9 are sent; the redirect to loop10 meets ten earlier requests and is refused
  // before it goes out.
  EXPECT_EQ(home.seen().size() - before, 10u);
  EXPECT_EQ(loop.str(), "");
}

}  // namespace
}  // namespace tarnhold
