/*
 * Sends one request that acts on many issues of a repository: delete, update, or read the values
 * they carry. Filters go into the query and selected IDs or the update object into the body, so
 * both ways of choosing issues can be combined in a call. The path is built first, and an empty
 * owner or repo ends the call there.
 */
#include "tarnhold/issue_bulk.hpp"

#include "tarnhold/call.hpp"
#include "tarnhold/request.hpp"

namespace tarnhold {

using platform::Result;
using platform::fail;

namespace {

// Turns an empty vector into a default list, which counts as not given and leaves its key out; a
// list built from an empty vector would count as given. IDs {1} with no exclusions thus become
// {"data":[1]} in a delete.
platform::json::List<int64_t> listOf(const std::vector<int64_t>& ids) {
  return ids.empty() ? platform::json::List<int64_t>() : platform::json::List<int64_t>(ids);
}

}  // namespace

Result<Reply<IssueBulkResult>> BulkDeleteIssues(const Client& c, const std::string& owner,
                                                const std::string& repo, const IssueBulkFilters* filters,
                                                const std::vector<int64_t>& issueIDs,
                                                const std::vector<int64_t>& excludeIssueIDs) {
  std::string path = TRY(repoPath(owner, repo)) + "/issues/bulk/delete";
  BulkDeleteIssuesOption body{listOf(issueIDs), listOf(excludeIssueIDs)};
  return call<IssueBulkResult>(c, "DELETE", path, Values(filters), body);
}

Result<Reply<IssueBulkResult>> BulkUpdateIssues(const Client& c, const std::string& owner,
                                                const std::string& repo,
                                                const BulkUpdateIssuesOption* update,
                                                const IssueBulkFilters* filters) {
  std::string path = TRY(repoPath(owner, repo)) + "/issues/bulk/update";
  // Checked after the path, so an empty owner is reported ahead of a null update. An empty map is
  // not null and passes.
  if (update == nullptr) return fail("tarnhold: bulk issue update requires a JSON object");
  return call<IssueBulkResult>(c, "POST", path, Values(filters), *update);
}

Result<Reply<IssueBulkValues>> GetIssueBulkValues(const Client& c, const std::string& owner,
                                                  const std::string& repo,
                                                  const IssueBulkFilters* filters,
                                                  const std::vector<int64_t>& issueIDs,
                                                  const std::vector<int64_t>& excludeIssueIDs) {
  std::string path = TRY(repoPath(owner, repo)) + "/issues/bulk/values";
  // The outer braces are the option, the inner ones its Data selection. IDs {1} give
  // {"data":{"issue_ids":[1]}}, one level deeper than in a delete.
  GetIssueBulkValuesOption body{{listOf(issueIDs), listOf(excludeIssueIDs)}};
  return call<IssueBulkValues>(c, "POST", path, Values(filters), body);
}

}  // namespace tarnhold

TARNHOLD_ISSUE_BULK_RECORDS(TARN_JSON_CODEC)
