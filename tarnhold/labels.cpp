/*
 * Turns label operations on one repository into HTTP calls. Listing and creating use the
 * repository path plus "/labels"; reading and updating go through labelPath, which adds the
 * escaped name. The path is built inside TRY before the call runs, so an owner, repo or name that
 * cannot form a path ends the operation with that error and sends nothing.
 */
#include "tarnhold/labels.hpp"

#include "tarnhold/call.hpp"
#include "tarnhold/request.hpp"

namespace tarnhold {

using platform::Result;
using platform::json::List;

// Page 2 with Limit 0 and an empty Sort gives just "page=2"; zero and negative numbers are left
// out.
QueryValues ListRepositoryLabelsOptions::query() const {
  QueryValues q;
  if (Page > 0) q.set("page", std::to_string(Page));
  if (Limit > 0) q.set("limit", std::to_string(Limit));
  if (!Sort.empty()) q.set("sort", Sort);
  return q;
}

namespace {

// Takes name by value because escaping rewrites it in place, and the caller's string must stay as
// it was.
Result<std::string> labelPath(const std::string& owner, const std::string& repo, std::string name) {
  std::string base = TRY(repoPath(owner, repo));
  TRY(escapePathSegments(&name));
  return base + "/labels/" + name;
}

}  // namespace

Result<Reply<List<Label>>> ListRepositoryLabels(const Client& c, const std::string& owner, const std::string& repo,
                                                const ListRepositoryLabelsOptions* opts,
                                                const platform::json::KeepEntries<Label>& keep) {
  std::string path = TRY(repoPath(owner, repo)) + "/labels";
  // Null options and default-constructed ones lead to the same request, one with an empty query.
  return call<List<Label>>(c, "GET", path, opts == nullptr ? QueryValues{} : opts->query(), keep);
}

Result<Reply<Label>> CreateRepositoryLabel(const Client& c, const std::string& owner,
                                           const std::string& repo,
                                           const CreateRepositoryLabelOption& opt) {
  return call<Label>(c, "POST", TRY(repoPath(owner, repo)) + "/labels", {}, opt);
}

Result<Reply<Label>> GetRepositoryLabel(const Client& c, const std::string& owner,
                                        const std::string& repo, const std::string& name) {
  return call<Label>(c, "GET", TRY(labelPath(owner, repo, name)));
}

Result<Reply<Label>> UpdateRepositoryLabel(const Client& c, const std::string& owner,
                                           const std::string& repo, const std::string& name,
                                           const UpdateRepositoryLabelOption& opt) {
  return call<Label>(c, "PATCH", TRY(labelPath(owner, repo, name)), {}, opt);
}

}  // namespace tarnhold

TARNHOLD_LABELS_RECORDS(TARN_JSON_CODEC)
