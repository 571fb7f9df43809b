/*
 * Turns owner, repository and artifact id into request paths and hands them to the client. Listing
 * and fetching a record go through call, which decodes the answer into a Reply, while deletion and
 * the zip downloads use Client::do_ and give back the bare Response. A path that cannot be built
 * returns its error before a request is sent.
 */
#include "tarnhold/artifacts.hpp"

#include "tarnhold/call.hpp"

namespace tarnhold {

using platform::Result;

namespace {

// The id is taken by value because escapePathSegments rewrites it in place; the caller's string
// stays as it was.
Result<std::string> repositoryArtifactPath(const std::string& owner, const std::string& repo,
                                           std::string artifactID) {
  std::string base = TRY(repoPath(owner, repo));
  TRY(escapePathSegments(&artifactID));
  return base + "/actions/artifacts/" + artifactID;
}

Result<Response> downloadArtifact(const Client& c, const std::string& owner,
                                  const std::string& repo, const std::string& artifactID,
                                  std::string_view suffix, std::ostream* w) {
  // This must come before the dereference below, where a null pointer would be undefined
  // behaviour.
  if (w == nullptr) return platform::fail("tarnhold: writer must not be nil");
  std::string path = TRY(repositoryArtifactPath(owner, repo, artifactID));
  // The suffix is joined after the id has been escaped, so the slashes in "/zip/raw" remain
  // separators.
  path += suffix;
  return c.do_("GET", path, Target(*w));
}

}  // namespace

QueryValues ListRepositoryArtifactsOptions::query() {
  // With Page and PerPage at 0 and Name "logs", the result holds page=1, per_page=30 and
  // name=logs.
  QueryValues q = listQuery(this);
  if (!Name.empty()) q.set("name", Name);
  return q;
}

Result<Reply<ActionArtifactList>> ListRepositoryArtifacts(const Client& c, const std::string& owner,
                                                          const std::string& repo, ListRepositoryArtifactsOptions* opts,
                                                          const platform::json::KeepEntries<ActionArtifact>& keep) {
  std::string path = TRY(repoPath(owner, repo)) + "/actions/artifacts";
  // Null options send no query at all, while an untouched options record sends page=1 and
  // per_page=30. The member pointer tells call which list the keep filter applies to.
  return call<ActionArtifactList>(c, "GET", path, opts ? opts->query() : QueryValues{}, &ActionArtifactList::Artifacts,
                                  keep);
}

Result<Reply<ActionArtifact>> GetRepositoryArtifact(const Client& c, const std::string& owner,
                                                    const std::string& repo,
                                                    const std::string& artifactID) {
  std::string path = TRY(repositoryArtifactPath(owner, repo, artifactID));
  return call<ActionArtifact>(c, "GET", path);
}

Result<Response> DeleteRepositoryArtifact(const Client& c, const std::string& owner,
                                          const std::string& repo, const std::string& artifactID) {
  std::string path = TRY(repositoryArtifactPath(owner, repo, artifactID));
  return c.do_("DELETE", path);
}

Result<Response> DownloadRepositoryArtifactZip(const Client& c, const std::string& owner,
                                               const std::string& repo,
                                               const std::string& artifactID, std::ostream* w) {
  return downloadArtifact(c, owner, repo, artifactID, "/zip", w);
}

Result<Response> DownloadRepositoryArtifactZipRaw(const Client& c, const std::string& owner,
                                                  const std::string& repo,
                                                  const std::string& artifactID, std::ostream* w) {
  return downloadArtifact(c, owner, repo, artifactID, "/zip/raw", w);
}

}  // namespace tarnhold

TARNHOLD_ARTIFACTS_RECORDS(TARN_JSON_CODEC)
