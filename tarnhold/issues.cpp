/*
 * Turns calls about issues, their comments, labels, timelines, attachments and development links
 * into HTTP requests on a Client. An operation builds its path first, through repoPath, issuePath
 * or issueAttachmentPath, so a bad owner or repo leaves through TRY before a request goes out.
 * Query values or a body are then handed to call, which gives a typed Reply, or to do_, which
 * gives a bare Response. Nothing is kept here between calls. The attachment download stands apart:
 * its path names no repository, and it runs on a derived client whose redirect check drops
 * credentials away from the base origin.
 */
#include "tarnhold/issues.hpp"

#include "platform/http/ascii.hpp"
#include "platform/http/url.hpp"
#include "tarnhold/call.hpp"
#include "tarnhold/request.hpp"

namespace tarnhold {

using platform::Result;
using platform::fail;
using platform::json::List;
namespace http = platform::http;

// Empty text means "no filter", so State "open" and Labels "bug" with the rest empty give exactly
// two keys.
QueryValues IssueBulkFilters::Values() const {
  QueryValues q;
  // The table points at the members instead of copying them. That compiles only while State's type
  // is std::string or derives from it.
  const std::pair<const char*, const std::string*> pairs[] = {
      {"state", &State},         {"q", &Query},
      {"labels", &Labels},       {"milestones", &Milestones},
      {"created_by", &CreatedBy}, {"assigned_by", &AssignedBy},
      {"mentioned_by", &MentionedBy}, {"type", &Type},
      {"since", &Since},         {"before", &Before},
  };
  for (const auto& [key, value] : pairs) {
    if (!value->empty()) q.set(key, *value);
  }
  return q;
}

// Lets a caller pass an optional filter record straight on. ListIssues does not come through here,
// since it has its own null test around more than the filters.
QueryValues Values(const IssueBulkFilters* filters) {
  return filters == nullptr ? QueryValues{} : filters->Values();
}

namespace {

// Number 7 gives the repository path followed by /issues/7. The number is written as given;
// issueDevelopment tests it before calling.
Result<std::string> issuePath(const std::string& owner, const std::string& repo, int64_t number) {
  return TRY(repoPath(owner, repo)) + "/issues/" + std::to_string(number);
}

// Shared by the comment list and the timeline. The issue list gets the same two keys from
// IssueBulkFilters::Values instead.
void addSinceBefore(QueryValues& q, const std::string& since, const std::string& before) {
  if (!since.empty()) q.set("since", since);
  if (!before.empty()) q.set("before", before);
}

// On a shared key the whole value list of `from` replaces the one in `into`, rather than being
// added to it; keys found only in `into` stay.
void merge(QueryValues& into, const QueryValues& from) {
  for (const auto& [key, values] : from) into[key] = values;
}

// Builds the collection path that uploads post to and deletes extend. `comment` decides what `id`
// means: 5 gives /issues/comments/5/attachments when true and /issues/5/attachments when false.
Result<std::string> issueAttachmentPath(const std::string& owner, const std::string& repo, int64_t id,
                                        bool comment) {
  // Tested before the path is built, so a zero or negative id is reported even when owner or repo
  // is bad too. One message serves both meanings of `id`.
  if (id <= 0) return fail("tarnhold: issue number or comment ID must be positive");
  std::string base = TRY(repoPath(owner, repo));
  return base + (comment ? "/issues/comments/" : "/issues/") + std::to_string(id) + "/attachments";
}

// `path` is a finished result of issueAttachmentPath, so this helper need not know whether an
// issue or a comment is meant.
Result<Reply<List<IssueAttachment>>> uploadIssueAttachment(const Client& c, const std::string& path,
                                                          const MultipartFile& file) {
  MultipartRequest body;
  body.Files.push_back(file);
  // The name is set on the copy inside the request, so the caller's file record keeps its own
  // FieldName.
  body.Files.back().FieldName = "attachment";
  return call<List<IssueAttachment>>(c, "POST", path, {}, std::move(body));
}

// Attachment 9 under .../issues/5/attachments becomes .../issues/5/attachments/9. The answer is
// decoded as a list, unlike the other deletes here, which return a bare Response.
Result<Reply<List<IssueAttachment>>> deleteIssueAttachment(const Client& c, const std::string& path,
                                                          int64_t attachmentID) {
  // The callers build `path` first, so a bad issue or comment id is reported ahead of a bad
  // attachment id.
  if (attachmentID <= 0) return fail("tarnhold: attachment ID must be positive");
  return call<List<IssueAttachment>>(c, "DELETE", path + "/" + std::to_string(attachmentID));
}

// One body for reading, linking and unlinking: the three public operations differ only in the
// method and in whether they pass a record.
Result<Reply<IssueDevelopment>> issueDevelopment(const Client& c, std::string_view method,
                                                 const std::string& owner, const std::string& repo,
                                                 int64_t number, const IssueDevelopmentOption* opt) {
  if (number <= 0) return fail("tarnhold: issue number must be positive");
  std::string path = TRY(issuePath(owner, repo, number)) + "/development";
  // A null `opt`, as GetIssueDevelopment passes, gives an empty Body rather than an empty record.
  return call<IssueDevelopment>(c, method, path, {}, opt == nullptr ? Body() : Body(*opt));
}

}  // namespace

// The query is built in layers: filters, then paging, then sort and direction. With null `opts` it
// stays empty.
Result<Reply<List<Issue>>> ListIssues(const Client& c, const std::string& owner, const std::string& repo,
                                      ListIssuesOptions* opts, const platform::json::KeepEntries<Issue>& keep) {
  std::string path = TRY(repoPath(owner, repo)) + "/issues";
  QueryValues q;
  if (opts != nullptr) {
    // Filled by position, so the order must follow the members of IssueBulkFilters. Nearly all are
    // plain strings, and two swapped ones would still compile and filter on the wrong key.
    IssueBulkFilters filters{opts->State,     opts->Query,      opts->Labels,
                             opts->Milestones, opts->CreatedBy, opts->AssignedBy,
                             opts->MentionedBy, opts->Type,     opts->Since,
                             opts->Before};
    // This assignment replaces all of `q`, so it has to come before the merge and the set calls.
    q = filters.Values();
    merge(q, listQuery(opts));
    // Sort and Direction are not part of IssueBulkFilters, so Values cannot supply them.
    if (!opts->Sort.empty()) q.set("sort", opts->Sort);
    if (!opts->Direction.empty()) q.set("direction", opts->Direction);
  }
  return call<List<Issue>>(c, "GET", path, q, keep);
}

Result<Reply<Issue>> GetIssue(const Client& c, const std::string& owner, const std::string& repo,
                              int64_t number) {
  return call<Issue>(c, "GET", TRY(issuePath(owner, repo, number)));
}

// Posts to the collection path, as there is no issue number yet for issuePath.
Result<Reply<Issue>> CreateIssue(const Client& c, const std::string& owner, const std::string& repo,
                                 const CreateIssueOption& opt) {
  return call<Issue>(c, "POST", TRY(repoPath(owner, repo)) + "/issues", {}, opt);
}

Result<Reply<Issue>> UpdateIssue(const Client& c, const std::string& owner, const std::string& repo,
                                 int64_t number, const UpdateIssueOption& opt) {
  return call<Issue>(c, "PATCH", TRY(issuePath(owner, repo, number)), {}, opt);
}

// `number` is the child; the decoded Issue is its parent.
Result<Reply<Issue>> GetIssueParent(const Client& c, const std::string& owner, const std::string& repo,
                                    int64_t number) {
  return call<Issue>(c, "GET", TRY(issuePath(owner, repo, number)) + "/parent");
}

Result<Reply<Reaction>> CreateIssueReaction(const Client& c, const std::string& owner,
                                            const std::string& repo, int64_t number,
                                            const CreateIssueReactionOption& opt) {
  return call<Reaction>(c, "POST", TRY(issuePath(owner, repo, number)) + "/reactions", {}, opt);
}

// Takes no filter or paging record, so the query is always empty.
Result<Reply<List<Issue>>> ListIssueSubIssues(const Client& c, const std::string& owner, const std::string& repo,
                                              int64_t number, const platform::json::KeepEntries<Issue>& keep) {
  return call<List<Issue>>(c, "GET", TRY(issuePath(owner, repo, number)) + "/sub_issues", {}, keep);
}

Result<Reply<Issue>> CreateIssueSubIssue(const Client& c, const std::string& owner,
                                         const std::string& repo, int64_t number,
                                         const CreateIssueSubIssueOption& opt) {
  return call<Issue>(c, "POST", TRY(issuePath(owner, repo, number)) + "/sub_issues", {}, opt);
}

// Goes to do_ directly because there is no record to decode. The three empty arguments hold the
// places ahead of `opt`; the first is the Target that the download fills.
Result<Response> DeleteIssueSubIssue(const Client& c, const std::string& owner, const std::string& repo,
                                     int64_t number, const DeleteIssueSubIssueOption& opt) {
  return c.do_("DELETE", TRY(issuePath(owner, repo, number)) + "/sub_issues", {}, {}, {}, opt);
}

// A read finds the comment by its ID alone under /issues/comments/, while update and delete go
// through the issue's number.
Result<Reply<Comment>> GetIssueComment(const Client& c, const std::string& owner,
                                       const std::string& repo, int64_t commentID) {
  return call<Comment>(c, "GET",
                       TRY(repoPath(owner, repo)) + "/issues/comments/" + std::to_string(commentID));
}

Result<Reply<List<Comment>>> ListIssueComments(const Client& c, const std::string& owner, const std::string& repo,
                                               int64_t number, ListIssueCommentsOptions* opts,
                                               const platform::json::KeepEntries<Comment>& keep) {
  std::string path = TRY(issuePath(owner, repo, number)) + "/comments";
  QueryValues q;
  // listQuery is not used here because ListIssueCommentsOptions does not derive from ListOptions.
  if (opts != nullptr) addSinceBefore(q, opts->Since, opts->Before);
  return call<List<Comment>>(c, "GET", path, q, keep);
}

Result<Reply<Comment>> CreateIssueComment(const Client& c, const std::string& owner,
                                          const std::string& repo, int64_t number,
                                          const CreateIssueCommentOption& opt) {
  return call<Comment>(c, "POST", TRY(issuePath(owner, repo, number)) + "/comments", {}, opt);
}

// Both ids go into the path: issue 7 and comment 42 give /issues/7/comments/42.
Result<Reply<Comment>> UpdateIssueComment(const Client& c, const std::string& owner,
                                          const std::string& repo, int64_t number, int64_t commentID,
                                          const UpdateIssueCommentOption& opt) {
  std::string path = TRY(issuePath(owner, repo, number)) + "/comments/" + std::to_string(commentID);
  return call<Comment>(c, "PATCH", path, {}, opt);
}

Result<Response> DeleteIssueComment(const Client& c, const std::string& owner, const std::string& repo,
                                    int64_t number, int64_t commentID) {
  return c.do_("DELETE",
               TRY(issuePath(owner, repo, number)) + "/comments/" + std::to_string(commentID));
}

// Extends the path that UpdateIssueComment uses, so it needs the issue number as well as the
// comment ID.
Result<Reply<Reaction>> CreateIssueCommentReaction(const Client& c, const std::string& owner,
                                                   const std::string& repo, int64_t number,
                                                   int64_t commentID,
                                                   const CreateIssueCommentReactionOption& opt) {
  std::string path = TRY(issuePath(owner, repo, number)) + "/comments/" + std::to_string(commentID) +
                     "/reactions";
  return call<Reaction>(c, "POST", path, {}, opt);
}

// Three ids in a row share one integer type, so a swapped pair compiles and addresses something
// else.
Result<Response> DeleteIssueCommentReaction(const Client& c, const std::string& owner,
                                            const std::string& repo, int64_t number,
                                            int64_t commentID, int64_t reactionID) {
  std::string path = TRY(issuePath(owner, repo, number)) + "/comments/" + std::to_string(commentID) +
                     "/reactions/" + std::to_string(reactionID);
  return c.do_("DELETE", path);
}

Result<Reply<List<Label>>> ListIssueLabels(const Client& c, const std::string& owner, const std::string& repo,
                                           int64_t number, const platform::json::KeepEntries<Label>& keep) {
  return call<List<Label>>(c, "GET", TRY(issuePath(owner, repo, number)) + "/labels", {}, keep);
}

Result<Reply<List<TimelineComment>>> ListIssueTimeline(const Client& c, const std::string& owner,
                                                       const std::string& repo, int64_t number,
                                                       ListIssueTimelineOptions* opts,
                                                       const platform::json::KeepEntries<TimelineComment>& keep) {
  std::string path = TRY(issuePath(owner, repo, number)) + "/timeline";
  QueryValues q;
  if (opts != nullptr) {
    // Assigns to `q`, so it must run before addSinceBefore; the other way round, since and before
    // would be lost.
    q = listQuery(opts);
    addSinceBefore(q, opts->Since, opts->Before);
  }
  return call<List<TimelineComment>>(c, "GET", path, q, keep);
}

Result<Reply<List<IssueAttachment>>> UploadIssueAttachment(const Client& c, const std::string& owner,
                                                          const std::string& repo, int64_t number,
                                                          const MultipartFile& file) {
  // The bare false and true in these four wrappers choose the issue path or the comment path in
  // issueAttachmentPath.
  return uploadIssueAttachment(c, TRY(issueAttachmentPath(owner, repo, number, false)), file);
}

// Needs no issue number, because the comment ID alone names the collection.
Result<Reply<List<IssueAttachment>>> UploadIssueCommentAttachment(const Client& c,
                                                                 const std::string& owner,
                                                                 const std::string& repo,
                                                                 int64_t commentID,
                                                                 const MultipartFile& file) {
  return uploadIssueAttachment(c, TRY(issueAttachmentPath(owner, repo, commentID, true)), file);
}

Result<Reply<List<IssueAttachment>>> DeleteIssueAttachment(const Client& c, const std::string& owner,
                                                          const std::string& repo, int64_t number,
                                                          int64_t attachmentID) {
  return deleteIssueAttachment(c, TRY(issueAttachmentPath(owner, repo, number, false)), attachmentID);
}

Result<Reply<List<IssueAttachment>>> DeleteIssueCommentAttachment(const Client& c,
                                                                 const std::string& owner,
                                                                 const std::string& repo,
                                                                 int64_t commentID,
                                                                 int64_t attachmentID) {
  return deleteIssueAttachment(c, TRY(issueAttachmentPath(owner, repo, commentID, true)),
                               attachmentID);
}

// The returned closure owns a copy of `base` and the moved check, so it stays valid after both
// arguments are gone.
http::RedirectPolicy downloadRedirectPolicy(const http::URL& base, http::RedirectPolicy callerCheck) {
  return [base, callerCheck = std::move(callerCheck)](http::Request& next,
                                                     const std::vector<http::Request>& via) -> Result<> {
    // `via` holds the requests already made: with 9 the tenth still goes out, with 10 the next is
    // refused. Standing first, it spares the caller's check a request that is refused anyway.
    if (via.size() >= 10) return fail("tarnhold: stopped after 10 redirects");
    // Runs ahead of the origin test because it receives `next` by reference: a URL it changes is
    // the one compared below, and credentials it adds are still dropped on a foreign origin.
    if (callerCheck) TRY(callerCheck(next, via));
    auto to = http::parseURL(next.url);
    // Credentials stay with the service's own origin; when in doubt, they are dropped.
    bool sameOrigin = to && to->scheme == base.scheme &&
                      http::ascii::equalFold(to->host, base.host);
    // A URL that fails to parse counts as foreign. So does a change of scheme on the same host, as
    // from https to http; a host differing only in letter case does not.
    if (!sameOrigin) {
      next.headers.remove("Authorization");
      next.headers.remove("Proxy-Authorization");
      next.headers.remove("Cookie");
    }
    return {};
  };
}

// Both argument tests come before the client is derived, so a failure there leaves `writer`
// untouched.
Result<Response> DownloadIssueAttachment(const Client& c, const std::string& uuid, std::ostream* writer) {
  if (writer == nullptr) return fail("tarnhold: writer must not be nil");
  // The base URL is refused only when scheme and host are both empty.
  if (!c.httpClient() || (c.baseURL().scheme.empty() && c.baseURL().host.empty())) {
    return fail("tarnhold: nil client");
  }
  // escapePathSegments rewrites its argument in place, so it works on a copy of the const `uuid`.
  std::string segment = uuid;
  TRY(escapePathSegments(&segment));
  const auto& httpClient = c.httpClient();
  // The redirect check goes on a derived client, leaving `c` as it was for other calls. The policy
  // already set on its HTTP client is passed in as callerCheck and so still runs.
  Client download = c.withHTTPClient(httpClient->withRedirectPolicy(
      downloadRedirectPolicy(c.baseURL(), httpClient->redirectPolicy())));
  return download.do_("GET", "/attachments/" + segment, Target(writer));
}

Result<Reply<IssueDevelopment>> GetIssueDevelopment(const Client& c, const std::string& owner,
                                                    const std::string& repo, int64_t number) {
  return issueDevelopment(c, "GET", owner, repo, number, nullptr);
}

Result<Reply<IssueDevelopment>> LinkIssueDevelopment(const Client& c, const std::string& owner,
                                                     const std::string& repo, int64_t number,
                                                     const IssueDevelopmentOption& opt) {
  return issueDevelopment(c, "POST", owner, repo, number, &opt);
}

// The DELETE carries a body, since the path names only the issue and `opt` says which links are
// meant.
Result<Reply<IssueDevelopment>> UnlinkIssueDevelopment(const Client& c, const std::string& owner,
                                                       const std::string& repo, int64_t number,
                                                       const IssueDevelopmentOption& opt) {
  return issueDevelopment(c, "DELETE", owner, repo, number, &opt);
}

}  // namespace tarnhold

// Stands outside the namespace because the list spells its types with the tarnhold:: prefix. It
// defines the codecs that the header declares extern.
TARNHOLD_ISSUES_RECORDS(TARN_JSON_CODEC)
