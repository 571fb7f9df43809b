// Issues and everything hung on them: comments, reactions, timeline entries, attachments,
// development links and sub-issues, with the option records the operations send and the
// operations themselves. The issue filter `IssueBulkFilters` lives here because the issue
// list sends it as well as the bulk operations (tarnhold/issue_bulk.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/commits.hpp"
#include "tarnhold/labels.hpp"
#include "tarnhold/pulls.hpp"
#include "tarnhold/releases.hpp"
#include "tarnhold/repositories.hpp"
#include "tarnhold/types.hpp"
#include "tarnhold/users.hpp"

namespace tarnhold {

// The pull request side of an issue, held in Issue::PullRequest. It is much smaller than the
// PullRequest records that IssueDevelopment lists.
struct PullRequestMeta {
  std::string URL;
  std::string HTMLURL;
  std::string DiffURL;
  std::string PatchURL;
  // Kept as the text received; nothing here parses it into a time. The other time fields of these
  // records follow the same rule.
  std::string MergedAt;
  bool Draft = false;
  bool Merged = false;
};

// The pointer has no name because only its type matters: it selects the field table and is never
// read. same_as keeps the overload to exactly this record, so a derived type does not pick up its
// base's table. The other jsonFields functions here work the same way.
template <std::same_as<PullRequestMeta> P>
constexpr auto jsonFields(const P*) {
  using platform::json::field;
  // The quoted keys are the names used in the JSON. A member can be renamed freely in C++, but
  // changing a key changes what is read and written.
  return platform::json::fields("PullRequestMeta", field("url", &P::URL),
                                field("html_url", &P::HTMLURL), field("diff_url", &P::DiffURL),
                                field("patch_url", &P::PatchURL), field("merged_at", &P::MergedAt),
                                field("draft", &P::Draft), field("merged", &P::Merged));
}

// Progress figures of a parent issue, held in Issue::SubIssuesSummary.
struct SubIssuesSummary {
  int64_t Completed = 0;
  // Taken from the answer as it stands, not worked out from Completed and Total, so code that
  // changes those two must set this as well.
  int64_t PercentCompleted = 0;
  int64_t Total = 0;
};

// All three are plain integers, so a missing figure and a real zero look alike after decoding.
template <std::same_as<SubIssuesSummary> S>
constexpr auto jsonFields(const S*) {
  using platform::json::field;
  return platform::json::fields("SubIssuesSummary", field("completed", &S::Completed),
                                field("percent_completed", &S::PercentCompleted),
                                field("total", &S::Total));
}

// Used by both issues and comments, and the element of the lists that attachment uploads and
// deletes return.
struct IssueAttachment {
  // The handle for deleting: it is the attachmentID of the two delete operations, which refuse
  // zero, the default here.
  int64_t ID = 0;
  // The handle for downloading: DownloadIssueAttachment takes this text, not the numeric ID.
  std::string UUID;
  std::string Name;
  int64_t Size = 0;
  std::string CreatedAt;
  std::string BrowserDownloadURL;
};

// The record is only decoded by the operations here; an upload sends a MultipartFile instead.
template <std::same_as<IssueAttachment> A>
constexpr auto jsonFields(const A*) {
  using platform::json::field;
  return platform::json::fields("IssueAttachment", field("id", &A::ID), field("uuid", &A::UUID),
                                field("name", &A::Name), field("size", &A::Size),
                                field("created_at", &A::CreatedAt),
                                field("browser_download_url", &A::BrowserDownloadURL));
}

// Development links: the branches and pull requests linked to an issue.

struct DevelopmentError {
  // The shared inner part of the branch and pull errors. The records around it say which link it
  // belongs to.
  std::string Code;
  std::string Message;
};

template <std::same_as<DevelopmentError> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("DevelopmentError", field("code", &R::Code),
                                field("message", &R::Message));
}

// Repeats the owner, repository and name of an IssueDevelopmentBranch, so a caller can match the
// error to the branch it asked for.
struct DevelopmentBranchError {
  std::string OwnerName;
  std::string RepoName;
  std::string Name;
  platform::json::Box<DevelopmentError> Error;
};

template <std::same_as<DevelopmentBranchError> E>
constexpr auto jsonFields(const E*) {
  using platform::json::field;
  return platform::json::fields("DevelopmentBranchError", field("owner_name", &E::OwnerName),
                                field("repo_name", &E::RepoName), field("name", &E::Name),
                                field("error", &E::Error));
}

// The pull request counterpart, matched to an IssueDevelopmentPull by owner, repository and
// number.
struct DevelopmentPullError {
  std::string OwnerName;
  std::string RepoName;
  int64_t Number = 0;
  platform::json::Box<DevelopmentError> Error;
};

// Differs from the branch table in one key, number in place of name.
template <std::same_as<DevelopmentPullError> E>
constexpr auto jsonFields(const E*) {
  using platform::json::field;
  return platform::json::fields("DevelopmentPullError", field("owner_name", &E::OwnerName),
                                field("repo_name", &E::RepoName), field("number", &E::Number),
                                field("error", &E::Error));
}

// Problems with single links, split by kind like the lists in IssueDevelopmentOption. They arrive
// inside a decoded answer and not as a failed Result, so a caller has to look here even after a
// call that succeeded.
struct DevelopmentErrors {
  platform::json::List<DevelopmentBranchError> Branches;
  platform::json::List<DevelopmentPullError> Pulls;
};

template <std::same_as<DevelopmentErrors> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("DevelopmentErrors", field("branches", &R::Branches),
                                field("pulls", &R::Pulls));
}

// A linked branch as the service reports it. The request side uses the much smaller
// IssueDevelopmentBranch.
struct DevelopmentBranch {
  std::string Name;
  bool Protected = false;
  platform::json::Box<CommitMeta> Commit;
  // The qualified type is needed because the member has the same name; a bare Repository would
  // change its meaning inside the struct.
  platform::json::Box<tarnhold::Repository> Repository;
};

template <std::same_as<DevelopmentBranch> B>
constexpr auto jsonFields(const B*) {
  using platform::json::field;
  return platform::json::fields("DevelopmentBranch", field("name", &B::Name),
                                field("protected", &B::Protected), field("commit", &B::Commit),
                                field("repository", &B::Repository));
}

// The answer of reading, linking and unlinking alike, and also the type of Issue::Development.
struct IssueDevelopment {
  platform::json::List<DevelopmentBranch> Branches;
  platform::json::List<PullRequest> Pulls;
  // Sits beside the two lists, so one answer can hold links and errors at once.
  platform::json::Box<DevelopmentErrors> Errors;
};

template <std::same_as<IssueDevelopment> D>
constexpr auto jsonFields(const D*) {
  using platform::json::field;
  return platform::json::fields("IssueDevelopment", field("branches", &D::Branches),
                                field("pulls", &D::Pulls), field("errors", &D::Errors));
}

// Names a branch to link or unlink. The owner and repository are given per entry, apart from those
// in the request path, so the entry can point at another repository.
struct IssueDevelopmentBranch {
  std::string OwnerName;
  std::string RepoName;
  std::string Name;
};

// Written::Always keeps a key even when its text is empty: an entry without RepoName still sends
// repo_name as "". The default rule could leave the identifying part out unnoticed.
template <std::same_as<IssueDevelopmentBranch> B>
constexpr auto jsonFields(const B*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields("IssueDevelopmentBranch",
                                field("owner_name", &B::OwnerName, Written::Always),
                                field("repo_name", &B::RepoName, Written::Always),
                                field("name", &B::Name, Written::Always));
}

// Names a pull request to link or unlink, again with its own owner and repository.
struct IssueDevelopmentPull {
  std::string OwnerName;
  std::string RepoName;
  int64_t Number = 0;
};

// All three keys are written, so a Number left at its default goes out as 0 and does not vanish.
template <std::same_as<IssueDevelopmentPull> P>
constexpr auto jsonFields(const P*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields("IssueDevelopmentPull",
                                field("owner_name", &P::OwnerName, Written::Always),
                                field("repo_name", &P::RepoName, Written::Always),
                                field("number", &P::Number, Written::Always));
}

// Sent by both LinkIssueDevelopment and UnlinkIssueDevelopment; the HTTP method alone decides
// whether the named links are added or removed.
struct IssueDevelopmentOption {
  platform::json::List<IssueDevelopmentBranch> Branches;
  platform::json::List<IssueDevelopmentPull> Pulls;
};

// The two lists follow the default writing rule, unlike the fields inside their entries, which are
// always written.
template <std::same_as<IssueDevelopmentOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("IssueDevelopmentOption",
                                field("branches", &R::Branches),
                                field("pulls", &R::Pulls));
}

// The decoded form of an issue. It is not sent back: changes go through CreateIssueOption and
// UpdateIssueOption, whose fields differ in type and in when they are written.
struct Issue {
  platform::json::List<IssueAttachment> Attachments;
  platform::json::Box<IssueDevelopment> Development;
  int64_t ID = 0;
  // The value the operations take as `number` and put into the path. ID is a separate field, and
  // passing it there would address a different issue.
  int64_t Number = 0;
  std::string Title;
  std::string Body;
  StateType State;
  // Qualified because the member shares the type's name. Assignee and Assignees need it too, as a
  // bare User would by then mean this member.
  platform::json::Box<tarnhold::User> User;
  platform::json::Box<tarnhold::User> Assignee;
  platform::json::List<tarnhold::User> Assignees;
  platform::json::List<Label> Labels;
  platform::json::Box<tarnhold::Milestone> Milestone;
  platform::json::Box<PullRequestMeta> PullRequest;
  platform::json::Box<tarnhold::Repository> Repository;
  // A count, not the comments themselves; ListIssueComments fetches those.
  int64_t Comments = 0;
  std::string HTMLURL;
  std::string URL;
  std::string Ref;
  std::string DueDate;
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string ClosedAt;
  bool Locked = false;
  std::string OriginalAuthor;
  int64_t OriginalAuthorID = 0;
  // Holds Attachment records under its own key, assets, and is separate from Attachments, whose
  // elements are IssueAttachment.
  platform::json::List<Attachment> Assets;
  std::string CommentsURL;
  bool Draft = false;
  std::string EventsURL;
  std::string LabelsURL;
  std::string NodeID;
  std::string RepositoryURL;
  std::string TimelineURL;
  // A full record when read, while the option records and filters give the type as plain text. It
  // cannot be copied straight into UpdateIssueOption::Type.
  platform::json::Box<IssueType> Type;
  // Only a link; GetIssueParent fetches the parent as an Issue.
  std::string ParentIssueURL;
  // Qualified for the same reason as User above.
  platform::json::Box<tarnhold::SubIssuesSummary> SubIssuesSummary;
};

// The codec works from this table, so a member added to Issue takes no part in the JSON until it
// is listed here.
template <std::same_as<Issue> I>
constexpr auto jsonFields(const I*) {
  using platform::json::field;
  return platform::json::fields(
      "Issue", field("attachments", &I::Attachments), field("development", &I::Development),
      field("id", &I::ID), field("number", &I::Number), field("title", &I::Title),
      field("body", &I::Body), field("state", &I::State), field("user", &I::User),
      field("assignee", &I::Assignee), field("assignees", &I::Assignees),
      field("labels", &I::Labels), field("milestone", &I::Milestone),
      field("pull_request", &I::PullRequest), field("repository", &I::Repository),
      field("comments", &I::Comments), field("html_url", &I::HTMLURL), field("url", &I::URL),
      field("ref", &I::Ref), field("due_date", &I::DueDate), field("created_at", &I::CreatedAt),
      field("updated_at", &I::UpdatedAt), field("closed_at", &I::ClosedAt),
      field("locked", &I::Locked), field("original_author", &I::OriginalAuthor),
      field("original_author_id", &I::OriginalAuthorID), field("assets", &I::Assets),
      field("comments_url", &I::CommentsURL), field("draft", &I::Draft),
      field("events_url", &I::EventsURL), field("labels_url", &I::LabelsURL),
      field("node_id", &I::NodeID), field("repository_url", &I::RepositoryURL),
      field("timeline_url", &I::TimelineURL), field("type", &I::Type),
      field("parent_issue_url", &I::ParentIssueURL),
      field("sub_issues_summary", &I::SubIssuesSummary));
}

// Comments, reactions and the timeline.

struct ReactionsSummary {
  // Named in words because the JSON key +1 cannot be a C++ identifier; the field table below joins
  // the two.
  int64_t PlusOne = 0;
  int64_t MinusOne = 0;
  int64_t Confused = 0;
  int64_t Eyes = 0;
  int64_t Heart = 0;
  int64_t Hooray = 0;
  int64_t Laugh = 0;
  int64_t Rocket = 0;
  // Read as its own field, not summed from the counts above.
  int64_t TotalCount = 0;
  std::string URL;
};

// The keys +1 and -1 are written without quotes or words of any other kind around them, so they
// must stay exactly as spelled here.
template <std::same_as<ReactionsSummary> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields(
      "ReactionsSummary", field("+1", &R::PlusOne), field("-1", &R::MinusOne),
      field("confused", &R::Confused), field("eyes", &R::Eyes), field("heart", &R::Heart),
      field("hooray", &R::Hooray), field("laugh", &R::Laugh), field("rocket", &R::Rocket),
      field("total_count", &R::TotalCount), field("url", &R::URL));
}

// Returned by reading, creating and updating a comment, and listed by ListIssueComments.
struct Comment {
  platform::json::List<IssueAttachment> Attachments;
  int64_t ID = 0;
  // The field that the create and update options send. BodyHTML and BodyText have no counterpart
  // in those records.
  std::string Body;
  std::string BodyHTML;
  std::string BodyText;
  platform::json::Box<tarnhold::User> User;
  std::string HTMLURL;
  std::string URL;
  // The record has no field for the issue number, only this link. UpdateIssueComment and
  // DeleteIssueComment need the number, so a caller should keep it beside the comment.
  std::string IssueURL;
  std::string NodeID;
  std::string AuthorAssociation;
  platform::json::Box<ReactionsSummary> Reactions;
  std::string CreatedAt;
  std::string UpdatedAt;
};

// The attachments here use the same element type as those of an issue, though they are changed
// through the comment operations.
template <std::same_as<Comment> C>
constexpr auto jsonFields(const C*) {
  using platform::json::field;
  return platform::json::fields(
      "Comment", field("attachments", &C::Attachments), field("id", &C::ID),
      field("body", &C::Body), field("body_html", &C::BodyHTML), field("body_text", &C::BodyText),
      field("user", &C::User), field("html_url", &C::HTMLURL), field("url", &C::URL),
      field("issue_url", &C::IssueURL), field("node_id", &C::NodeID),
      field("author_association", &C::AuthorAssociation), field("reactions", &C::Reactions),
      field("created_at", &C::CreatedAt), field("updated_at", &C::UpdatedAt));
}

// One user's reaction, as opposed to the totals in ReactionsSummary. Its ID is the reactionID that
// DeleteIssueCommentReaction needs.
struct Reaction {
  int64_t ID = 0;
  platform::json::Box<tarnhold::User> User;
  std::string Content;
};

template <std::same_as<Reaction> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("Reaction", field("id", &R::ID), field("user", &R::User),
                                field("content", &R::Content));
}

// One timeline entry. Type is plain text, so an unfamiliar kind of entry still decodes.
struct TimelineComment {
  int64_t ID = 0;
  std::string Type;
  std::string Body;
  platform::json::Box<tarnhold::User> User;
  std::string CreatedAt;
};

// A key in the answer with no entry in this table has no member to land in.
template <std::same_as<TimelineComment> T>
constexpr auto jsonFields(const T*) {
  using platform::json::field;
  return platform::json::fields("TimelineComment", field("id", &T::ID), field("type", &T::Type),
                                field("body", &T::Body), field("user", &T::User),
                                field("created_at", &T::CreatedAt));
}

// The issue filters of the issue list and the bulk operations. Never JSON: Values gives
// the query keys, each only when its text is non-empty.
struct IssueBulkFilters {
  // The member order matters: ListIssues fills this record by position. A new filter also needs a
  // row in the table inside Values and a member in ListIssuesOptions, or the issue list will not
  // send it.
  StateType State;
  std::string Query;
  std::string Labels;
  std::string Milestones;
  std::string CreatedBy;
  std::string AssignedBy;
  std::string MentionedBy;
  std::string Type;
  std::string Since;
  std::string Before;

  // Reads the members without changing them, so one record can serve several requests.
  QueryValues Values() const;
};

// The query values of the filters; none for an absent record.
QueryValues Values(const IssueBulkFilters* filters);

// Option records of issues, comments, reactions and sub-issues.

struct CreateIssueOption {
  // Optional, so that an unset project differs from the number 0. The text fields have no such
  // distinction: empty stands for not given.
  std::optional<int64_t> ProjectID;
  std::optional<int64_t> ProjectStatusID;
  std::string Title;
  std::string Body;
  platform::json::List<std::string> Assignees;
  platform::json::List<std::string> Labels;
  std::string DueDate;
  std::string Type;
};

// No field asks for a special writing rule, so empty lists fall under the default, unlike the two
// lists of UpdateIssueOption.
template <std::same_as<CreateIssueOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields(
      "CreateIssueOption", field("project_id", &O::ProjectID),
      field("project_status_id", &O::ProjectStatusID), field("title", &O::Title),
      field("body", &O::Body), field("assignees", &O::Assignees), field("labels", &O::Labels),
      field("due_date", &O::DueDate), field("type", &O::Type));
}

// Only present fields are sent; a present list goes as an array, [] when it holds nothing,
// so that an edit can clear the assignees or labels.
struct UpdateIssueOption {
  std::optional<int64_t> ProjectID;
  std::optional<int64_t> ProjectStatusID;
  // Optional text separates "leave alone" from "make empty": Body set to "" is present and is
  // sent, while an unset Body is not.
  std::optional<std::string> Title;
  std::optional<std::string> Body;
  platform::json::List<std::string> Assignees;
  platform::json::List<std::string> Labels;
  std::optional<std::string> DueDate;
  // Only an update can set the state; CreateIssueOption has no such field.
  std::optional<StateType> State;
  std::optional<std::string> Type;
};

// IfPresent on the two lists is what lets an empty one be sent. Without it they would follow the
// default rule, as in CreateIssueOption, and clearing the labels would no longer work.
template <std::same_as<UpdateIssueOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields(
      "UpdateIssueOption", field("project_id", &O::ProjectID),
      field("project_status_id", &O::ProjectStatusID), field("title", &O::Title),
      field("body", &O::Body), field("assignees", &O::Assignees, Written::IfPresent),
      field("labels", &O::Labels, Written::IfPresent), field("due_date", &O::DueDate),
      field("state", &O::State), field("type", &O::Type));
}

// The text of a new comment. Files are added afterwards through UploadIssueCommentAttachment,
// which needs the new comment's ID.
struct CreateIssueCommentOption {
  std::string Body;
};

// The body key is written even for empty text, so the request always shows that field.
template <std::same_as<CreateIssueCommentOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("CreateIssueCommentOption",
                                field("body", &R::Body,
                                      platform::json::Written::Always));
}

// The same shape as the create option but a type of its own, with its own field table and codec,
// so the two can change separately.
struct UpdateIssueCommentOption {
  std::string Body;
};

// An empty Body is sent as "", and so reads as new text rather than as no change.
template <std::same_as<UpdateIssueCommentOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("UpdateIssueCommentOption",
                                field("body", &R::Body,
                                      platform::json::Written::Always));
}

// Content goes out as given; neither the record nor CreateIssueReaction checks it.
struct CreateIssueReactionOption {
  std::string Content;
};

template <std::same_as<CreateIssueReactionOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("CreateIssueReactionOption",
                                field("content", &R::Content,
                                      platform::json::Written::Always));
}

// The comment counterpart, again a separate type, so an option for an issue cannot be passed for a
// comment by mistake.
struct CreateIssueCommentReactionOption {
  std::string Content;
};

template <std::same_as<CreateIssueCommentReactionOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("CreateIssueCommentReactionOption",
                                field("content", &R::Content,
                                      platform::json::Written::Always));
}

// Describes the child side of the link; the parent is the issue in the request path.
struct CreateIssueSubIssueOption {
  bool ReplaceParent = false;
  // The issue number of the child, not its ID.
  int64_t SubIssueNumber = 0;
};

// Only sub_issue_number is always written. A false ReplaceParent follows the default rule.
template <std::same_as<CreateIssueSubIssueOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields("CreateIssueSubIssueOption",
                                field("replace_parent", &O::ReplaceParent),
                                field("sub_issue_number", &O::SubIssueNumber,
                                      platform::json::Written::Always));
}

// Travels in the body of a DELETE, because the path ends at /sub_issues and does not name the
// child.
struct DeleteIssueSubIssueOption {
  int64_t SubIssueNumber = 0;
};

// With Written::Always a forgotten number goes out as 0 instead of leaving the body without its
// key.
template <std::same_as<DeleteIssueSubIssueOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("DeleteIssueSubIssueOption",
                                field("sub_issue_number", &R::SubIssueNumber,
                                      platform::json::Written::Always));
}

// List filters. An absent record (null) sends no query at all, not even paging.

struct ListIssuesOptions : ListOptions {
  // These members, except Sort and Direction, are copied into an IssueBulkFilters by ListIssues.
  // Empty text leaves the key out of the query.
  StateType State;
  std::string Query;
  std::string Labels;
  std::string Milestones;
  std::string CreatedBy;
  std::string AssignedBy;
  std::string MentionedBy;
  std::string Type;
  // Sort and Direction are sent independently: either can be set without the other.
  std::string Sort;
  SortOrder Direction;
  std::string Since;
  std::string Before;
};

// Derives from ListOptions so that listQuery can take it and produce the paging keys; since and
// before are added on top.
struct ListIssueTimelineOptions : ListOptions {
  std::string Since;
  std::string Before;
};

// The comment list has no paging.
struct ListIssueCommentsOptions {
  // Sent as given, without a check of the format or of Since against Before.
  std::string Since;
  std::string Before;
};

// Operations. Paging defaults of ListIssuesOptions and ListIssueTimelineOptions are
// written back into the caller's record.

platform::Result<Reply<platform::json::List<Issue>>> ListIssues(
    const Client& c, const std::string& owner, const std::string& repo, ListIssuesOptions* opts,
    const platform::json::KeepEntries<Issue>& keep = {});
// The default for `keep` on the list operations is given only in these declarations, as C++ does
// not allow it to be repeated at the definitions.
platform::Result<Reply<Issue>> GetIssue(const Client& c, const std::string& owner,
                                        const std::string& repo, int64_t number);
// The answer holds the new issue, and its Number is what later calls need.
platform::Result<Reply<Issue>> CreateIssue(const Client& c, const std::string& owner,
                                           const std::string& repo, const CreateIssueOption& opt);
// An option record with nothing set is still sent as a request; it is not short-cut here.
platform::Result<Reply<Issue>> UpdateIssue(const Client& c, const std::string& owner,
                                           const std::string& repo, int64_t number,
                                           const UpdateIssueOption& opt);
platform::Result<Reply<Issue>> GetIssueParent(const Client& c, const std::string& owner,
                                              const std::string& repo, int64_t number);
// Reactions on the issue itself. Those on a comment have their own operation and option type.
platform::Result<Reply<Reaction>> CreateIssueReaction(const Client& c, const std::string& owner,
                                                      const std::string& repo, int64_t number,
                                                      const CreateIssueReactionOption& opt);

// `number` is the parent, and the list holds its children as full Issue records.
platform::Result<Reply<platform::json::List<Issue>>> ListIssueSubIssues(
    const Client& c, const std::string& owner, const std::string& repo, int64_t number,
    const platform::json::KeepEntries<Issue>& keep = {});
// `number` is the parent.
platform::Result<Reply<Issue>> CreateIssueSubIssue(const Client& c, const std::string& owner,
                                                   const std::string& repo, int64_t number,
                                                   const CreateIssueSubIssueOption& opt);
// `number` is the parent here too; the child is named in `opt`.
platform::Result<Response> DeleteIssueSubIssue(const Client& c, const std::string& owner,
                                               const std::string& repo, int64_t number,
                                               const DeleteIssueSubIssueOption& opt);

platform::Result<Reply<Comment>> GetIssueComment(const Client& c, const std::string& owner,
                                                 const std::string& repo, int64_t commentID);
// `opts` may be null, and is only read.
platform::Result<Reply<platform::json::List<Comment>>> ListIssueComments(
    const Client& c, const std::string& owner, const std::string& repo, int64_t number, ListIssueCommentsOptions* opts,
    const platform::json::KeepEntries<Comment>& keep = {});
platform::Result<Reply<Comment>> CreateIssueComment(const Client& c, const std::string& owner,
                                                    const std::string& repo, int64_t number,
                                                    const CreateIssueCommentOption& opt);
// `number` comes before `commentID`. Both are int64_t, so the compiler cannot catch a swap.
platform::Result<Reply<Comment>> UpdateIssueComment(const Client& c, const std::string& owner,
                                                    const std::string& repo, int64_t number,
                                                    int64_t commentID,
                                                    const UpdateIssueCommentOption& opt);
// Success gives the bare Response, with no decoded comment.
platform::Result<Response> DeleteIssueComment(const Client& c, const std::string& owner,
                                              const std::string& repo, int64_t number,
                                              int64_t commentID);
platform::Result<Reply<Reaction>> CreateIssueCommentReaction(
    const Client& c, const std::string& owner, const std::string& repo, int64_t number,
    int64_t commentID, const CreateIssueCommentReactionOption& opt);
// `reactionID` is the ID of a Reaction, as CreateIssueCommentReaction returns it.
platform::Result<Response> DeleteIssueCommentReaction(const Client& c, const std::string& owner,
                                                      const std::string& repo, int64_t number,
                                                      int64_t commentID, int64_t reactionID);

platform::Result<Reply<platform::json::List<Label>>> ListIssueLabels(
    const Client& c, const std::string& owner, const std::string& repo, int64_t number,
    const platform::json::KeepEntries<Label>& keep = {});
// `opts` may be null; when given, it must be a record the call may write to.
platform::Result<Reply<platform::json::List<TimelineComment>>> ListIssueTimeline(
    const Client& c, const std::string& owner, const std::string& repo, int64_t number, ListIssueTimelineOptions* opts,
    const platform::json::KeepEntries<TimelineComment>& keep = {});

// Attachments. Uploads send the file under the form field "attachment" whatever its
// FieldName; the answers list the attachments of the issue or comment afterwards.
platform::Result<Reply<platform::json::List<IssueAttachment>>> UploadIssueAttachment(
    const Client& c, const std::string& owner, const std::string& repo, int64_t number,
    const MultipartFile& file);
// `commentID` must be positive, as must the `number` of the issue variant; otherwise the call
// fails without sending anything.
platform::Result<Reply<platform::json::List<IssueAttachment>>> UploadIssueCommentAttachment(
    const Client& c, const std::string& owner, const std::string& repo, int64_t commentID,
    const MultipartFile& file);
platform::Result<Reply<platform::json::List<IssueAttachment>>> DeleteIssueAttachment(
    const Client& c, const std::string& owner, const std::string& repo, int64_t number,
    int64_t attachmentID);
// Takes the comment's ID, not the issue's number, followed by the numeric ID of the attachment and
// not its UUID.
platform::Result<Reply<platform::json::List<IssueAttachment>>> DeleteIssueCommentAttachment(
    const Client& c, const std::string& owner, const std::string& repo, int64_t commentID,
    int64_t attachmentID);
// Streams the attachment into `writer`. Redirects keep the credentials only while they
// stay on the base URL's scheme and host; the eleventh request of a chain is refused.
platform::Result<Response> DownloadIssueAttachment(const Client& c, const std::string& uuid,
                                                   std::ostream* writer);
// The download's redirect check: refuses the eleventh request, runs the caller's own check,
// and drops Authorization, Proxy-Authorization and Cookie off the base URL's scheme and host.
platform::http::RedirectPolicy downloadRedirectPolicy(const platform::http::URL& base,
                                                      platform::http::RedirectPolicy callerCheck);

// Development links.
platform::Result<Reply<IssueDevelopment>> GetIssueDevelopment(const Client& c,
                                                              const std::string& owner,
                                                              const std::string& repo,
                                                              int64_t number);
// `number` must be positive. The answer's Errors should be read too, since it reports on single
// branches and pull requests.
platform::Result<Reply<IssueDevelopment>> LinkIssueDevelopment(const Client& c,
                                                               const std::string& owner,
                                                               const std::string& repo,
                                                               int64_t number,
                                                               const IssueDevelopmentOption& opt);
// Takes the same record as linking, so the option used to link can be reused to undo it.
platform::Result<Reply<IssueDevelopment>> UnlinkIssueDevelopment(const Client& c,
                                                                 const std::string& owner,
                                                                 const std::string& repo,
                                                                 int64_t number,
                                                                 const IssueDevelopmentOption& opt);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/issues.cpp.
#define TARNHOLD_ISSUES_RECORDS(X) \
  X(tarnhold::PullRequestMeta) \
  X(tarnhold::SubIssuesSummary) \
  X(tarnhold::IssueAttachment) \
  X(tarnhold::DevelopmentError) \
  X(tarnhold::DevelopmentBranchError) \
  X(tarnhold::DevelopmentPullError) \
  X(tarnhold::DevelopmentErrors) \
  X(tarnhold::DevelopmentBranch) \
  X(tarnhold::IssueDevelopment) \
  X(tarnhold::IssueDevelopmentBranch) \
  X(tarnhold::IssueDevelopmentPull) \
  X(tarnhold::IssueDevelopmentOption) \
  X(tarnhold::Issue) \
  X(tarnhold::ReactionsSummary) \
  X(tarnhold::Comment) \
  X(tarnhold::Reaction) \
  X(tarnhold::TimelineComment) \
  X(tarnhold::CreateIssueOption) \
  X(tarnhold::UpdateIssueOption) \
  X(tarnhold::CreateIssueCommentOption) \
  X(tarnhold::UpdateIssueCommentOption) \
  X(tarnhold::CreateIssueReactionOption) \
  X(tarnhold::CreateIssueCommentReactionOption) \
  X(tarnhold::CreateIssueSubIssueOption) \
  X(tarnhold::DeleteIssueSubIssueOption)
// The extern declarations let files that include this header use the codecs without compiling them
// again. A new record must be added to the list above. IssueBulkFilters and the list options are
// absent because they become query values, not JSON.
TARNHOLD_ISSUES_RECORDS(TARN_JSON_EXTERN_CODEC)
