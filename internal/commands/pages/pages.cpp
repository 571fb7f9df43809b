/*
 * Builds the pages command group, which creates a Pages deployment and reads the status of one.
 * Both actions resolve the repository and the client together, make one service call and print the
 * answer as JSON; there is no table form.
 */
#include "internal/commands/pages/pages.hpp"

#include <string>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/flags/repo.hpp"
#include "tarnhold/pages.hpp"

namespace tarn::commands::pages {

namespace cli = platform::cli;
using common::NewCommand;
using common::repoAndSDK;
using platform::fail;
using platform::Result;

namespace {

Result<> runDeploy(cli::Command& cmd) {
  // Refuses stray arguments before the repository or login is looked up, and so before anything is
  // created.
  TRY(common::RequireNoArgs(cmd));
  auto [repo, client] = TRY(repoAndSDK(cmd));
  // The artifact id is the service's to judge; 0 sends {}.
  auto created = TRY(tarnhold::CreatePagesDeployment(client, repo.Owner, repo.Name, cmd.Int64("artifact-id")));
  return common::JSON(cmd, created.Value);
}

Result<> runStatus(cli::Command& cmd) {
  auto [repo, client] = TRY(repoAndSDK(cmd));
  // Read after the repository and client are resolved, so when those fail too, their error is the
  // one reported. The label names the missing argument in the message.
  const std::string id = TRY(common::requiredArg(cmd, 0, "deployment id"));
  auto status = TRY(tarnhold::GetPagesDeploymentStatus(client, repo.Owner, repo.Name, id));
  return common::JSON(cmd, status.Value);
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  // The caller owns the returned group, which in turn takes both subcommands.
  auto group = NewCommand(listing, {});
  group->add(NewCommand({.name = "deploy",
                         .usage = "Create Pages deployment",
                         .flags = {cli::int64Flag("artifact-id", "")},
                         .action = runDeploy}));
  group->add(NewCommand({.name = "status",
                         .usage = "Get Pages deployment status",
                         .argsUsage = "<deployment-id>",
                         .action = runStatus}));
  return group;
}

}  // namespace tarn::commands::pages
