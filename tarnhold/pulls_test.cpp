// Pull requests, reviews and review comments on the wire, the merge check, and the
// records' JSON forms.
#include "tarnhold/pulls.hpp"

#include <gtest/gtest.h>

#include "tarnhold/wire_test.hpp"
#include "testsupport/records.hpp"

namespace tarnhold {
namespace {

using wiretest::OpCase;
using testsupport::recordCase;
using wiretest::outcome;

// Each case names its record type in recordCase's template argument and gives two texts: the
// record with its fields filled, and what a record left at its defaults is written as. For most
// records the second is "{}"; CreatePullRequestOption still writes title, head and base as empty
// strings.
TEST(PullRecords, PlainFormsRoundTrip) {
  const testsupport::RecordCase cases[] = {
      recordCase<PRBranchInfo>(R"({"label":"o:b","ref":"b","sha":"s","user":{"login":"o"},"repo":{"name":"r"}})",
                               "{}"),
      recordCase<PullRequest>(
          R"({"id":1,"number":2,"title":"t","body":"b","state":"open","user":{"login":"u"},)"
          R"("assignee":{"login":"a"},"assignees":[{"login":"a"}],"requested_reviewers":[{"login":"r"}],)"
          R"("requested_teams":[{"slug":"t"}],"labels":[{"name":"l"}],"milestone":{"title":"m"},)"
          R"("base":{"ref":"main"},"head":{"ref":"f"},"html_url":"h","url":"u","diff_url":"d","patch_url":"p",)"
          R"("mergeable":true,"merged":true,"merge_commit_sha":"m","maintainer_can_modify":true,"draft":true,)"
          R"("locked":true,"comments":1,"review_comments":2,"additions":3,"deletions":4,"changed_files":5,)"
          R"("created_at":"c","updated_at":"u","closed_at":"cl","merged_at":"ma","merged_by":{"login":"m"}})",
          "{}"),
      recordCase<ChangedFile>(
          R"({"filename":"f","previous_filename":"p","status":"renamed","additions":1,"deletions":2,"changes":3,)"
          R"("html_url":"h","contents_url":"c","raw_url":"r"})",
          "{}"),
      recordCase<PullReview>(
          R"({"body":"b","comments_count":1,"commit_id":"c","dismissed":true,"html_url":"h","id":2,"official":true,)"
          R"("pull_request_url":"p","stale":true,"state":"APPROVED","submitted_at":"s","team":{"id":3},)"
          R"("updated_at":"u","user":{"login":"u"}})",
          "{}"),
      recordCase<PullReviewComment>(
          R"({"in_reply_to_id":1,"body":"b","commit_id":"c","created_at":"ca","diff_hunk":"@@","html_url":"h",)"
          R"("id":2,"original_commit_id":"oc","original_position":3,"path":"p","position":4,)"
          R"("pull_request_review_id":5,"pull_request_url":"pu","resolver":{"login":"r"},"updated_at":"u",)"
          R"("user":{"login":"u"}})",
          "{}"),
      recordCase<CreatePullRequestOption>(
          R"({"title":"t","head":"h","base":"b","body":"bo","assignee":"a","assignees":["a"],"reviewers":["r"],)"
          R"("team_reviewers":["t"],"milestone":3,"labels":[1,2],"maintainer_can_modify":false,"draft":true})",
          R"({"title":"","head":"","base":""})"),
      // Present optional fields are sent even when empty or zero.
      recordCase<UpdatePullRequestOption>(
          R"({"title":"","body":"b","base":"main","state":"closed","milestone":0,"assignee":"",)"
          R"("assignees":["a"],"labels":[1]})",
          "{}"),
      recordCase<CreatePullReviewLineComment>(R"({"body":"b","new_position":0,"old_position":2,"path":"p"})", "{}"),
      recordCase<CreatePullReviewOption>(R"({"body":"b","comments":[{"path":"p"}],"commit_id":"c","event":"COMMENT"})",
                                         "{}"),
      recordCase<SubmitPullReviewOption>(R"({"body":"b","event":"APPROVED"})", "{}"),
      recordCase<CreatePullReviewCommentOption>(
          R"({"body":"b","commit_id":"c","in_reply_to":0,"line":4,"path":"p","side":"RIGHT"})", "{}"),
  };
  // The array holds one common case type for all the record types, so each case carries its own
  // check and is handed back to it.
  for (const auto& c : cases) c.check(c);
}

// Pins what is dropped from a request body even though the caller assigned it. An update given
// empty lists is written just like one never touched, so this record cannot carry an empty list of
// assignees or labels.
TEST(PullRecords, EmptyListsAndZeroMilestoneLeftOut) {
  UpdatePullRequestOption update;
  update.Assignees = std::vector<std::string>{};
  update.Labels = std::vector<int64_t>{};
  EXPECT_EQ(platform::json::marshal(update, false).value(), "{}");
  // Zero is treated differently by the two option records: a milestone of 0 is dropped here, while
  // UpdatePullRequestOption keeps it, as its round-trip case above shows.
  CreatePullRequestOption create{.Title = "t", .Head = "h", .Base = "b", .Milestone = 0};
  EXPECT_EQ(platform::json::marshal(create, false).value(), R"({"title":"t","head":"h","base":"b"})");
}

// Runs each operation once and compares both directions: the request that goes out and the printed
// form of what comes back.
TEST(PullOperations, RequestsAndAnswers) {
  // The head's repository owner as a text follows the repository's own rule.
  const std::string pull = R"({"number":7,"head":{"ref":"f","repo":{"name":"r","owner":"acme"}}})";
  // The expected print differs from the answer because the record is decoded and written again:
  // the owner text "acme" becomes a user whose login is "acme".
  const std::string printedPull = R"({"number":7,"head":{"ref":"f","repo":{"name":"r","owner":{"login":"acme"}}}})";
  const std::string review = R"({"id":9,"state":"APPROVED"})";
  // After the name and the call, a case lists the method, target and body expected on the wire,
  // then the answer to give and the outcome wanted, with a status last where the case sets one. An
  // empty method and target go with calls that fail before sending, such as the empty owner.
  // Decode errors spell out the way to the field, as in PullRequest.base.repo.owner.
  std::vector<OpCase> cases = {
      {"list without options", [](const Client& c) { return outcome(ListPullRequests(c, "o", "r", nullptr)); },
       "GET", "/repos/o/r/pulls", "", "[" + pull + "]", "[" + printedPull + "]"},
      {"list with defaults", [](const Client& c) {
         // The options live in the lambda because the call takes a pointer and fills in the paging
         // defaults through it.
         ListPullRequestsOptions o;
         // The call has to come before the checks on o, since it is the call that replaces the
         // unset page and page size with 1 and 30.
         auto got = outcome(ListPullRequests(c, "o", "r", &o));
         // The defaults are the caller's afterwards.
         EXPECT_EQ(o.Page, 1);
         EXPECT_EQ(o.PerPage, 30);
         return got;
       }, "GET", "/repos/o/r/pulls?page=1&per_page=30", "", "[]", "[]"},
      {"list closed", [](const Client& c) {
         ListPullRequestsOptions o;
         // A state that is set joins the paging defaults; in the case before, where it is unset,
         // no state key appears.
         o.State = "closed";
         return outcome(ListPullRequests(c, "o", "r", &o));
       }, "GET", "/repos/o/r/pulls?page=1&per_page=30&state=closed", "", "[]", "[]"},
      {"get", [](const Client& c) { return outcome(GetPullRequest(c, "o", "r", 7)); }, "GET", "/repos/o/r/pulls/7",
       "", pull, printedPull},
      {"create sends the texts it always sends", [](const Client& c) {
         // Head is empty on purpose: it still has to appear as "head":"", while the unset body,
         // labels and other fields stay out.
         return outcome(CreatePullRequest(c, "o", "r", {.Title = "t", .Head = "", .Base = "main"}));
       }, "POST", "/repos/o/r/pulls", R"({"title":"t","head":"","base":"main"})", pull, printedPull},
      {"update with nothing set", [](const Client& c) { return outcome(UpdatePullRequest(c, "o", "r", 7, {})); },
       "PATCH", "/repos/o/r/pulls/7", "{}", pull, printedPull},
      {"reply to a review comment", [](const Client& c) {
         // The names differ by direction: the request says in_reply_to, the answer in_reply_to_id.
         // The answer is given with id first but printed with in_reply_to_id first, because the
         // record's field order decides the output.
         CreatePullReviewCommentOption o;
         o.Body = "b";
         o.InReplyTo = 3;
         return outcome(CreatePullReviewComment(c, "o", "r", 7, o));
       }, "POST", "/repos/o/r/pulls/7/comments", R"({"body":"b","in_reply_to":3})", R"({"id":4,"in_reply_to_id":3})",
       R"({"in_reply_to_id":3,"id":4})"},
      {"reviews without paging", [](const Client& c) {
         // Unlike the pull request list, default options here add no paging, so the target has no
         // query at all.
         ListPullReviewsOptions o;
         return outcome(ListPullReviews(c, "o", "r", 7, &o));
       }, "GET", "/repos/o/r/pulls/7/reviews", "", "[" + review + "]", "[" + review + "]"},
      {"reviews paged by limit", [](const Client& c) {
         // Positional values: page 2, then 10 entries a page. The second is sent as "limit" rather
         // than "per_page", and the keys appear in alphabetical order, so limit precedes page.
         ListPullReviewsOptions o{2, 10};
         return outcome(ListPullReviews(c, "o", "r", 7, &o));
       }, "GET", "/repos/o/r/pulls/7/reviews?limit=10&page=2", "", "[]", "[]"},
      {"create a review", [](const Client& c) {
         CreatePullReviewOption o;
         o.Event = "COMMENT";
         // NewPosition is set to 0 and must be sent, whereas OldPosition is never set and must be
         // missing. This tells a present zero from an absent one inside a nested record.
         o.Comments = platform::json::Entries<CreatePullReviewLineComment>{
             CreatePullReviewLineComment{.Body = "x", .NewPosition = 0, .Path = "a"}};
         return outcome(CreatePullReview(c, "o", "r", 7, o));
       }, "POST", "/repos/o/r/pulls/7/reviews",
       R"({"comments":[{"body":"x","new_position":0,"path":"a"}],"event":"COMMENT"})", review, review},
      {"delete a review", [](const Client& c) { return outcome(DeletePullReview(c, "o", "r", 7, 9)); }, "DELETE",
       "/repos/o/r/pulls/7/reviews/9", "", "", "", 204},
      {"submit a review", [](const Client& c) {
         // An empty review body is left out, so the event is the only key sent.
         return outcome(SubmitPullReview(c, "o", "r", 7, 9, {.Body = "", .Event = "APPROVED"}));
       }, "POST", "/repos/o/r/pulls/7/reviews/9/events", R"({"event":"APPROVED"})", review, review},
      {"commits", [](const Client& c) { return outcome(ListPullRequestCommits(c, "o", "r", 7, nullptr)); }, "GET",
       "/repos/o/r/pulls/7/commits", "", R"([{"sha":"a"}])", R"([{"sha":"a"}])"},
      {"files", [](const Client& c) {
         // The files call takes the plain ListOptions and gets the same defaults, page=1 and
         // per_page=30.
         ListOptions o;
         return outcome(ListPullRequestFiles(c, "o", "r", 7, &o));
       }, "GET", "/repos/o/r/pulls/7/files?page=1&per_page=30", "", R"([{"filename":"a","previous_filename":"b"}])",
       R"([{"filename":"a","previous_filename":"b"}])"},
      {"update the branch", [](const Client& c) { return outcome(UpdatePullRequestBranch(c, "o", "r", 7)); }, "PUT",
       "/repos/o/r/pulls/7/update-branch", "", "{}", ""},
      // The number is the caller's to check; it is sent as given.
      {"negative number", [](const Client& c) { return outcome(GetPullRequest(c, "o", "r", -1)); }, "GET",
       "/repos/o/r/pulls/-1", "", pull, printedPull},
      {"mismatched answer", [](const Client& c) { return outcome(GetPullRequest(c, "o", "r", 7)); }, "GET",
       "/repos/o/r/pulls/7", "", R"({"labels":{}})", "error: json: cannot decode object into PullRequest.labels of type list"},
      {"mismatched nested repository", [](const Client& c) { return outcome(GetPullRequest(c, "o", "r", 7)); }, "GET",
       "/repos/o/r/pulls/7", "", R"({"base":{"repo":{"owner":5}}})",
       "error: json: cannot decode number into PullRequest.base.repo.owner of type User"},
      {"empty owner", [](const Client& c) { return outcome(GetPullRequest(c, "", "r", 7)); }, "", "", "", "{}",
       "error: tarnhold: path segment must not be empty"},
  };
  wiretest::Wire wire;
  // One wire serves the whole table, so every case goes through the same fake connection.
  wiretest::runCases(wire, cases);
}

// Here the status is the result: 204 and 200 mean merged, and 404 means not merged and is a value,
// not an error. Other failures, such as 500 and 401, must stay errors so that they are not
// mistaken for "not merged".
TEST(PullOperations, MergeCheck) {
  struct Case {
    int status;
    // want holds the printed outcome, so "true", "false" and error texts can share one comparison.
    std::string answer, want;
  };
  const Case cases[] = {
      {204, "", "true"},
      {200, "not JSON at all", "true"},  // the body is not read
      {404, R"({"message":"Not Found"})", "false"},
      {500, "boom", "error: tarnhold: 500 Internal Server Error: boom"},
      {401, "", "error: tarnhold: 401 Unauthorized"},
  };
  wiretest::Wire wire;
  Client c = wire.client();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.status);
    // Drops the requests recorded for the previous case; otherwise the count of one below would
    // fail from the second case on.
    wire.clear();
    wire.answer(k.status, k.answer);
    auto merged = IsPullRequestMerged(c, "o", "r", 7);
    EXPECT_EQ(outcome(merged), k.want);
    // Only a call that succeeded has a reply to look into. A "false" result is among them and
    // still carries its 404.
    if (merged) {
      EXPECT_EQ(merged->Response.statusCode, k.status);
    }
    // An assertion rather than an expectation, because the next lines index the first request and
    // must not run on an empty list.
    ASSERT_EQ(wire.seen().size(), 1u);
    EXPECT_EQ(wire.seen()[0].method, "GET");
    EXPECT_EQ(wire.seen()[0].target, "/repos/o/r/pulls/7/merge");
  }
  // An empty repository name must surface as a path error, not as "false".
  EXPECT_EQ(outcome(IsPullRequestMerged(c, "o", "", 7)), "error: tarnhold: path segment must not be empty");
}

}  // namespace
}  // namespace tarnhold
