/*
 * Lists, reads, sets and deletes CI variables. The run functions are thin: each hands the shared
 * `variables` object a repository call and an organisation call, and that object works out the
 * scope, then runs the matching one. What is particular to variables stays here, namely the table
 * rows, the check of name and value, and the body of the set preview. Command ties these actions
 * to their flags and help text.
 */
#include "internal/commands/variable/variable.hpp"

#include <string>
#include <vector>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/org_or_repo.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "tarnhold/actions.hpp"

namespace tarn::commands::variable {

namespace cli = platform::cli;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

// constexpr: laid out by the compiler, not set up at every start.
constexpr common::OrgOrRepo variables{{
    .NameRequired = "variable name is required",
    .DeletionNeedsYes = "variable deletion requires --yes",
    .Deleted = "Deleted variable ",
    .DryRunInOrg = "unsupported dry-run for variable set",
}};

// The heading row comes first, so an empty list still yields a table with its column names.
common::Rows variableRows(const platform::json::List<tarnhold::Variable>& list) {
  common::Rows rows{{"NAME", "VALUE"}};
  for (const auto& v : platform::json::present(list)) rows.push_back({v.Name, v.Value});
  return rows;
}

// Uses the same columns as the list, so both tables read alike. A change to one heading belongs in
// the other as well.
common::Rows oneRow(const tarnhold::Variable& v) { return {{"NAME", "VALUE"}, {v.Name, v.Value}}; }

// The name is checked first: when both are missing, the error is about the name. The preview and
// the real call share this check and so refuse the same input.
Result<> requireValue(const std::string& name, const std::string& value) {
  TRY(common::requiredValue(name, "variable name"));
  TRY(common::requiredValue(value, "--value"));
  return {};
}

// Previews setting a variable in a repository; for an organisation there is just the DryRunInOrg
// message above. The repository is resolved before name and value are checked, so a repository
// error is reported ahead of theirs. With -R o/r the path becomes /repos/o/r/actions/variables.
Result<> dryRunRepoSet(cli::Command& cmd) {
  auto resolved = TRY(flags::ResolveRepo(cmd));
  // Refers into `resolved`, which therefore has to stay alive until the preview is rendered.
  const auto& repo = resolved.Repo;
  tarnhold::CreateVariableOption body{.Name = cmd.Arg(0), .Value = cmd.String("value")};
  // Checks the very strings held in the body, so what was checked is what is shown.
  TRY(requireValue(body.Name, body.Value));
  // If the body cannot be encoded, the TRY inside this initialiser returns the error and nothing
  // is printed.
  return common::RenderDryRun(cmd, {
                                       .DryRun = true,
                                       .Command = "variable set",
                                       .Method = "POST",
                                       .Path = "/repos/" + repo.Owner + "/" + repo.Name + "/actions/variables",
                                       .Body = TRY(common::dryRunBody(body)),
                                       .Repo = common::DryRunRepoFromRef(repo),
                                   });
}

// The member pointer tells the shared code where the entries sit in the decoded answer, and
// variableRows turns them into the table.
Result<> runList(cli::Command& cmd) {
  return variables.list(cmd, &tarnhold::VariableList::Variables, variableRows, tarnhold::ListRepositoryVariables,
                        tarnhold::ListOrganizationVariables);
}

Result<> runGet(cli::Command& cmd) {
  return variables.get(cmd, oneRow, tarnhold::GetRepositoryVariable, tarnhold::GetOrganizationVariable);
}

// The service's answer is not read: the message and {"status": "ok"} stand for it.
Result<> runSet(cli::Command& cmd) {
  // Two ways through: the preview function is handed over by name, the lambda does the real work
  // once the target is known.
  return variables.set(cmd, dryRunRepoSet, [&](const common::OrgOrRepoTarget& at) -> Result<> {
    const std::string name = cmd.Arg(0), value = cmd.String("value");
    // Stops before the service is called, so a missing name or value costs no request.
    TRY(requireValue(name, value));
    // Both calls are given the same trailing arguments, name then value, so their signatures have
    // to stay in step.
    TRY(at.call(tarnhold::CreateRepositoryVariable, tarnhold::CreateOrganizationVariable, name, value));
    return common::Success(cmd, "Set variable " + name, common::statusPayload{});
  });
}

Result<> runDelete(cli::Command& cmd) {
  return variables.remove(cmd, tarnhold::DeleteRepositoryVariable, tarnhold::DeleteOrganizationVariable);
}

}  // namespace

// Builds the group with its four subcommands. The categories only sort them in the help; the rules
// behind words such as "requires --value" are applied when an action runs.
std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {.usageText = "  tarn variable <command> [flags]",
      .description = "List, get, set, and delete repository or organization variables.",
      .metadata = common::Examples("tarn variable list -R owner/repo", "tarn variable get -R owner/repo ENV",
                                   "tarn variable set -R owner/repo ENV --value prod",
                                   "tarn variable delete -R owner/repo ENV --yes", "tarn variable list --org acme",
                                   "tarn variable delete --org acme ENV --yes"),
  });
  // The organisation flag is added to each of the four subcommands, because the shared code
  // chooses between repository and organisation for all of them.
  auto listFlags = flags::PaginationFlags();
  listFlags.push_back(common::orgScopeFlag());
  group->add(NewCommand({.name = "list",
                         .usage = "List variables",
                         .category = "GENERAL COMMANDS",
                         .flags = std::move(listFlags),
                         .action = runList}));
  group->add(NewCommand({.name = "get",
                         .usage = "Get variable",
                         .argsUsage = "<name>",
                         .category = "TARGETED COMMANDS",
                         .flags = {common::orgScopeFlag()},
                         .action = runGet}));
  // "(required)" is help text. It is requireValue that refuses a missing value, in the preview as
  // well as in the real call.
  group->add(NewCommand({.name = "set",
                         .usage = "Set variable; requires --value",
                         .usageText = "  tarn variable set <name> [flags]",
                         .argsUsage = "<name>",
                         .category = "MUTATING COMMANDS",
                         .flags = {common::orgScopeFlag(), cli::stringFlag("value", "variable value (required)"), flags::DryRun()},
                         .action = runSet}));
  // -y is the short form of --yes. The refusal without it uses the DeletionNeedsYes text above.
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete variable; requires --yes",
                         .argsUsage = "<name>",
                         .category = "DESTRUCTIVE COMMANDS",
                         .flags = {common::orgScopeFlag(), cli::boolFlag("yes", "confirm variable deletion (required)", {"y"})},
                         .action = runDelete}));
  return group;
}

}  // namespace tarn::commands::variable
