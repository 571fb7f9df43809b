/*
 * Sends the pull request, review, comment and branch requests. Paths grow from repoPath, mostly by
 * way of pullPath, so a refused owner or repo ends the operation before a request goes out.
 * Listings add a query built from an option record, creates and updates send theirs as the JSON
 * body, and operations without a record to return use the client's do_.
 */
#include "tarnhold/pulls.hpp"

#include "tarnhold/call.hpp"
#include "tarnhold/request.hpp"

namespace tarnhold {

using platform::Result;
using platform::json::List;

// Not const, because listQuery writes paging defaults into this record; the state key is added on
// top of the paging keys.
QueryValues ListPullRequestsOptions::query() {
  QueryValues q = listQuery(this);
  if (!State.empty()) q.set("state", State);
  return q;
}

QueryValues ListPullReviewsOptions::query() const {
  QueryValues q;
  // Reads the record without changing it, so a 0 or negative page or limit is left out and not
  // replaced by a default.
  if (Page > 0) q.set("page", std::to_string(Page));
  if (Limit > 0) q.set("limit", std::to_string(Limit));
  return q;
}

// Outside the unnamed namespace because the header declares it. Unlike owner and repo, number is
// not checked: 0 gives "/repos/acme/tools/pulls/0".
Result<std::string> pullPath(const std::string& owner, const std::string& repo, int64_t number) {
  return TRY(repoPath(owner, repo)) + "/pulls/" + std::to_string(number);
}

namespace {

// Starts with a slash, so it can be appended to pullPath as it is: review 9 gives "/reviews/9".
std::string reviewSegment(int64_t reviewID) { return "/reviews/" + std::to_string(reviewID); }

}  // namespace

Result<Reply<List<PullRequest>>> ListPullRequests(const Client& c, const std::string& owner, const std::string& repo,
                                                  ListPullRequestsOptions* opts,
                                                  const platform::json::KeepEntries<PullRequest>& keep) {
  // As its own statement, this returns a path error before opts->query() writes into the caller's
  // record.
  std::string path = TRY(repoPath(owner, repo)) + "/pulls";
  return call<List<PullRequest>>(c, "GET", path, opts == nullptr ? QueryValues{} : opts->query(), keep);
}

Result<Reply<PullRequest>> GetPullRequest(const Client& c, const std::string& owner, const std::string& repo,
                                          int64_t number) {
  return call<PullRequest>(c, "GET", TRY(pullPath(owner, repo, number)));
}

Result<Reply<PullRequest>> CreatePullRequest(const Client& c, const std::string& owner, const std::string& repo,
                                             const CreatePullRequestOption& opt) {
  return call<PullRequest>(c, "POST", TRY(repoPath(owner, repo)) + "/pulls", {}, opt);
}

Result<Reply<PullRequest>> UpdatePullRequest(const Client& c, const std::string& owner, const std::string& repo,
                                             int64_t number, const UpdatePullRequestOption& opt) {
  return call<PullRequest>(c, "PATCH", TRY(pullPath(owner, repo, number)), {}, opt);
}

Result<Reply<PullReviewComment>> CreatePullReviewComment(const Client& c, const std::string& owner,
                                                         const std::string& repo, int64_t number,
                                                         const CreatePullReviewCommentOption& opt) {
  return call<PullReviewComment>(c, "POST", TRY(pullPath(owner, repo, number)) + "/comments", {}, opt);
}

Result<Reply<List<PullReview>>> ListPullReviews(const Client& c, const std::string& owner, const std::string& repo,
                                                int64_t number, ListPullReviewsOptions* opts,
                                                const platform::json::KeepEntries<PullReview>& keep) {
  std::string path = TRY(pullPath(owner, repo, number)) + "/reviews";
  return call<List<PullReview>>(c, "GET", path, opts == nullptr ? QueryValues{} : opts->query(), keep);
}

Result<Reply<PullReview>> CreatePullReview(const Client& c, const std::string& owner, const std::string& repo,
                                           int64_t number, const CreatePullReviewOption& opt) {
  return call<PullReview>(c, "POST", TRY(pullPath(owner, repo, number)) + "/reviews", {}, opt);
}

Result<Response> DeletePullReview(const Client& c, const std::string& owner, const std::string& repo,
                                  int64_t number, int64_t reviewID) {
  // Review 9 of pull request 4 gives "/repos/acme/tools/pulls/4/reviews/9"; the first number names
  // the pull request, the last the review.
  return c.do_("DELETE", TRY(pullPath(owner, repo, number)) + reviewSegment(reviewID));
}

Result<Reply<PullReview>> SubmitPullReview(const Client& c, const std::string& owner, const std::string& repo,
                                           int64_t number, int64_t reviewID, const SubmitPullReviewOption& opt) {
  // Posts to the existing review's "/events", whereas CreatePullReview posts to "/reviews" without
  // an id.
  std::string path = TRY(pullPath(owner, repo, number)) + reviewSegment(reviewID) + "/events";
  return call<PullReview>(c, "POST", path, {}, opt);
}

Result<Reply<List<Commit>>> ListPullRequestCommits(const Client& c, const std::string& owner, const std::string& repo,
                                                   int64_t number, ListOptions* opts,
                                                   const platform::json::KeepEntries<Commit>& keep) {
  // listQuery takes opts as it is, null included, so no null test stands here, unlike in the
  // listings that call a member query().
  return call<List<Commit>>(c, "GET", TRY(pullPath(owner, repo, number)) + "/commits", listQuery(opts), keep);
}

Result<Reply<List<ChangedFile>>> ListPullRequestFiles(const Client& c, const std::string& owner,
                                                      const std::string& repo, int64_t number, ListOptions* opts,
                                                      const platform::json::KeepEntries<ChangedFile>& keep) {
  return call<List<ChangedFile>>(c, "GET", TRY(pullPath(owner, repo, number)) + "/files", listQuery(opts), keep);
}

Result<Reply<bool>> IsPullRequestMerged(const Client& c, const std::string& owner, const std::string& repo,
                                        int64_t number) {
  // The path alone asks the question; yesNo below turns the outcome of the GET into a bool, with
  // 404 as the listed "no" status.
  std::string path = TRY(pullPath(owner, repo, number)) + "/merge";
  // The service answers 404 for a pull request that is not merged.
  return yesNo(c.do_("GET", path), {404});
}

Result<Response> UpdatePullRequestBranch(const Client& c, const std::string& owner, const std::string& repo,
                                         int64_t number) {
  return c.do_("PUT", TRY(pullPath(owner, repo, number)) + "/update-branch");
}

}  // namespace tarnhold

// Expands the codecs for the records listed in the header; records from other headers, such as
// Commit, are not in that list.
TARNHOLD_PULLS_RECORDS(TARN_JSON_CODEC)
