/*
 * Builds the paths for CI runner calls and sends them through the client. Two helpers make the
 * runner collection path of a repository or an organisation, and the public functions append a
 * runner id or a fixed word to it. Calls that expect a record go through call, which returns it
 * together with the response, while deletions use do_ and return the response alone. TRY returns a
 * path failure to the caller at once, so no request is sent for a path that could not be built.
 */
#include "tarnhold/runners.hpp"

#include "tarnhold/call.hpp"

namespace tarnhold {

using platform::Result;

namespace {

Result<std::string> repositoryRunnersPath(const std::string& owner, const std::string& repo) {
  return TRY(repoPath(owner, repo)) + "/actions/runners";
}

Result<std::string> organizationRunnersPath(const std::string& org) {
  return TRY(organizationPath(org)) + "/actions/runners";
}

// Shared by both listings, which differ only in their path. The answer is an object around the
// list, so the member pointer tells call that keep applies to Runners. A null opts is passed on to
// listQuery untested.
Result<Reply<ActionRunners>> listRunners(const Client& c, const std::string& path, ListOptions* opts,
                                         const platform::json::KeepEntries<ActionRunner>& keep) {
  return call<ActionRunners>(c, "GET", path, listQuery(opts), &ActionRunners::Runners, keep);
}

}  // namespace

Result<Reply<ActionRunners>> ListRepositoryRunners(const Client& c, const std::string& owner, const std::string& repo,
                                                   ListOptions* opts,
                                                   const platform::json::KeepEntries<ActionRunner>& keep) {
  return listRunners(c, TRY(repositoryRunnersPath(owner, repo)), opts, keep);
}

Result<Reply<ActionRunner>> GetRepositoryRunner(const Client& c, const std::string& owner,
                                                const std::string& repo, int64_t runnerID) {
  // Runner 42 gives a path ending in "/actions/runners/42".
  std::string path = TRY(repositoryRunnersPath(owner, repo)) + "/" + std::to_string(runnerID);
  return call<ActionRunner>(c, "GET", path);
}

Result<Response> DeleteRepositoryRunner(const Client& c, const std::string& owner,
                                        const std::string& repo, int64_t runnerID) {
  std::string path = TRY(repositoryRunnersPath(owner, repo)) + "/" + std::to_string(runnerID);
  return c.do_("DELETE", path);
}

Result<Reply<RegistrationToken>> CreateRepositoryRunnerRegistrationToken(const Client& c,
                                                                         const std::string& owner,
                                                                         const std::string& repo) {
  // The fixed word takes the place of a runner id. The POST has neither query nor body, as the
  // path says everything.
  std::string path = TRY(repositoryRunnersPath(owner, repo)) + "/registration-token";
  return call<RegistrationToken>(c, "POST", path);
}

Result<Reply<ActionRunners>> ListOrganizationRunners(const Client& c, const std::string& org, ListOptions* opts,
                                                     const platform::json::KeepEntries<ActionRunner>& keep) {
  return listRunners(c, TRY(organizationRunnersPath(org)), opts, keep);
}

Result<Reply<ActionRunner>> GetOrganizationRunner(const Client& c, const std::string& org,
                                                  int64_t runnerID) {
  std::string path = TRY(organizationRunnersPath(org)) + "/" + std::to_string(runnerID);
  return call<ActionRunner>(c, "GET", path);
}

Result<Response> DeleteOrganizationRunner(const Client& c, const std::string& org,
                                          int64_t runnerID) {
  std::string path = TRY(organizationRunnersPath(org)) + "/" + std::to_string(runnerID);
  return c.do_("DELETE", path);
}

Result<Reply<RegistrationToken>> CreateOrganizationRunnerRegistrationToken(const Client& c,
                                                                           const std::string& org) {
  std::string path = TRY(organizationRunnersPath(org)) + "/registration-token";
  return call<RegistrationToken>(c, "POST", path);
}

}  // namespace tarnhold

// Expands the header's record list into the codec definitions. It stands outside the namespace
// because the list names its records in full.
TARNHOLD_RUNNERS_RECORDS(TARN_JSON_CODEC)
