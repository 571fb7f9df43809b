// Cancelling and rerunning runs and jobs: one POST without a body, whose answer is not read.
#include "tarnhold/actions.hpp"

namespace tarnhold {

using platform::Result;

namespace {

// kind and action are fixed words of ours, so they are not escaped.
Result<Response> controlWorkflow(const Client& c, const std::string& owner, const std::string& repo,
                                 std::string_view kind, int64_t id, std::string_view action) {
  // Tested first, so a bad id is reported even when the repository is missing too.
  if (id <= 0) return platform::fail("tarnhold: workflow run or job ID must be positive");
  std::string path = TRY(repoPath(owner, repo));
  // Appended piece by piece: GCC 12 at -O3 warns of "/" + a temporary (-Wrestrict).
  path += "/actions/";
  path += kind;
  path += '/';
  path += std::to_string(id);
  path += '/';
  path += action;
  return c.do_("POST", path);
}

}  // namespace

Result<Response> CancelWorkflowRun(const Client& c, const std::string& owner,
                                   const std::string& repo, int64_t runID) {
  return controlWorkflow(c, owner, repo, "runs", runID, "cancel");
}

Result<Response> RerunWorkflowRun(const Client& c, const std::string& owner,
                                  const std::string& repo, int64_t runID) {
  return controlWorkflow(c, owner, repo, "runs", runID, "rerun");
}

Result<Response> RerunWorkflowJob(const Client& c, const std::string& owner,
                                  const std::string& repo, int64_t jobID) {
  return controlWorkflow(c, owner, repo, "jobs", jobID, "rerun");
}

}  // namespace tarnhold
