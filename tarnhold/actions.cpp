/*
 * Turns calls about workflows, runs, jobs, run links, dispatches and variables into HTTP requests
 * on a caller's Client. Each function first builds its path, with owner, repository and
 * organization names going through repoPath or organizationPath, and a failure there returns
 * through TRY before a request is made. Options then become query values and new data becomes a
 * body. Functions that return a record go through call, while those that return a bare Response
 * use the client's do_ directly. Nothing is kept between calls.
 */
#include "tarnhold/actions.hpp"

#include "tarnhold/call.hpp"

namespace tarnhold {

using platform::Result;

namespace {

// Takes the workflow by value because escapePathSegments rewrites it in place, which leaves the
// caller's text untouched. Owner and repository are handled first, so their error wins when the
// workflow is bad too. The result has no trailing slash; callers append "/runs" or "/dispatches".
Result<std::string> repositoryWorkflowPath(const std::string& owner, const std::string& repo,
                                           std::string workflow) {
  std::string base = TRY(repoPath(owner, repo));
  TRY(escapePathSegments(&workflow));
  return base + "/actions/workflows/" + workflow;
}

Result<std::string> workflowDispatchPath(const std::string& owner, const std::string& repo,
                                         const std::string& workflow) {
  // TRY wraps only the inner call, so the suffix is added to the unwrapped path and a failure
  // skips the addition.
  return TRY(repositoryWorkflowPath(owner, repo, workflow)) + "/dispatches";
}

// Serves reading and deleting one variable, where the name is part of the path and has to be
// escaped. Creation posts to the collection path instead and does not come through here.
Result<std::string> repositoryVariablePath(const std::string& owner, const std::string& repo,
                                           std::string name) {
  std::string base = TRY(repoPath(owner, repo));
  TRY(escapePathSegments(&name));
  return base + "/actions/variables/" + name;
}

// Organization counterpart of the repository helper; name is again a private copy that is escaped
// in place before it is appended.
Result<std::string> organizationVariablePath(const std::string& org, std::string name) {
  std::string base = TRY(organizationPath(org));
  TRY(escapePathSegments(&name));
  return base + "/actions/variables/" + name;
}

// Ends in a slash, unlike the other path helpers, because callers append either an ID or "index/"
// and a number: 42 gives ".../runs/42" or ".../runs/index/42". The plain listing of runs needs no
// slash and builds its own path.
Result<std::string> runsPath(const std::string& owner, const std::string& repo) {
  return TRY(repoPath(owner, repo)) + "/actions/runs/";
}

// Lets both dispatch calls take a null opts, which means an empty query; calling Query through a
// null pointer would be undefined.
QueryValues dispatchQuery(const WorkflowDispatchOptions* opts) {
  return opts == nullptr ? QueryValues{} : opts->Query();
}

}  // namespace

// Empty fields are left out rather than sent as empty values. Branch and Tag are independent: if
// both are set, both are sent, and no choice is made between them here.
QueryValues WorkflowDispatchOptions::Query() const {
  QueryValues q;
  if (!Branch.empty()) q.set("branch", Branch);
  if (!Tag.empty()) q.set("tag", Tag);
  return q;
}

// Starts from what listQuery yields for these same options and adds the filters on top, so a
// listing carries both in one query. A filter left empty is not sent.
QueryValues ListWorkflowRunsOptions::query() {
  QueryValues q = listQuery(this);
  if (!Actor.empty()) q.set("actor", Actor);
  if (!Branch.empty()) q.set("branch", Branch);
  if (!Event.empty()) q.set("event", Event);
  if (!Status.empty()) q.set("status", Status);
  return q;
}

Result<Reply<ActionRunsResponse>> ListRepositoryWorkflowRuns(const Client& c, const std::string& owner,
                                                             const std::string& repo, ListWorkflowRunsOptions* opts,
                                                             const platform::json::KeepEntries<ActionRun>& keep) {
  std::string path = TRY(repoPath(owner, repo)) + "/actions/runs";
  // The null check must come before the member call. A null opts gives an empty query and bypasses
  // listQuery altogether. The member pointer tells call which list in the response the keep
  // argument belongs to.
  return call<ActionRunsResponse>(c, "GET", path, opts ? opts->query() : QueryValues{},
                                  &ActionRunsResponse::WorkflowRuns, keep);
}

Result<Reply<WorkflowsResponse>> ListRepositoryWorkflows(const Client& c, const std::string& owner,
                                                         const std::string& repo, ListOptions* opts,
                                                         const platform::json::KeepEntries<Workflow>& keep) {
  std::string path = TRY(repoPath(owner, repo)) + "/actions/workflows";
  // Here opts is handed on as a pointer, null included, so listQuery decides what absent options
  // mean.
  return call<WorkflowsResponse>(c, "GET", path, listQuery(opts), &WorkflowsResponse::Workflows, keep);
}

Result<Reply<Workflow>> GetRepositoryWorkflow(const Client& c, const std::string& owner,
                                              const std::string& repo, const std::string& workflow) {
  std::string path = TRY(repositoryWorkflowPath(owner, repo, workflow));
  return call<Workflow>(c, "GET", path);
}

// Answers with the same record type as the repository-wide listing and takes the same filters;
// only the path narrows it to one workflow.
Result<Reply<ActionRunsResponse>> ListRepositoryWorkflowRunsByWorkflow(
    const Client& c, const std::string& owner, const std::string& repo, const std::string& workflow,
    ListWorkflowRunsOptions* opts, const platform::json::KeepEntries<ActionRun>& keep) {
  std::string path = TRY(repositoryWorkflowPath(owner, repo, workflow)) + "/runs";
  return call<ActionRunsResponse>(c, "GET", path, opts ? opts->query() : QueryValues{},
                                  &ActionRunsResponse::WorkflowRuns, keep);
}

Result<Reply<ActionRun>> GetWorkflowRun(const Client& c, const std::string& owner,
                                        const std::string& repo, int64_t runID) {
  // The ID is written in decimal and needs no escaping, since only digits and a minus sign can
  // result. Its range is not checked, so zero or a negative number goes out as given.
  std::string path = TRY(runsPath(owner, repo)) + std::to_string(runID);
  return call<ActionRun>(c, "GET", path);
}

// Takes the run's index, not its ID. Both are int64_t, so the compiler cannot catch a mix-up; only
// the "index/" segment tells the service which one is meant.
Result<Reply<ActionRun>> GetWorkflowRunByIndex(const Client& c, const std::string& owner,
                                               const std::string& repo, int64_t index) {
  std::string path = TRY(runsPath(owner, repo)) + "index/" + std::to_string(index);
  return call<ActionRun>(c, "GET", path);
}

Result<Reply<ActionRunJobsResponse>> ListWorkflowRunJobs(const Client& c, const std::string& owner,
                                                         const std::string& repo, int64_t runID, ListOptions* opts,
                                                         const platform::json::KeepEntries<ActionRunJob>& keep) {
  std::string path = TRY(runsPath(owner, repo)) + std::to_string(runID) + "/jobs";
  return call<ActionRunJobsResponse>(c, "GET", path, listQuery(opts), &ActionRunJobsResponse::Jobs, keep);
}

// Same response and paging as the lookup by ID, so callers can treat both results alike once they
// have picked the right kind of number.
Result<Reply<ActionRunJobsResponse>> ListWorkflowRunJobsByIndex(const Client& c, const std::string& owner,
                                                                const std::string& repo, int64_t index,
                                                                ListOptions* opts,
                                                                const platform::json::KeepEntries<ActionRunJob>& keep) {
  std::string path = TRY(runsPath(owner, repo)) + "index/" + std::to_string(index) + "/jobs";
  return call<ActionRunJobsResponse>(c, "GET", path, listQuery(opts), &ActionRunJobsResponse::Jobs, keep);
}

Result<Reply<ActionRunJob>> GetWorkflowRunJob(const Client& c, const std::string& owner,
                                              const std::string& repo, int64_t jobID) {
  // A job is addressed by its own ID directly under the repository, so no run ID is needed and
  // runsPath does not apply.
  std::string path = TRY(repoPath(owner, repo)) + "/actions/jobs/" + std::to_string(jobID);
  return call<ActionRunJob>(c, "GET", path);
}

Result<Response> DownloadWorkflowRunJobLogs(const Client& c, const std::string& owner,
                                            const std::string& repo, int64_t jobID,
                                            std::ostream* w) {
  // Checked before anything else because w is dereferenced below; a null writer therefore fails
  // without a request.
  if (w == nullptr) return platform::fail("tarnhold: writer must not be nil");
  std::string path =
      TRY(repoPath(owner, repo)) + "/actions/jobs/" + std::to_string(jobID) + "/logs";
  // The stream is passed on as the target of the response, so no record is decoded and the caller
  // gets only the Response. The stream must stay alive for the whole call.
  return c.do_("GET", path, Target(*w));
}

Result<Reply<ActionLink>> CreateActionRunLink(const Client& c, const std::string& owner,
                                              const std::string& repo, int64_t runID,
                                              const std::string& name, const std::string& link,
                                              const std::string& description) {
  std::string path = TRY(repoPath(owner, repo)) + "/actions/links";
  // Filled by position: name, link and description are all strings, so a changed order would still
  // compile but send the values under the wrong fields.
  CreateActionRunLinkOption body{runID, name, link, description};
  // The empty braces hold the place of the query, so that body lands in the argument after it.
  return call<ActionLink>(c, "POST", path, {}, body);
}

// Reads from the same "/dispatches" path that TriggerWorkflowDispatch posts to, and builds its
// query from the same options. Passing equal options to both keeps the branch or tag the same.
Result<Reply<WorkflowDispatchInputList>> GetWorkflowDispatchParameters(
    const Client& c, const std::string& owner, const std::string& repo, const std::string& workflow,
    const WorkflowDispatchOptions* opts) {
  std::string path = TRY(workflowDispatchPath(owner, repo, workflow));
  return call<WorkflowDispatchInputList>(c, "GET", path, dispatchQuery(opts));
}

Result<Response> TriggerWorkflowDispatch(const Client& c, const std::string& owner,
                                         const std::string& repo, const std::string& workflow,
                                         const platform::json::Map<std::string>& inputs,
                                         const WorkflowDispatchOptions* opts) {
  std::string path = TRY(workflowDispatchPath(owner, repo, workflow));
  // A map is written with its keys sorted; absent inputs still send an object.
  std::map<std::string, std::string> body = inputs.value_or(std::map<std::string, std::string>{});
  // The arguments go by position: the third is the response target, empty here, the fourth the
  // query and the last the body. Branch and tag thus travel in the URL, and the body holds nothing
  // but the inputs.
  return c.do_("POST", path, {}, dispatchQuery(opts), {}, body);
}

Result<Reply<VariableList>> ListRepositoryVariables(const Client& c, const std::string& owner,
                                                    const std::string& repo, ListOptions* opts) {
  std::string path = TRY(repoPath(owner, repo)) + "/actions/variables";
  return call<VariableList>(c, "GET", path, listQuery(opts));
}

Result<Response> CreateRepositoryVariable(const Client& c, const std::string& owner,
                                          const std::string& repo, const std::string& name,
                                          const std::string& value) {
  // The name travels in the body, so it is the service's to judge.
  std::string path = TRY(repoPath(owner, repo)) + "/actions/variables";
  // Target and query both stay empty, since the name and value in the body are all that is sent
  // besides the path.
  return c.do_("POST", path, {}, {}, {}, CreateVariableOption{name, value});
}

Result<Reply<Variable>> GetRepositoryVariable(const Client& c, const std::string& owner,
                                              const std::string& repo, const std::string& name) {
  std::string path = TRY(repositoryVariablePath(owner, repo, name));
  return call<Variable>(c, "GET", path);
}

// Sends neither query nor body: the escaped name in the path alone selects what is deleted, and
// the caller gets the Response without a record.
Result<Response> DeleteRepositoryVariable(const Client& c, const std::string& owner,
                                          const std::string& repo, const std::string& name) {
  std::string path = TRY(repositoryVariablePath(owner, repo, name));
  return c.do_("DELETE", path);
}

Result<Reply<VariableList>> ListOrganizationVariables(const Client& c, const std::string& org,
                                                      ListOptions* opts) {
  std::string path = TRY(organizationPath(org)) + "/actions/variables";
  return call<VariableList>(c, "GET", path, listQuery(opts));
}

// Uses the same body type as the repository version, and here too the name is not escaped because
// it does not enter the path.
Result<Response> CreateOrganizationVariable(const Client& c, const std::string& org,
                                            const std::string& name, const std::string& value) {
  std::string path = TRY(organizationPath(org)) + "/actions/variables";
  return c.do_("POST", path, {}, {}, {}, CreateVariableOption{name, value});
}

Result<Reply<Variable>> GetOrganizationVariable(const Client& c, const std::string& org,
                                                const std::string& name) {
  std::string path = TRY(organizationVariablePath(org, name));
  return call<Variable>(c, "GET", path);
}

Result<Response> DeleteOrganizationVariable(const Client& c, const std::string& org,
                                            const std::string& name) {
  std::string path = TRY(organizationVariablePath(org, name));
  return c.do_("DELETE", path);
}

}  // namespace tarnhold

// The record list receives the codec macro by name and applies it, so the set of records is kept
// in the list and not here. The line stands after the namespace has closed, so the expansion
// starts at global scope.
TARNHOLD_ACTIONS_RECORDS(TARN_JSON_CODEC)
