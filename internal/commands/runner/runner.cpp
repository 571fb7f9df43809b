/*
 * Builds the same four commands for two scopes, "repo" and "org", and sends every action through
 * run, which makes the client and then calls runRepo or runOrg. Those work out the owner of the
 * runners, check the arguments and branch on the operation string, so the strings passed to run in
 * scopeCommand must match the ones compared there. Both scopes print through list, view and
 * deleted, which keeps their output alike. The registration token is the exception: it goes
 * straight to JSON.
 */
#include "internal/commands/runner/runner.hpp"

#include <string>
#include <vector>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "tarnhold/runners.hpp"

namespace tarn::commands::runner {

namespace cli = platform::cli;
using common::NewCommand;
using common::positiveArg;
using common::statusPayload;
using platform::fail;
using platform::Result;

namespace {

const std::vector<std::string>& runnerHeader() {
  static const std::vector<std::string> header{"ID", "NAME", "STATUS", "BUSY"};
  return header;
}
// The cells follow runnerHeader, so a new column has to be added in both places.
std::vector<std::string> runnerRow(const tarnhold::ActionRunner& r) {
  return {std::to_string(r.ID), r.Name, r.Status, r.Busy ? "true" : "false"};
}

// A template because the two scopes pass lambdas of different types. The member pointer tells the
// renderer which field of the reply holds the runners, so the rest of the envelope, such as the
// total count, can be kept.
template <class List>
Result<> list(cli::Command& cmd, List&& fetch) {
  return common::RenderFetchedEnvelope(cmd, &tarnhold::ActionRunners::Runners, fetch, runnerHeader(), runnerRow);
}

// Uses the header and row of the list, so one runner looks like a list of one; the runner itself
// goes along as the data behind the rows.
Result<> view(cli::Command& cmd, const tarnhold::ActionRunner& runner) {
  return common::RenderList(cmd, {runnerHeader(), runnerRow(runner)}, runner);
}

// Text output shows the message, while JSON output shows the payload, {"status":"ok"}.
Result<> deleted(cli::Command& cmd) { return common::Success(cmd, "Deleted runner", statusPayload{}); }

Result<> runRepo(cli::Command& cmd, const tarnhold::Client& c, const std::string& op) {
  // Resolved before the arguments are looked at, so a repository that can't be determined is
  // reported ahead of a missing id or --yes.
  auto resolved = TRY(flags::ResolveRepo(cmd));
  const std::string owner = resolved.Repo.Owner, repo = resolved.Repo.Name;
  if (op == "list") {
    // The repository comes from a flag or the git remote, so a positional argument has no meaning
    // here: `runner repo list extra` fails instead of listing some other repository than the user
    // meant.
    TRY(common::RequireNoArgs(cmd));
    return list(cmd, [&](tarnhold::ListOptions* o, const auto& keep) {
      return tarnhold::ListRepositoryRunners(c, owner, repo, o, keep);
    });
  }
  if (op == "view") {
    // A missing id, "0" and "abc" all fail with the same message, before a request is sent.
    int64_t id = TRY(positiveArg(cmd, 0, "runner id"));
    return view(cmd, TRY(tarnhold::GetRepositoryRunner(c, owner, repo, id)).Value);
  }
  if (op == "registration-token") {
    TRY(common::RequireNoArgs(cmd));
    return common::JSON(cmd, TRY(tarnhold::CreateRepositoryRunnerRegistrationToken(c, owner, repo)).Value);
  }
  // Whatever operation was not matched above ends up here as a deletion, so a new operation needs
  // its own branch before this line.
  int64_t id = TRY(positiveArg(cmd, 0, "runner id"));
  // Comes after the id check: `delete` with neither id nor --yes complains about the id, and
  // `delete 42` about --yes.
  if (!cmd.Bool("yes")) return fail("runner deletion requires --yes");
  TRY(tarnhold::DeleteRepositoryRunner(c, owner, repo, id));
  return deleted(cmd);
}

Result<> runOrg(cli::Command& cmd, const tarnhold::Client& c, const std::string& op) {
  // The organization takes position 0 for all four operations, which moves the runner id to
  // position 1. With `runner org view acme` the organization is found and the id is what's
  // missing.
  const std::string org = TRY(common::requiredArg(cmd, 0, "organization"));
  if (op == "list") {
    // The lambda captures by reference, so org and the client must outlive the fetching; both do,
    // because list finishes before runOrg returns. Arguments after the organization are not
    // examined.
    return list(cmd, [&](tarnhold::ListOptions* o, const auto& keep) {
      return tarnhold::ListOrganizationRunners(c, org, o, keep);
    });
  }
  if (op == "view") {
    int64_t id = TRY(positiveArg(cmd, 1, "runner id"));
    return view(cmd, TRY(tarnhold::GetOrganizationRunner(c, org, id)).Value);
  }
  if (op == "registration-token") {
    return common::JSON(cmd, TRY(tarnhold::CreateOrganizationRunnerRegistrationToken(c, org)).Value);
  }
  int64_t id = TRY(positiveArg(cmd, 1, "runner id"));
  if (!cmd.Bool("yes")) return fail("runner deletion requires --yes");
  TRY(tarnhold::DeleteOrganizationRunner(c, org, id));
  return deleted(cmd);
}

// The client comes before any look at the arguments, so a missing token is reported first.
cli::Action run(std::string scope, std::string op) {
  // Captures both strings by value because the action is called long after run has returned;
  // references to its parameters would dangle.
  return [scope, op](cli::Command& cmd) -> Result<> {
    auto client = TRY(common::SDK(cmd));
    // Anything but "repo" counts as an organization.
    return scope == "repo" ? runRepo(cmd, client, op) : runOrg(cmd, client, op);
  };
}

std::unique_ptr<cli::Command> scopeCommand(const std::string& scope) {
  // Decides all the texts below. The usage for a repository shows no owner argument, since the
  // repository is given with -R or detected.
  const bool org = scope == "org";
  const std::string orgArg = org ? "<org>" : "";
  const std::string idArg = org ? "<org> <runner-id>" : "<runner-id>";
  std::vector<std::string> examples =
      org ? std::vector<std::string>{"tarn runner org list acme", "tarn runner org view acme 42",
                                     "tarn runner org registration-token acme", "tarn runner org delete acme 42 --yes"}
          : std::vector<std::string>{"tarn runner repo list -R owner/repo", "tarn runner repo view -R owner/repo 42",
                                     "tarn runner repo registration-token -R owner/repo",
                                     "tarn runner repo delete -R owner/repo 42 --yes"};
  auto group = NewCommand({
      .name = scope,
      .usage = "Work with " + scope + " runners",
      .usageText = org ? "  tarn runner org <command> [flags] <org>" : "  tarn runner repo <command> [flags]",
      .description = "List, view, delete, and create registration tokens for " + scope + " runners.",
      .metadata = common::Examples(std::move(examples)),
  });
  group->add(NewCommand({.name = "list",
                         .usage = "List runners",
                         .argsUsage = orgArg,
                         .category = "GENERAL COMMANDS",
                         .flags = flags::PaginationFlags(),
                         .action = run(scope, "list")}));
  group->add(NewCommand({.name = "view",
                         .usage = "View runner",
                         .argsUsage = idArg,
                         .category = "TARGETED COMMANDS",
                         .action = run(scope, "view")}));
  group->add(NewCommand({.name = "registration-token",
                         .usage = "Create runner registration token",
                         .argsUsage = orgArg,
                         .category = "MUTATING COMMANDS",
                         .action = run(scope, "registration-token")}));
  // The flag is declared here but enforced in runRepo and runOrg, which read it by the name "yes";
  // -y is its short form.
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete runner; requires --yes",
                         .argsUsage = idArg,
                         .category = "DESTRUCTIVE COMMANDS",
                         .flags = {cli::boolFlag("yes", "confirm runner deletion (required)", {"y"})},
                         .action = run(scope, "delete")}));
  return group;
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  auto root = NewCommand(listing, {.description = "Manage repository and organization action runners and registration tokens."});
  root->add(scopeCommand("repo"));
  root->add(scopeCommand("org"));
  return root;
}

}  // namespace tarn::commands::runner
