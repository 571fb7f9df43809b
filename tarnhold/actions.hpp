// CI of a repository: workflows and their runs, the jobs of a run and their logs, links
// attached to a run, dispatching a workflow, cancelling and rerunning, and the CI variables
// of a repository or an organisation.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/users.hpp"

namespace tarnhold {

// Declares the records, option types and calls through which a client reads and drives CI over
// HTTP. The JSON records are plain structs, each paired with a jsonFields overload that ties its
// members to wire keys, and the list at the end hands those same records to the codec. A call
// takes a Client and the parts of a path, and its Result carries a Reply with a decoded record, a
// bare Response where no record is decoded, or the error. Option records become query text
// instead, and the list calls also write paging defaults back into the one they are given.
struct ActionRun {
  // The number that GetWorkflowRun and the run controls put in the path. It is not interchangeable
  // with Index: a run with id 9 and index 3 is reached as runs/9 or as runs/index/3.
  int64_t ID = 0;
  int64_t Index = 0;
  std::string Name;
  std::string Title;
  std::string Status;
  std::string Event;
  std::string Ref;
  std::string CommitSHA;
  // Kept as the text of the answer and not parsed, like Stopped. A caller who computes with it
  // must parse it and allow for an empty string when the key was absent.
  std::string Started;
  std::string Stopped;
  // A nested record, so an answer with a plain text here, such as {"actor":"al"}, fails the
  // decoding of the whole run.
  platform::json::Box<User> Actor;
  // A bare number, unlike the actor. An answer without the key also leaves 0, so 0 cannot be told
  // from absent.
  int64_t ApprovedBy = 0;
  bool NeedApproval = false;
  bool IsForkPullRequest = false;
};

// The constraint admits exactly this record, so a pointer to another type cannot land in this
// overload by conversion. The pointer is unnamed because only its type matters; the member
// pointers are formed from R and no object is read.
template <std::same_as<ActionRun> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  // The first text names the record, and the tests look for it in decoding errors. The fields are
  // encoded in the order listed, and members holding zero values are left out, so a default run
  // becomes {}.
  return platform::json::fields(
      "ActionRun", field("id", &R::ID), field("index", &R::Index), field("name", &R::Name),
      field("title", &R::Title), field("status", &R::Status), field("event", &R::Event),
      field("ref", &R::Ref), field("commit_sha", &R::CommitSHA), field("started", &R::Started),
      field("stopped", &R::Stopped), field("actor", &R::Actor),
      field("approved_by", &R::ApprovedBy), field("need_approval", &R::NeedApproval),
      field("is_fork_pull_request", &R::IsForkPullRequest));
}

struct ActionRunsResponse {
  // Read from the answer and not tied to the list beside it; do not use it as the size of
  // WorkflowRuns.
  int64_t TotalCount = 0;
  platform::json::List<ActionRun> WorkflowRuns;
};

template <std::same_as<ActionRunsResponse> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("ActionRunsResponse",
                                field("total_count", &R::TotalCount),
                                field("workflow_runs", &R::WorkflowRuns));
}

// One step of a job, used both in the job's list of steps and alone as its failed step.
struct ActionRunJobStep {
  std::string Name;
  // Decoded from its own key and independent of Index; one step may carry number 1 and index 2.
  int64_t Number = 0;
  std::string Status;
  std::string StartedAt;
  std::string CompletedAt;
  int64_t Index = 0;
  std::string Kind;
  // Travels with LogLength as a separate key. Both default to 0, which also stands for a missing
  // key.
  int64_t LogIndex = 0;
  int64_t LogLength = 0;
  bool Synthetic = false;
};

template <std::same_as<ActionRunJobStep> S>
constexpr auto jsonFields(const S*) {
  using platform::json::field;
  return platform::json::fields(
      "ActionRunJobStep", field("name", &S::Name), field("number", &S::Number),
      field("status", &S::Status), field("started_at", &S::StartedAt),
      field("completed_at", &S::CompletedAt), field("index", &S::Index), field("kind", &S::Kind),
      field("log_index", &S::LogIndex), field("log_length", &S::LogLength),
      field("synthetic", &S::Synthetic));
}

// A job as returned alone or inside ActionRunJobsResponse. Its ID is what the log download and
// RerunWorkflowJob expect, not the id of its run.
struct ActionRunJob {
  int64_t ID = 0;
  // With RunIndex it carries both numbers of the parent run, matching the two ways of listing a
  // run's jobs.
  int64_t RunID = 0;
  int64_t RunIndex = 0;
  std::string Name;
  std::string Status;
  std::string HeadBranch;
  std::string HeadSHA;
  // Stays 0 when the answer names no runner, so test it before using it as an id.
  int64_t RunnerID = 0;
  std::string RunnerName;
  std::string WorkflowName;
  platform::json::List<std::string> Labels;
  std::string StartedAt;
  std::string CompletedAt;
  platform::json::List<ActionRunJobStep> Steps;
  // A separate copy decoded from its own key, not a reference into Steps. An answer may hold
  // {"failed_step":{"number":2}} with no steps at all, so do not look for it in the list by
  // address.
  platform::json::Box<ActionRunJobStep> FailedStep;
};

template <std::same_as<ActionRunJob> J>
constexpr auto jsonFields(const J*) {
  using platform::json::field;
  return platform::json::fields(
      "ActionRunJob", field("id", &J::ID), field("run_id", &J::RunID),
      field("run_index", &J::RunIndex), field("name", &J::Name), field("status", &J::Status),
      field("head_branch", &J::HeadBranch), field("head_sha", &J::HeadSHA),
      field("runner_id", &J::RunnerID), field("runner_name", &J::RunnerName),
      field("workflow_name", &J::WorkflowName), field("labels", &J::Labels),
      field("started_at", &J::StartedAt), field("completed_at", &J::CompletedAt),
      field("steps", &J::Steps), field("failed_step", &J::FailedStep));
}

struct ActionRunJobsResponse {
  int64_t TotalCount = 0;
  // Jobs arrive with their steps nested, so one listing can already hold the step records of its
  // jobs.
  platform::json::List<ActionRunJob> Jobs;
};

template <std::same_as<ActionRunJobsResponse> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("ActionRunJobsResponse",
                                field("total_count", &R::TotalCount),
                                field("jobs", &R::Jobs));
}

// The stored link that CreateActionRunLink returns; beyond the request's fields it has only the
// ID.
struct ActionLink {
  int64_t ID = 0;
  int64_t RunID = 0;
  std::string Name;
  std::string Link;
  std::string Description;
};

template <std::same_as<ActionLink> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("ActionLink", field("id", &R::ID),
                                field("run_id", &R::RunID),
                                field("name", &R::Name), field("link", &R::Link),
                                field("description", &R::Description));
}

// Body of the link request. The run is named here and not in the path, which is the same for links
// of different runs.
struct CreateActionRunLinkOption {
  // A zero is dropped from the body, so a request with run 0 and empty texts goes out as {}.
  int64_t RunID = 0;
  std::string Name;
  std::string Link;
  std::string Description;
};

template <std::same_as<CreateActionRunLinkOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields("CreateActionRunLinkOption", field("run_id", &O::RunID),
                                field("name", &O::Name), field("link", &O::Link),
                                field("description", &O::Description));
}

// A workflow as listed or fetched by name. It has no numeric id; calls on a workflow take a text
// that becomes one path segment.
struct Workflow {
  std::string BadgeURL;
  std::string HTMLURL;
  std::string Name;
  std::string Path;
  std::string State;
  std::string URL;
  // Shares the name of its struct, which C++ allows only while the struct has no user-declared
  // constructor. Adding one would stop this from compiling.
  std::string Workflow;
};

template <std::same_as<Workflow> W>
constexpr auto jsonFields(const W*) {
  using platform::json::field;
  return platform::json::fields(
      "Workflow", field("badge_url", &W::BadgeURL), field("html_url", &W::HTMLURL),
      field("name", &W::Name), field("path", &W::Path), field("state", &W::State),
      field("url", &W::URL), field("workflow", &W::Workflow));
}

struct WorkflowsResponse {
  int64_t TotalCount = 0;
  platform::json::List<tarnhold::Workflow> Workflows;
};

template <std::same_as<WorkflowsResponse> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("WorkflowsResponse",
                                field("total_count", &R::TotalCount),
                                field("workflows", &R::Workflows));
}

// Describes one input a dispatch accepts. It only informs the caller: TriggerWorkflowDispatch
// takes a map of texts and not these records.
struct WorkflowDispatchInput {
  std::string Name;
  std::string Type;
  std::string Description;
  // The default is text whatever Type says, in line with the texts a dispatch sends.
  std::string Default;
  // Left out of encoded JSON when false, so a missing key and an explicit false read the same.
  bool Required = false;
  platform::json::List<std::string> Options;
};

template <std::same_as<WorkflowDispatchInput> I>
constexpr auto jsonFields(const I*) {
  using platform::json::field;
  return platform::json::fields("WorkflowDispatchInput", field("name", &I::Name),
                                field("type", &I::Type), field("description", &I::Description),
                                field("default", &I::Default), field("required", &I::Required),
                                field("options", &I::Options));
}

// Wraps the list because the answer is an object with an "inputs" key. Unlike the other lists here
// it carries no total, and an answer of {} is accepted.
struct WorkflowDispatchInputList {
  platform::json::List<WorkflowDispatchInput> Inputs;
};

template <std::same_as<WorkflowDispatchInputList> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("WorkflowDispatchInputList",
                                field("inputs", &R::Inputs));
}

// The reference a dispatch names; not JSON but the query keys "branch" and "tag".
struct WorkflowDispatchOptions {
  // Independent of Tag: with both set both are sent, as in branch=main&tag=v1. The tests fill the
  // struct by position, so swapping the two members would silently swap their meaning.
  std::string Branch;
  std::string Tag;

  // With both texts empty the request path gets no question mark at all.
  QueryValues Query() const;  // each key only when its text is not empty
};

// Filters of the two run lists.
struct ListWorkflowRunsOptions : ListOptions {
  // The filters are sent as given, without trimming: a branch of " main" goes out as branch=+main.
  // Keys appear in alphabetical order, mixed with the paging keys, so the order of these members
  // does not show in the query.
  std::string Actor;
  std::string Branch;
  std::string Event;
  std::string Status;

  // Sets the paging defaults in this record, then the paging keys and each non-empty filter.
  QueryValues query();
};

struct Variable {
  std::string Name;
  // An empty value is left out of encoded JSON, so it looks the same as a variable whose value was
  // not given.
  std::string Value;
  std::string CreatedAt;
  std::string UpdatedAt;
};

template <std::same_as<Variable> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("Variable", field("name", &R::Name),
                                field("value", &R::Value),
                                field("created_at", &R::CreatedAt),
                                field("updated_at", &R::UpdatedAt));
}

struct VariableList {
  int64_t TotalCount = 0;
  platform::json::List<Variable> Variables;
};

template <std::same_as<VariableList> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("VariableList", field("total_count", &R::TotalCount),
                                field("variables", &R::Variables));
}

// Body for creating a variable, shared by the repository and organisation calls. It lacks the two
// times that Variable has.
struct CreateVariableOption {
  // Travels in the body, so the check for empty path segments does not reach it; an empty name is
  // sent as a missing key.
  std::string Name;
  std::string Value;
};

template <std::same_as<CreateVariableOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("CreateVariableOption",
                                field("name", &R::Name),
                                field("value", &R::Value));
}

// Workflows, runs and jobs. Run and job ids are written as given; the commands test them.

platform::Result<Reply<ActionRunsResponse>> ListRepositoryWorkflowRuns(
    const Client& c, const std::string& owner, const std::string& repo, ListWorkflowRunsOptions* opts,
    const platform::json::KeepEntries<ActionRun>& keep = {});
// A null opts sends no query. A given record is changed: page 0 becomes 1 and page size 0 becomes
// 30, so do not share one record between threads.
platform::Result<Reply<WorkflowsResponse>> ListRepositoryWorkflows(
    const Client& c, const std::string& owner, const std::string& repo, ListOptions* opts,
    const platform::json::KeepEntries<Workflow>& keep = {});
// The workflow text is escaped as a single segment, so "ci/build.yml" becomes ci%2Fbuild.yml and
// cannot add a path level. An empty text fails before a request is sent.
platform::Result<Reply<Workflow>> GetRepositoryWorkflow(const Client& c, const std::string& owner,
                                                        const std::string& repo,
                                                        const std::string& workflow);
// Takes the same filters and paging as the repository-wide list; only the path narrows it to one
// workflow.
platform::Result<Reply<ActionRunsResponse>> ListRepositoryWorkflowRunsByWorkflow(
    const Client& c, const std::string& owner, const std::string& repo, const std::string& workflow,
    ListWorkflowRunsOptions* opts, const platform::json::KeepEntries<ActionRun>& keep = {});
// A negative id is not refused here: -1 is sent as runs/-1 and the service decides.
platform::Result<Reply<ActionRun>> GetWorkflowRun(const Client& c, const std::string& owner,
                                                  const std::string& repo, int64_t runID);
// Both lookups take an int64_t, so the compiler cannot catch an id passed where an index belongs.
platform::Result<Reply<ActionRun>> GetWorkflowRunByIndex(const Client& c, const std::string& owner,
                                                         const std::string& repo, int64_t index);
// The run goes by its ID, as runs/9/jobs, with the paging rules of the other lists.
platform::Result<Reply<ActionRunJobsResponse>> ListWorkflowRunJobs(
    const Client& c, const std::string& owner, const std::string& repo, int64_t runID, ListOptions* opts,
    const platform::json::KeepEntries<ActionRunJob>& keep = {});
// The same answer type reached by the run's index, as runs/index/3/jobs.
platform::Result<Reply<ActionRunJobsResponse>> ListWorkflowRunJobsByIndex(
    const Client& c, const std::string& owner, const std::string& repo, int64_t index, ListOptions* opts,
    const platform::json::KeepEntries<ActionRunJob>& keep = {});
// Needs only the job's own ID; the run does not appear in the path.
platform::Result<Reply<ActionRunJob>> GetWorkflowRunJob(const Client& c, const std::string& owner,
                                                        const std::string& repo, int64_t jobID);
// Streams the log into w as it arrives; w stays open. A failed answer writes nothing.
platform::Result<Response> DownloadWorkflowRunJobLogs(const Client& c, const std::string& owner,
                                                      const std::string& repo, int64_t jobID,
                                                      std::ostream* w);
// Packs the last four arguments into a CreateActionRunLinkOption. runID is not tested, unlike in
// the run controls, and empty texts are dropped from the body.
platform::Result<Reply<ActionLink>> CreateActionRunLink(const Client& c, const std::string& owner,
                                                        const std::string& repo, int64_t runID,
                                                        const std::string& name,
                                                        const std::string& link,
                                                        const std::string& description);
// Reads from the same path that TriggerWorkflowDispatch posts to, with the same reference keys, so
// the inputs can be looked up for the reference that will be dispatched.
platform::Result<Reply<WorkflowDispatchInputList>> GetWorkflowDispatchParameters(
    const Client& c, const std::string& owner, const std::string& repo, const std::string& workflow,
    const WorkflowDispatchOptions* opts);
// The inputs go out as a JSON object of texts with sorted keys; absent inputs send {}.
platform::Result<Response> TriggerWorkflowDispatch(const Client& c, const std::string& owner,
                                                   const std::string& repo,
                                                   const std::string& workflow,
                                                   const platform::json::Map<std::string>& inputs,
                                                   const WorkflowDispatchOptions* opts);

// Run and job control: the id must be positive, tested before anything else.
platform::Result<Response> CancelWorkflowRun(const Client& c, const std::string& owner,
                                             const std::string& repo, int64_t runID);
// Differs from cancelling only in the last path word; the answer's body is not decoded.
platform::Result<Response> RerunWorkflowRun(const Client& c, const std::string& owner,
                                            const std::string& repo, int64_t runID);
// Posts to jobs/<id>/rerun, so it needs a job's ID. A run's ID would pass the test for a positive
// number and address a different thing.
platform::Result<Response> RerunWorkflowJob(const Client& c, const std::string& owner,
                                            const std::string& repo, int64_t jobID);

// Variables of a repository and of an organisation.
platform::Result<Reply<VariableList>> ListRepositoryVariables(const Client& c,
                                                              const std::string& owner,
                                                              const std::string& repo,
                                                              ListOptions* opts);
// Returns no record, so fetch the variable afterwards if its times are needed.
platform::Result<Response> CreateRepositoryVariable(const Client& c, const std::string& owner,
                                                    const std::string& repo,
                                                    const std::string& name,
                                                    const std::string& value);
// The name is escaped as one segment: "A/B" is requested as A%2FB.
platform::Result<Reply<Variable>> GetRepositoryVariable(const Client& c, const std::string& owner,
                                                        const std::string& repo,
                                                        const std::string& name);
// An empty name is refused before sending, so the path cannot end at the collection.
platform::Result<Response> DeleteRepositoryVariable(const Client& c, const std::string& owner,
                                                    const std::string& repo,
                                                    const std::string& name);
// The organisation takes the place of owner and repo and is escaped as one segment, "a/b" becoming
// a%2Fb.
platform::Result<Reply<VariableList>> ListOrganizationVariables(const Client& c,
                                                                const std::string& org,
                                                                ListOptions* opts);
// Only the organisation is checked for emptiness, being in the path; name and value go in the
// body.
platform::Result<Response> CreateOrganizationVariable(const Client& c, const std::string& org,
                                                      const std::string& name,
                                                      const std::string& value);
platform::Result<Reply<Variable>> GetOrganizationVariable(const Client& c, const std::string& org,
                                                          const std::string& name);
// Both texts are path segments, so neither may be empty.
platform::Result<Response> DeleteOrganizationVariable(const Client& c, const std::string& org,
                                                      const std::string& name);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/actions.cpp.
#define TARNHOLD_ACTIONS_RECORDS(X) \
  X(tarnhold::ActionRun) \
  X(tarnhold::ActionRunsResponse) \
  X(tarnhold::ActionRunJobStep) \
  X(tarnhold::ActionRunJob) \
  X(tarnhold::ActionRunJobsResponse) \
  X(tarnhold::ActionLink) \
  X(tarnhold::CreateActionRunLinkOption) \
  X(tarnhold::Workflow) \
  X(tarnhold::WorkflowsResponse) \
  X(tarnhold::WorkflowDispatchInput) \
  X(tarnhold::WorkflowDispatchInputList) \
  X(tarnhold::Variable) \
  X(tarnhold::VariableList) \
  X(tarnhold::CreateVariableOption)
// The list takes a macro, so the same names can be declared here and expanded differently
// elsewhere. A new JSON record must be added to it with its namespace, since the expansion stands
// outside tarnhold. WorkflowDispatchOptions and ListWorkflowRunsOptions stay out because they have
// no jsonFields.
TARNHOLD_ACTIONS_RECORDS(TARN_JSON_EXTERN_CODEC)
