// Pull requests with their branches, changed files, reviews and review comments; the option
// records and the operations on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/commits.hpp"
#include "tarnhold/labels.hpp"
#include "tarnhold/repositories.hpp"
#include "tarnhold/types.hpp"
#include "tarnhold/users.hpp"

namespace tarnhold {

// The base or head side of a pull request.
struct PRBranchInfo {
  std::string Label;
  std::string Ref;
  std::string SHA;
  // Written as tarnhold::User because the member has the same name as the type; a bare User would
  // change its meaning inside the struct.
  platform::json::Box<tarnhold::User> User;
  platform::json::Box<Repository> Repo;
};

// One mapping serves both sides, since Base and Head of PullRequest hold the same type.
template <std::same_as<PRBranchInfo> B>
constexpr auto jsonFields(const B*) {
  using platform::json::field;
  return platform::json::fields("PRBranchInfo", field("label", &B::Label), field("ref", &B::Ref),
                                field("sha", &B::SHA), field("user", &B::User), field("repo", &B::Repo));
}

// A pull request as the service sends it, for single replies and list entries alike. Plain members
// start at 0, false or empty, so a key the reply lacks reads the same as one sent with that value.
struct PullRequest {
  int64_t ID = 0;
  // Goes by its own key beside "id". The operations take a number, so pass this one and not ID.
  int64_t Number = 0;
  std::string Title;
  std::string Body;
  StateType State;
  platform::json::Box<tarnhold::User> User;
  // Assignee and Assignees come from separate keys, and nothing here keeps them in step.
  platform::json::Box<tarnhold::User> Assignee;
  platform::json::List<tarnhold::User> Assignees;
  platform::json::List<tarnhold::User> RequestedReviewers;
  // Team needs no qualifier here, as this struct has no member called Team; PullReview has one.
  platform::json::List<Team> RequestedTeams;
  platform::json::List<Label> Labels;
  platform::json::Box<tarnhold::Milestone> Milestone;
  platform::json::Box<PRBranchInfo> Base;
  platform::json::Box<PRBranchInfo> Head;
  std::string HTMLURL;
  std::string URL;
  std::string DiffURL;
  std::string PatchURL;
  // A false can mean "not mergeable" or that the key was missing; a plain bool cannot tell.
  bool Mergeable = false;
  bool Merged = false;
  std::string MergeCommitSHA;
  bool MaintainerCanModify = false;
  bool Draft = false;
  bool Locked = false;
  int64_t Comments = 0;
  int64_t ReviewComments = 0;
  int64_t Additions = 0;
  int64_t Deletions = 0;
  // A count, not the list: the ChangedFile records themselves come from ListPullRequestFiles.
  int64_t ChangedFiles = 0;
  // The four dates are kept as text and are not parsed or compared here.
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string ClosedAt;
  std::string MergedAt;
  platform::json::Box<tarnhold::User> MergedBy;
};

// No field is marked Written::Always, unlike in Project, so zero, false and empty values may be
// missing when the record is written: Comments of 0 leaves out "comments".
template <std::same_as<PullRequest> P>
constexpr auto jsonFields(const P*) {
  using platform::json::field;
  return platform::json::fields(
      "PullRequest", field("id", &P::ID), field("number", &P::Number), field("title", &P::Title),
      field("body", &P::Body), field("state", &P::State), field("user", &P::User),
      field("assignee", &P::Assignee), field("assignees", &P::Assignees),
      field("requested_reviewers", &P::RequestedReviewers), field("requested_teams", &P::RequestedTeams),
      field("labels", &P::Labels), field("milestone", &P::Milestone), field("base", &P::Base),
      field("head", &P::Head), field("html_url", &P::HTMLURL), field("url", &P::URL),
      field("diff_url", &P::DiffURL), field("patch_url", &P::PatchURL), field("mergeable", &P::Mergeable),
      field("merged", &P::Merged), field("merge_commit_sha", &P::MergeCommitSHA),
      field("maintainer_can_modify", &P::MaintainerCanModify), field("draft", &P::Draft),
      field("locked", &P::Locked), field("comments", &P::Comments),
      field("review_comments", &P::ReviewComments), field("additions", &P::Additions),
      field("deletions", &P::Deletions), field("changed_files", &P::ChangedFiles),
      field("created_at", &P::CreatedAt), field("updated_at", &P::UpdatedAt),
      field("closed_at", &P::ClosedAt), field("merged_at", &P::MergedAt), field("merged_by", &P::MergedBy));
}

// One file of a pull request.
struct ChangedFile {
  std::string Filename;
  std::string PreviousName;  // "previous_filename"
  std::string Status;
  int64_t Additions = 0;
  int64_t Deletions = 0;
  // Read from its own key; it is not computed from Additions and Deletions.
  int64_t Changes = 0;
  std::string HTMLURL;
  std::string ContentsURL;
  std::string RawURL;
};

template <std::same_as<ChangedFile> F>
constexpr auto jsonFields(const F*) {
  using platform::json::field;
  return platform::json::fields("ChangedFile", field("filename", &F::Filename),
                                field("previous_filename", &F::PreviousName), field("status", &F::Status),
                                field("additions", &F::Additions), field("deletions", &F::Deletions),
                                field("changes", &F::Changes), field("html_url", &F::HTMLURL),
                                field("contents_url", &F::ContentsURL), field("raw_url", &F::RawURL));
}

// A review as returned by the list, create and submit operations; the requests use records of
// their own.
struct PullReview {
  std::string Body;
  int64_t CommentsCount = 0;
  std::string CommitID;
  bool Dismissed = false;
  std::string HTMLURL;
  // The value to pass as reviewID when deleting or submitting a review.
  int64_t ID = 0;
  bool Official = false;
  std::string PullRequestURL;
  bool Stale = false;
  // The same type as Event in the option records, but read from "state" where those send "event".
  ReviewState State;
  std::string SubmittedAt;
  // Team and User below are both qualified, since each member shares its type's name.
  platform::json::Box<tarnhold::Team> Team;
  std::string UpdatedAt;
  platform::json::Box<tarnhold::User> User;
};

// Members and keys stand in the same alphabetical order of keys, which makes a missing field easy
// to spot.
template <std::same_as<PullReview> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields(
      "PullReview", field("body", &R::Body), field("comments_count", &R::CommentsCount),
      field("commit_id", &R::CommitID), field("dismissed", &R::Dismissed), field("html_url", &R::HTMLURL),
      field("id", &R::ID), field("official", &R::Official), field("pull_request_url", &R::PullRequestURL),
      field("stale", &R::Stale), field("state", &R::State), field("submitted_at", &R::SubmittedAt),
      field("team", &R::Team), field("updated_at", &R::UpdatedAt), field("user", &R::User));
}

// An inline comment as the service returns it. CreatePullReviewComment yields one, though what it
// sends is the differently shaped CreatePullReviewCommentOption.
struct PullReviewComment {
  int64_t InReplyToID = 0;
  std::string Body;
  std::string CommitID;
  std::string CreatedAt;
  std::string DiffHunk;
  std::string HTMLURL;
  int64_t ID = 0;
  std::string OriginalCommitID;
  // OriginalPosition and Position are separate keys, as are the two commit ids; don't use one in
  // place of the other.
  int64_t OriginalPosition = 0;
  std::string Path;
  int64_t Position = 0;
  int64_t PullRequestReviewID = 0;
  std::string PullRequestURL;
  platform::json::Box<tarnhold::User> Resolver;
  std::string UpdatedAt;
  platform::json::Box<tarnhold::User> User;
};

template <std::same_as<PullReviewComment> C>
constexpr auto jsonFields(const C*) {
  using platform::json::field;
  return platform::json::fields(
      "PullReviewComment", field("in_reply_to_id", &C::InReplyToID), field("body", &C::Body),
      field("commit_id", &C::CommitID), field("created_at", &C::CreatedAt), field("diff_hunk", &C::DiffHunk),
      field("html_url", &C::HTMLURL), field("id", &C::ID), field("original_commit_id", &C::OriginalCommitID),
      field("original_position", &C::OriginalPosition), field("path", &C::Path),
      field("position", &C::Position), field("pull_request_review_id", &C::PullRequestReviewID),
      field("pull_request_url", &C::PullRequestURL), field("resolver", &C::Resolver),
      field("updated_at", &C::UpdatedAt), field("user", &C::User));
}

// Option records.

struct CreatePullRequestOption {
  // Title, Head and Base are plain texts that are written even when empty, so an unset one reaches
  // the service as "".
  std::string Title;
  std::string Head;
  std::string Base;
  std::string Body;
  std::string Assignee;
  platform::json::List<std::string> Assignees;
  platform::json::List<std::string> Reviewers;
  platform::json::List<std::string> TeamReviewers;
  // A plain integer, so 0 means none and is not sent; the update record uses an optional instead.
  int64_t Milestone = 0;
  // Integers, while PullRequest.Labels holds Label records, so the labels of a reply cannot be
  // assigned straight across.
  platform::json::List<int64_t> Labels;
  // This and Draft are optional so that an explicit false differs from leaving the choice to the
  // service.
  std::optional<bool> MaintainerCanModify;
  std::optional<bool> Draft;
};

// Always marks title, head and base; the other keys disappear from the body when unset.
template <std::same_as<CreatePullRequestOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields(
      "CreatePullRequestOption", field("title", &O::Title, Written::Always),
      field("head", &O::Head, Written::Always), field("base", &O::Base, Written::Always),
      field("body", &O::Body), field("assignee", &O::Assignee), field("assignees", &O::Assignees),
      field("reviewers", &O::Reviewers), field("team_reviewers", &O::TeamReviewers),
      field("milestone", &O::Milestone), field("labels", &O::Labels),
      field("maintainer_can_modify", &O::MaintainerCanModify), field("draft", &O::Draft));
}

// The optional fields are sent only when present; state, assignees and labels only when
// not empty.
struct UpdatePullRequestOption {
  // Optional texts tell "leave it" from "make it empty": Body unset sends no key, Body set to ""
  // counts as present.
  std::optional<std::string> Title;
  std::optional<std::string> Body;
  std::optional<std::string> Base;
  // Not optional: an empty state already stands for no change.
  StateType State;
  // Unlike in the create record, a 0 can be set here and counts as present.
  std::optional<int64_t> Milestone;
  std::optional<std::string> Assignee;
  // An empty list sends no key, so this record cannot ask for the assignees to be cleared; the
  // same goes for Labels.
  platform::json::List<std::string> Assignees;
  platform::json::List<int64_t> Labels;
};

template <std::same_as<UpdatePullRequestOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields("UpdatePullRequestOption", field("title", &O::Title), field("body", &O::Body),
                                field("base", &O::Base), field("state", &O::State),
                                field("milestone", &O::Milestone), field("assignee", &O::Assignee),
                                field("assignees", &O::Assignees), field("labels", &O::Labels));
}

// One entry in CreatePullReviewOption::Comments; it has no commit id of its own and is sent inside
// the review's body.
struct CreatePullReviewLineComment {
  std::string Body;
  // Both positions are optional and independent; the caller picks which one to set, and the other
  // sends no key.
  std::optional<int64_t> NewPosition;
  std::optional<int64_t> OldPosition;
  std::string Path;
};

template <std::same_as<CreatePullReviewLineComment> C>
constexpr auto jsonFields(const C*) {
  using platform::json::field;
  return platform::json::fields("CreatePullReviewLineComment", field("body", &C::Body),
                                field("new_position", &C::NewPosition), field("old_position", &C::OldPosition),
                                field("path", &C::Path));
}

// Body of CreatePullReview: the review and its line comments go out in one request.
struct CreatePullReviewOption {
  std::string Body;
  platform::json::List<CreatePullReviewLineComment> Comments;
  std::string CommitID;
  ReviewState Event;
};

template <std::same_as<CreatePullReviewOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields("CreatePullReviewOption", field("body", &O::Body), field("comments", &O::Comments),
                                field("commit_id", &O::CommitID), field("event", &O::Event));
}

// For a review that exists already, so it carries no comments or commit id; the review is named by
// the path.
struct SubmitPullReviewOption {
  std::string Body;
  ReviewState Event;
};

template <std::same_as<SubmitPullReviewOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("SubmitPullReviewOption", field("body", &R::Body),
                                field("event", &R::Event));
}

// An inline comment, or with InReplyTo a reply to one.
struct CreatePullReviewCommentOption {
  std::string Body;
  std::string CommitID;
  std::optional<int64_t> InReplyTo;
  // Line and InReplyTo are optional, so a reply can leave out the line key altogether.
  std::optional<int64_t> Line;
  std::string Path;
  std::string Side;
};

template <std::same_as<CreatePullReviewCommentOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields("CreatePullReviewCommentOption", field("body", &O::Body),
                                field("commit_id", &O::CommitID), field("in_reply_to", &O::InReplyTo),
                                field("line", &O::Line), field("path", &O::Path), field("side", &O::Side));
}

// List options.

// Paging defaults written back into the caller's record, then "state" when non-empty.
struct ListPullRequestsOptions : ListOptions {
  StateType State;

  // Not const, as it fills in the paging defaults; a record reused for another call then carries
  // them.
  QueryValues query();
};

// "page" and "limit" only when positive; no defaults.
struct ListPullReviewsOptions {
  // Starts at 0, which means unset and leaves the choice to the service.
  int64_t Page = 0;
  int64_t Limit = 0;

  QueryValues query() const;
};

// "/repos/{owner}/{repo}/pulls/{number}"; the number is not checked.
platform::Result<std::string> pullPath(const std::string& owner, const std::string& repo, int64_t number);

// Operations. A null options record sends no query.

platform::Result<Reply<platform::json::List<PullRequest>>> ListPullRequests(
    const Client& c, const std::string& owner, const std::string& repo, ListPullRequestsOptions* opts,
    const platform::json::KeepEntries<PullRequest>& keep = {});
// The number goes into the path unchecked, so 0 or a negative one still sends a request. The
// operations below that take a number behave the same.
platform::Result<Reply<PullRequest>> GetPullRequest(const Client& c, const std::string& owner,
                                                    const std::string& repo, int64_t number);
platform::Result<Reply<PullRequest>> CreatePullRequest(const Client& c, const std::string& owner,
                                                       const std::string& repo,
                                                       const CreatePullRequestOption& opt);
platform::Result<Reply<PullRequest>> UpdatePullRequest(const Client& c, const std::string& owner,
                                                       const std::string& repo, int64_t number,
                                                       const UpdatePullRequestOption& opt);
// Posts to "/comments" of the pull request and not to a review.
platform::Result<Reply<PullReviewComment>> CreatePullReviewComment(const Client& c, const std::string& owner,
                                                                   const std::string& repo, int64_t number,
                                                                   const CreatePullReviewCommentOption& opt);
platform::Result<Reply<platform::json::List<PullReview>>> ListPullReviews(
    const Client& c, const std::string& owner, const std::string& repo, int64_t number, ListPullReviewsOptions* opts,
    const platform::json::KeepEntries<PullReview>& keep = {});
platform::Result<Reply<PullReview>> CreatePullReview(const Client& c, const std::string& owner,
                                                     const std::string& repo, int64_t number,
                                                     const CreatePullReviewOption& opt);
// reviewID is not checked either. It goes into the path after the number, so keep the two int64_t
// arguments in order: the compiler cannot catch a swap.
platform::Result<Response> DeletePullReview(const Client& c, const std::string& owner, const std::string& repo,
                                            int64_t number, int64_t reviewID);
platform::Result<Reply<PullReview>> SubmitPullReview(const Client& c, const std::string& owner,
                                                     const std::string& repo, int64_t number, int64_t reviewID,
                                                     const SubmitPullReviewOption& opt);
platform::Result<Reply<platform::json::List<Commit>>> ListPullRequestCommits(
    const Client& c, const std::string& owner, const std::string& repo, int64_t number, ListOptions* opts,
    const platform::json::KeepEntries<Commit>& keep = {});
platform::Result<Reply<platform::json::List<ChangedFile>>> ListPullRequestFiles(
    const Client& c, const std::string& owner, const std::string& repo, int64_t number, ListOptions* opts,
    const platform::json::KeepEntries<ChangedFile>& keep = {});
// Any 2xx answer means merged and a 404 not merged (no error); other failures are errors.
platform::Result<Reply<bool>> IsPullRequestMerged(const Client& c, const std::string& owner,
                                                  const std::string& repo, int64_t number);
// PUT with no body and no content type.
platform::Result<Response> UpdatePullRequestBranch(const Client& c, const std::string& owner,
                                                   const std::string& repo, int64_t number);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/pulls.cpp.
#define TARNHOLD_PULLS_RECORDS(X) \
  X(tarnhold::PRBranchInfo) \
  X(tarnhold::PullRequest) \
  X(tarnhold::ChangedFile) \
  X(tarnhold::PullReview) \
  X(tarnhold::PullReviewComment) \
  X(tarnhold::CreatePullRequestOption) \
  X(tarnhold::UpdatePullRequestOption) \
  X(tarnhold::CreatePullReviewLineComment) \
  X(tarnhold::CreatePullReviewOption) \
  X(tarnhold::SubmitPullReviewOption) \
  X(tarnhold::CreatePullReviewCommentOption)
// Must follow the record definitions; the list is shared with the source file, so one entry covers
// both the extern expansion and the defining one.
TARNHOLD_PULLS_RECORDS(TARN_JSON_EXTERN_CODEC)
