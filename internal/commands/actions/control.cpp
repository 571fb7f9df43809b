// `run cancel` and `run rerun`: the arguments are tested before any client, so the dry run
// needs no login and sends nothing.
#include <fmt/format.h>

#include "internal/commands/actions/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/flags/repo.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/actions.hpp"

namespace tarn::commands::actions {

namespace cli = platform::cli;
using platform::fail;
using platform::Result;

namespace {

// The answer printed after a real request. Kind holds "runs" or "jobs", the same word that forms
// the path segment in the dry run.
struct controlPayload {
  std::string Action;
  int64_t ID = 0;
  std::string Kind;
};

// The parameter has no name and is never read: its type alone selects this overload.
constexpr auto jsonFields(const controlPayload*) {
  using namespace platform::json;
  return fields("controlPayload", field("action", &controlPayload::Action, Written::Always),
                field("id", &controlPayload::ID, Written::Always),
                field("kind", &controlPayload::Kind, Written::Always));
}

}  // namespace

// Serves both commands and tells them apart by cmd.name, which is also the last path segment, so a
// renamed command would change the request shown.
Result<> runControl(cli::Command& cmd) {
  const auto resolved = TRY(flags::ResolveRepo(cmd));
  const std::string& owner = resolved.Repo.Owner;
  const std::string& repo = resolved.Repo.Name;
  const std::string action = cmd.name;

  std::string kind = "runs";
  std::optional<int64_t> id;
  // Only rerun declares --job.
  if (action == "rerun" && cmd.IsSet("job")) {
    if (cmd.NArg() > 0) return fail("supply either a run ID or --job, not both");
    kind = "jobs";
    id = cmd.Int64("job");
  } else {
    if (cmd.NArg() != 1) return fail("exactly one API run ID is required; use --job for a job");
    id = platform::text::parseInt64(cmd.Arg(0));
  }
  // Tests both sources of the ID at once. Text that does not parse leaves id empty, while 0 or -3
  // parses and fails the range test. Every *id below relies on this line.
  if (!id || *id < 1) return fail("a positive API run or job ID is required");

  if (common::DryRun(cmd)) {
    std::string path = TRY(tarnhold::repoPath(owner, repo));
    // For example, `run rerun --job 7` ends in /actions/jobs/7/rerun and `run cancel 12` in
    // /actions/runs/12/cancel.
    path += fmt::format("/actions/{}/{}/{}", kind, *id, action);
    return common::RenderDryRun(cmd, {.DryRun = true,
                                      .Command = "run " + action,
                                      .Method = "POST",
                                      .Path = path,
                                      .Repo = common::DryRunRepoFromRef(resolved.Repo)});
  }

  auto client = TRY(common::SDK(cmd));
  // Kind need not be looked at here, since only rerun can set it to "jobs".
  if (action == "cancel") {
    TRY(tarnhold::CancelWorkflowRun(client, owner, repo, *id));
  } else if (kind == "jobs") {
    TRY(tarnhold::RerunWorkflowJob(client, owner, repo, *id));
  } else {
    TRY(tarnhold::RerunWorkflowRun(client, owner, repo, *id));
  }
  return common::Success(cmd, "Requested " + action, controlPayload{action, *id, kind});
}

}  // namespace tarn::commands::actions
