/*
 * Builds the run and workflow command trees and carries out their listing, viewing, log, link and
 * dispatch commands. An action resolves the repository and client through repoAndSDK, checks its
 * arguments before the API call and passes the answer to a shared renderer or, for logs, to a
 * download destination. Listings hand the renderer a fetch function, which receives page settings
 * and a keep argument and forwards both to the API call. TRY returns at the first failure, so the
 * order of the checks decides which error the user sees.
 */
#include "internal/commands/actions/actions.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/actions.hpp"

namespace tarn::commands::actions {

namespace cli = platform::cli;
namespace text = platform::text;
using common::NewCommand;
using common::positiveArg;
using common::repoAndSDK;
using platform::fail;
using platform::Result;

namespace {

struct dispatchPayload {
  std::string Workflow;
};

// The pointer is unnamed and not read; its type alone picks this overload for the payload.
constexpr auto jsonFields(const dispatchPayload*) {
  using namespace platform::json;
  return fields("dispatchPayload", field("workflow", &dispatchPayload::Workflow, Written::Always));
}

// Column order here must match runRow, since cells are paired with headings by position. The
// static is built once, so the returned reference stays valid.
const std::vector<std::string>& runHeader() {
  static const std::vector<std::string> header{"ID", "INDEX", "STATUS", "TITLE"};
  return header;
}
std::vector<std::string> runRow(const tarnhold::ActionRun& r) {
  return {std::to_string(r.ID), std::to_string(r.Index), r.Status, r.Title};
}

// jobRow fills these columns in the same order; RUN is the ID of the run the job belongs to, not
// its index.
const std::vector<std::string>& jobHeader() {
  static const std::vector<std::string> header{"ID", "RUN", "STATUS", "NAME"};
  return header;
}
std::vector<std::string> jobRow(const tarnhold::ActionRunJob& j) {
  return {std::to_string(j.ID), std::to_string(j.RunID), j.Status, j.Name};
}

const std::vector<std::string>& workflowHeader() {
  static const std::vector<std::string> header{"NAME", "STATE", "WORKFLOW", "PATH"};
  return header;
}
std::vector<std::string> workflowRow(const tarnhold::Workflow& w) { return {w.Name, w.State, w.Workflow, w.Path}; }

// Filled by position, so branch must stay first and tag second; both values go on as they were
// given.
tarnhold::WorkflowDispatchOptions dispatchOptions(const cli::Command& cmd) {
  return {cmd.String("branch"), cmd.String("tag")};
}

Result<std::string> workflowArg(const cli::Command& cmd) {
  return common::requiredArg(cmd, 0, "workflow");
}

// Arguments are refused before the repository is resolved, so a stray word fails without a client
// being built.
Result<> runRunsList(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto [repo, client] = TRY(repoAndSDK(cmd));
  return common::RenderFetchedEnvelope(
      cmd, &tarnhold::ActionRunsResponse::WorkflowRuns,
      [&](tarnhold::ListOptions* page, const auto& keep) {
        tarnhold::ListWorkflowRunsOptions opts;
        // Copies the page settings into the base part of the wider options; without this the
        // filtered request would lose what the renderer asked for. page is dereferenced, so it
        // must not be null.
        static_cast<tarnhold::ListOptions&>(opts) = *page;
        opts.Actor = cmd.String("actor");
        opts.Branch = cmd.String("branch");
        opts.Event = cmd.String("event");
        opts.Status = cmd.String("status");
        // A blank value counts as no filter: "  " trims to empty and lists the whole repository's
        // runs, while "build.yml" selects the call for that workflow.
        const std::string workflow = text::trimSpace(cmd.String("workflow"));
        return workflow.empty() ? tarnhold::ListRepositoryWorkflowRuns(client, repo.Owner, repo.Name, &opts, keep)
                                : tarnhold::ListRepositoryWorkflowRunsByWorkflow(client, repo.Owner, repo.Name,
                                                                                 workflow, &opts, keep);
      },
      runHeader(), runRow);
}

// Shared by jobs and jobs-index, which differ in the error label and in the API call. fetch gets
// the parsed number, and its keep parameter is generic because the renderer decides the type.
template <class Fetch>
Result<> jobsList(cli::Command& cmd, std::string_view label, Fetch fetch) {
  auto [repo, client] = TRY(repoAndSDK(cmd));
  const int64_t id = TRY(positiveArg(cmd, 0, label));
  return common::RenderFetchedEnvelope(
      cmd, &tarnhold::ActionRunJobsResponse::Jobs,
      [&](tarnhold::ListOptions* page, const auto& keep) { return fetch(client, repo, id, page, keep); }, jobHeader(),
      jobRow);
}

Result<> runJobsList(cli::Command& cmd) {
  return jobsList(cmd, "run id",
                  [](const tarnhold::Client& c, const flags::RepoRef& r, int64_t id, tarnhold::ListOptions* page,
                     const auto& keep) { return tarnhold::ListWorkflowRunJobs(c, r.Owner, r.Name, id, page, keep); });
}

// Takes the number from the INDEX column of run list: for a run shown with ID 42 and INDEX 7,
// "jobs-index 7" and "jobs 42" ask about the same run.
Result<> runJobsListIndex(cli::Command& cmd) {
  return jobsList(
      cmd, "run index",
      [](const tarnhold::Client& c, const flags::RepoRef& r, int64_t index, tarnhold::ListOptions* page,
         const auto& keep) { return tarnhold::ListWorkflowRunJobsByIndex(c, r.Owner, r.Name, index, page, keep); });
}

// The repository is resolved first, so its error comes before one about the ID.
Result<> runRunView(cli::Command& cmd) {
  auto [repo, client] = TRY(repoAndSDK(cmd));
  const int64_t id = TRY(positiveArg(cmd, 0, "run id"));
  auto run = TRY(tarnhold::GetWorkflowRun(client, repo.Owner, repo.Name, id)).Value;
  // RenderList gets both a one-row table and the full object; fields without a column are
  // available only from the latter.
  return common::RenderList(cmd, {runHeader(), runRow(run)}, run);
}

// Same output as run view, but the number is looked up as an index, so passing an ID here can name
// a different run.
Result<> runRunViewIndex(cli::Command& cmd) {
  auto [repo, client] = TRY(repoAndSDK(cmd));
  const int64_t index = TRY(positiveArg(cmd, 0, "run index"));
  auto run = TRY(tarnhold::GetWorkflowRunByIndex(client, repo.Owner, repo.Name, index)).Value;
  return common::RenderList(cmd, {runHeader(), runRow(run)}, run);
}

Result<> runJobView(cli::Command& cmd) {
  auto [repo, client] = TRY(repoAndSDK(cmd));
  const int64_t id = TRY(positiveArg(cmd, 0, "job id"));
  auto job = TRY(tarnhold::GetWorkflowRunJob(client, repo.Owner, repo.Name, id)).Value;
  return common::RenderList(cmd, {jobHeader(), jobRow(job)}, job);
}

// The log is written into the destination's stream during the download instead of being returned,
// so a failure can come after part of it has been written.
Result<> runJobLogs(cli::Command& cmd) {
  auto [repo, client] = TRY(repoAndSDK(cmd));
  const int64_t id = TRY(positiveArg(cmd, 0, "job id"));
  // Opened only after the ID has been accepted, so a mistyped ID touches no file.
  auto dest = TRY(flags::OpenDownloadDestination(cmd.String("output-file"), common::Writer(cmd)));
  auto downloaded = tarnhold::DownloadWorkflowRunJobLogs(client, repo.Owner, repo.Name, id, &dest->stream());
  // The destination is closed here too, but the result of that is dropped so that the download's
  // error is the one reported.
  if (!downloaded) {
    (void)dest->close();
    return std::unexpected(std::move(downloaded).error());
  }
  // The last bytes of a buffered destination fail only here (a full disk).
  return dest->close();
}

Result<> runLinkCreate(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto [repo, client] = TRY(repoAndSDK(cmd));
  const int64_t runID = cmd.Int64("run-id");
  const std::string name = cmd.String("name"), link = cmd.String("link");
  // One message covers all three; zero and negative run IDs count as missing. The description is
  // optional and is passed on even when empty.
  if (runID <= 0 || name.empty() || link.empty()) return fail("--run-id, --name, and --link are required");
  auto created = TRY(tarnhold::CreateActionRunLink(client, repo.Owner, repo.Name, runID, name, link,
                                                   cmd.String("description")));
  return common::JSON(cmd, created.Value);
}

Result<> runWorkflowList(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto [repo, client] = TRY(repoAndSDK(cmd));
  return common::RenderFetchedEnvelope(
      cmd, &tarnhold::WorkflowsResponse::Workflows,
      [&](tarnhold::ListOptions* page, const auto& keep) {
        return tarnhold::ListRepositoryWorkflows(client, repo.Owner, repo.Name, page, keep);
      },
      workflowHeader(), workflowRow);
}

// params and run leave the argument to workflowArg; here it is trimmed in place, so " build.yml "
// is looked up as "build.yml", and a second argument is refused with its text quoted.
Result<> runWorkflowView(cli::Command& cmd) {
  auto [repo, client] = TRY(repoAndSDK(cmd));
  const std::string workflow = TRY(common::requiredValue(text::trimSpace(cmd.Arg(0)), "workflow"));
  if (cmd.NArg() > 1) return fail(fmt::format("unexpected argument {}", text::quote(cmd.Arg(1))));
  auto found = TRY(tarnhold::GetRepositoryWorkflow(client, repo.Owner, repo.Name, workflow)).Value;
  return common::RenderList(cmd, {workflowHeader(), workflowRow(found)}, found);
}

// Asks for the parameters at the chosen branch or tag and prints the answer as JSON; no run is
// started.
Result<> runDispatchParams(cli::Command& cmd) {
  auto [repo, client] = TRY(repoAndSDK(cmd));
  const std::string workflow = TRY(workflowArg(cmd));
  const auto opts = dispatchOptions(cmd);
  auto params = TRY(tarnhold::GetWorkflowDispatchParameters(client, repo.Owner, repo.Name, workflow, &opts));
  return common::JSON(cmd, params.Value);
}

Result<> runDispatchTrigger(cli::Command& cmd) {
  auto [repo, client] = TRY(repoAndSDK(cmd));
  const std::string workflow = TRY(workflowArg(cmd));
  const auto opts = dispatchOptions(cmd);
  // The answer's content is not used; only a failure matters here. An --input of "env=prod,
  // debug=1" is sent as env=prod and debug=1.
  TRY(tarnhold::TriggerWorkflowDispatch(client, repo.Owner, repo.Name, workflow,
                                        parseInputs(cmd.String("input")), &opts));
  return common::Success(cmd, "Triggered workflow dispatch", dispatchPayload{workflow});
}

std::vector<cli::Flag> dispatchFlags() {
  return {cli::stringFlag("branch", "branch for workflow dispatch"),
          cli::stringFlag("tag", "tag for workflow dispatch")};
}

// Appends in order, so the flags of first stay in front. Both lists are taken by value, so moving
// out of them leaves a caller's named list alone.
std::vector<cli::Flag> withFlags(std::vector<cli::Flag> first, std::vector<cli::Flag> more) {
  for (auto& f : more) first.push_back(std::move(f));
  return first;
}

std::unique_ptr<cli::Command> linksCommand() {
  auto links = NewCommand({
      .name = "links",
      .usage = "Work with action run links",
      .usageText = "  tarn run links <command> [flags]",
      .description = "Create links attached to Tarnhold action runs.",
      .metadata = common::Examples(
          "tarn run links create -R owner/repo --run-id 42 --name logs --link https://logs.example.com/runs/42"),
  });
  links->add(NewCommand({.name = "create",
                         .usage = "Create action run link",
                         .flags = {cli::int64Flag("run-id", ""), cli::stringFlag("name", ""),
                                   cli::stringFlag("link", ""), cli::stringFlag("description", "")},
                         .action = runLinkCreate}));
  return links;
}

}  // namespace

// Splits at commas, then at the first equals sign: "env=prod, expr=a=b" gives env the value "prod"
// and expr the value "a=b". Blanks around keys and values are trimmed, a piece without an equals
// sign is skipped, and a repeated key keeps its last value. A comma always separates, so a value
// cannot contain one.
std::map<std::string, std::string> parseInputs(const std::string& text) {
  std::map<std::string, std::string> inputs;
  for (const auto& piece : text::split(text, ",")) {
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    if (eq == std::string::npos) continue;
    inputs[text::trimSpace(piece.substr(0, eq))] = text::trimSpace(piece.substr(eq + 1));
  }
  return inputs;
}

// Builds a fresh tree at each call and gives it to the caller; the subcommands are moved into
// their parent.
std::unique_ptr<cli::Command> RunCommand() {
  auto run = NewCommand(runListing, {.usageText = "  tarn run <command> [flags]",
      .description = "List workflow runs, inspect run and job details, download logs, and manage action run links.",
      .metadata = common::Examples("tarn run list -R owner/repo --branch main --limit 10",
                                   "tarn run view -R owner/repo 42",
                                   "tarn run logs -R owner/repo 1001 --output-file job.log"),
  });
  // cancel and rerun share one action. Their dry-run flag has to agree with the capabilities
  // table, whose test compares the two in both directions.
  run->add(NewCommand({.name = "cancel",
                       .usage = "Cancel a workflow run by API run ID",
                       .argsUsage = "<run-id>",
                       .category = "MUTATING COMMANDS",
                       .flags = {flags::DryRun()},
                       .action = runControl}));
  // Of the two, only rerun declares --job, which takes a job ID in place of the run argument.
  run->add(NewCommand({.name = "rerun",
                       .usage = "Rerun a workflow run or a single job by API ID",
                       .argsUsage = "<run-id> | --job <job-id>",
                       .category = "MUTATING COMMANDS",
                       .flags = {cli::int64Flag("job", "rerun a single job instead of a run", {"j"}), flags::DryRun()},
                       .action = runControl}));
  run->add(NewCommand({.name = "list",
                       .aliases = {"ls"},
                       .usage = "List workflow runs",
                       .category = "GENERAL COMMANDS",
                       .flags = withFlags(flags::PaginationFlags(),
                                          {cli::stringFlag("workflow", "filter runs by workflow file", {"w"}),
                                           cli::stringFlag("actor", "filter by actor login"),
                                           cli::stringFlag("branch", "filter by branch"),
                                           cli::stringFlag("event", "filter by event"),
                                           cli::stringFlag("status", "filter by status")}),
                       .action = runRunsList}));
  run->add(NewCommand({.name = "view",
                       .usage = "View workflow run",
                       .argsUsage = "<run-id>",
                       .category = "TARGETED COMMANDS",
                       .action = runRunView}));
  run->add(NewCommand({.name = "view-index",
                       .usage = "View workflow run by index",
                       .argsUsage = "<index>",
                       .category = "TARGETED COMMANDS",
                       .action = runRunViewIndex}));
  run->add(NewCommand({.name = "jobs",
                       .usage = "List jobs by run id",
                       .argsUsage = "<run-id>",
                       .category = "GENERAL COMMANDS",
                       .flags = flags::PaginationFlags(),
                       .action = runJobsList}));
  run->add(NewCommand({.name = "jobs-index",
                       .usage = "List jobs by run index",
                       .argsUsage = "<run-index>",
                       .category = "GENERAL COMMANDS",
                       .flags = flags::PaginationFlags(),
                       .action = runJobsListIndex}));
  run->add(NewCommand({.name = "job",
                       .usage = "View job",
                       .argsUsage = "<job-id>",
                       .category = "TARGETED COMMANDS",
                       .action = runJobView}));
  // The default "-" means stdout, so without --output-file the log goes to the command's writer.
  run->add(NewCommand({.name = "logs",
                       .usage = "Download job logs",
                       .argsUsage = "<job-id>",
                       .category = "TARGETED COMMANDS",
                       .flags = {cli::withDefault(cli::pathFlag("output-file", "destination path or - for stdout"), "-")},
                       .action = runJobLogs}));
  run->add(linksCommand());
  return run;
}

// Here run is a subcommand that starts a dispatch, so "workflow run" and the top-level run group
// are separate commands.
std::unique_ptr<cli::Command> WorkflowCommand() {
  auto workflow = NewCommand(workflowListing, {.usageText = "  tarn workflow <command> [flags] <workflow>",
      .description = "List and inspect workflows, inspect workflow_dispatch parameters, and trigger workflow_dispatch runs.",
      .metadata = common::Examples("tarn workflow list -R owner/repo", "tarn workflow view -R owner/repo build.yml",
                                   "tarn workflow params -R owner/repo build.yml --branch main",
                                   "tarn workflow run -R owner/repo build.yml --branch main --input env=prod"),
  });
  workflow->add(NewCommand({.name = "list",
                            .aliases = {"ls"},
                            .usage = "List workflows",
                            .category = "GENERAL COMMANDS",
                            .flags = flags::PaginationFlags(),
                            .action = runWorkflowList}));
  workflow->add(NewCommand({.name = "view",
                            .usage = "View a workflow",
                            .argsUsage = "<workflow>",
                            .category = "TARGETED COMMANDS",
                            .action = runWorkflowView}));
  workflow->add(NewCommand({.name = "params",
                            .usage = "Get workflow dispatch parameters",
                            .argsUsage = "<workflow>",
                            .category = "TARGETED COMMANDS",
                            .flags = dispatchFlags(),
                            .action = runDispatchParams}));
  // This declares no --dry-run, so the capabilities test fails if "workflow run" is listed as
  // previewing.
  workflow->add(NewCommand({.name = "run",
                            .usage = "Trigger workflow dispatch",
                            .argsUsage = "<workflow>",
                            .category = "MUTATING COMMANDS",
                            .flags = withFlags(dispatchFlags(), {cli::stringFlag("input", "comma-separated key=value inputs")}),
                            .action = runDispatchTrigger}));
  return workflow;
}

}  // namespace tarn::commands::actions
