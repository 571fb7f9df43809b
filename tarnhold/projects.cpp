/*
 * Turns project and column operations into HTTP requests on a client. Private helpers check the
 * ids and extend the repository path, so failures there return before a request is sent; option
 * records supply the query or the JSON body. Operations that return a record go through call,
 * while the two deletes use the client's do_ and return the bare response.
 */
#include "tarnhold/projects.hpp"

#include "tarnhold/call.hpp"
#include "tarnhold/request.hpp"

namespace tarnhold {

using platform::Result;
using platform::fail;
using platform::json::List;

QueryValues ListRepositoryProjectsOptions::query() const {
  QueryValues q;
  // Zero and negative values count as unset: Page 2 with Limit 0 gives just page=2.
  if (Page > 0) q.set("page", std::to_string(Page));
  if (Limit > 0) q.set("limit", std::to_string(Limit));
  if (!Query.empty()) q.set("q", Query);
  if (!State.empty()) q.set("state", State);
  if (!Sort.empty()) q.set("sort", Sort);
  return q;
}

QueryValues DeleteProjectColumnOptions::query() const {
  QueryValues q;
  // The optional is tested for presence first and then read, so a set false is sent as "false" and
  // is not lost.
  if (TaskAction) q.set("task_action", *TaskAction ? "true" : "false");
  // A set 0 is sent as "0"; there is no positive check as for Page and Limit above.
  if (MoveStatusID) q.set("move_status_id", std::to_string(*MoveStatusID));
  return q;
}

namespace {

Result<std::string> projectPath(const std::string& owner, const std::string& repo, int64_t projectID) {
  // Checked before owner and repo, so project 0 with an empty owner reports the project ID.
  if (projectID <= 0) return fail("tarnhold: project ID must be positive");
  return TRY(repoPath(owner, repo)) + "/projects/" + std::to_string(projectID);
}

Result<std::string> projectColumnPath(const std::string& owner, const std::string& repo,
                                      int64_t projectID, int64_t columnID) {
  // Errors surface in the order column, project, owner, repo. Column 7 of project 3 in acme/tools
  // gives "/repos/acme/tools/projects/3/columns/7".
  if (columnID <= 0) return fail("tarnhold: column ID must be positive");
  return TRY(projectPath(owner, repo, projectID)) + "/columns/" + std::to_string(columnID);
}

}  // namespace

Result<Reply<List<Project>>> ListRepositoryProjects(const Client& c, const std::string& owner, const std::string& repo,
                                                    const ListRepositoryProjectsOptions* opts,
                                                    const platform::json::KeepEntries<Project>& keep) {
  std::string path = TRY(repoPath(owner, repo)) + "/projects";
  // A null opts means an empty query; keep is handed on to call as it came.
  return call<platform::json::List<Project>>(c, "GET", path, opts == nullptr ? QueryValues{} : opts->query(), keep);
}

Result<Reply<Project>> CreateRepositoryProject(const Client& c, const std::string& owner,
                                               const std::string& repo,
                                               const CreateRepositoryProjectOption& opt) {
  // The {} is the empty query, which stands between the path and the body.
  return call<Project>(c, "POST", TRY(repoPath(owner, repo)) + "/projects", {}, opt);
}

Result<Reply<Project>> GetRepositoryProject(const Client& c, const std::string& owner,
                                            const std::string& repo, int64_t projectID) {
  return call<Project>(c, "GET", TRY(projectPath(owner, repo, projectID)));
}

Result<Reply<Project>> UpdateRepositoryProject(const Client& c, const std::string& owner,
                                               const std::string& repo, int64_t projectID,
                                               const UpdateRepositoryProjectOption& opt) {
  return call<Project>(c, "PATCH", TRY(projectPath(owner, repo, projectID)), {}, opt);
}

Result<Response> DeleteRepositoryProject(const Client& c, const std::string& owner,
                                         const std::string& repo, int64_t projectID) {
  return c.do_("DELETE", TRY(projectPath(owner, repo, projectID)));
}

Result<Reply<ProjectColumn>> CreateProjectColumn(const Client& c, const std::string& owner,
                                                 const std::string& repo, int64_t projectID,
                                                 const CreateProjectColumnOption& opt) {
  return call<ProjectColumn>(c, "POST", TRY(projectPath(owner, repo, projectID)) + "/columns", {},
                             opt);
}

Result<Reply<ProjectColumn>> UpdateProjectColumn(const Client& c, const std::string& owner,
                                                 const std::string& repo, int64_t projectID,
                                                 int64_t columnID,
                                                 const UpdateProjectColumnOption& opt) {
  return call<ProjectColumn>(c, "PATCH", TRY(projectColumnPath(owner, repo, projectID, columnID)),
                             {}, opt);
}

Result<Response> DeleteProjectColumn(const Client& c, const std::string& owner,
                                     const std::string& repo, int64_t projectID, int64_t columnID,
                                     const DeleteProjectColumnOptions* opts) {
  std::string path = TRY(projectColumnPath(owner, repo, projectID, columnID));
  // do_ takes the query as its fourth argument, after a slot left empty here, while call takes it
  // right after the path.
  return c.do_("DELETE", path, {}, opts == nullptr ? QueryValues{} : opts->query());
}

}  // namespace tarnhold

// The list names its records in full, so it can be expanded outside the namespace.
TARNHOLD_PROJECTS_RECORDS(TARN_JSON_CODEC)
