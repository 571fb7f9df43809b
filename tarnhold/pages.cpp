/*
 * Sends the two Pages deployment requests of a repository and hands back their typed replies. Both
 * build the path first, so a bad owner, repo or deployment id returns its error before a request
 * is made.
 */
#include "tarnhold/pages.hpp"

#include "tarnhold/call.hpp"

namespace tarnhold {

using platform::Result;

Result<Reply<PagesDeployment>> CreatePagesDeployment(const Client& c, const std::string& owner,
                                                     const std::string& repo, int64_t artifactID) {
  std::string path = TRY(repoPath(owner, repo)) + "/pages/deployments";
  return call<PagesDeployment>(c, "POST", path, {}, CreatePagesDeploymentOption{artifactID});
}

Result<Reply<PagesDeploymentStatus>> GetPagesDeploymentStatus(const Client& c,
                                                              const std::string& owner,
                                                              const std::string& repo,
                                                              const std::string& deploymentID) {
  std::string path = TRY(repoPath(owner, repo));
  // The escape rewrites its argument in place, so it gets a copy: "a/b" becomes "a%2Fb", and an
  // empty id fails here.
  std::string id = deploymentID;
  TRY(escapePathSegments(&id));
  return call<PagesDeploymentStatus>(c, "GET", path + "/pages/deployments/" + id);
}

}  // namespace tarnhold

TARNHOLD_PAGES_RECORDS(TARN_JSON_CODEC)
