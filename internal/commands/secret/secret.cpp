/*
 * Lists, views, sets and deletes secrets of a repository or an organization. The work common to
 * both scopes lies in the constant secrets, whose methods take a pair of client functions, the
 * repository's first and the organization's second, and whose messages are filled in here. What
 * remains local is the table shape, the check of name and value, and the preview of set. The
 * encrypted value goes to the service, but the rows and the preview are built without it.
 */
#include "internal/commands/secret/secret.hpp"

#include <string>
#include <vector>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/org_or_repo.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "platform/http/url.hpp"
#include "tarnhold/secrets.hpp"

namespace tarn::commands::secret {

namespace cli = platform::cli;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

// constexpr: laid out by the compiler, not set up at every start.
constexpr common::OrgOrRepo secrets{{
    .NameRequired = "secret name is required",
    .DeletionNeedsYes = "secret deletion requires --yes",
    .Deleted = "Deleted secret ",
    .DryRunInOrg = "unsupported dry-run for secret set",
}};

// The header is the first row, so an empty list still prints "NAME  CREATED".
common::Rows secretRows(const platform::json::List<tarnhold::Secret>& list) {
  common::Rows rows{{"NAME", "CREATED"}};
  for (const auto& s : platform::json::present(list)) rows.push_back({s.Name, s.CreatedAt});
  return rows;
}

// Repeats the header of secretRows; change the two together, or list and view will show different
// columns.
common::Rows oneRow(const tarnhold::Secret& s) { return {{"NAME", "CREATED"}, {s.Name, s.CreatedAt}}; }

// The name first, then the value: the order in which the user meets the messages.
Result<> requireSecret(const std::string& name, const std::string& value) {
  TRY(common::requiredValue(name, "secret name"));
  TRY(common::requiredValue(value, "--encrypted-value"));
  return {};
}

// Makes no client, so a preview works without a login and sends nothing.
Result<> dryRunRepoSet(cli::Command& cmd) {
  auto resolved = TRY(flags::ResolveRepo(cmd));
  const auto& repo = resolved.Repo;
  std::string name = cmd.Arg(0);
  // The same check as in the real call, so a preview fails for the same missing name or value.
  TRY(requireSecret(name, cmd.String("encrypted-value")));
  // The name is escaped as a single path segment: "A/B" becomes "A%2FB", where a bare slash would
  // point to another path. The query names its parameter but shows a fixed placeholder for the
  // value, since previews tend to end up in logs.
  common::DryRunPreview preview{
      .DryRun = true,
      .Command = "secret set",
      .Method = "PUT",
      .Path = "/repos/" + repo.Owner + "/" + repo.Name + "/actions/secrets/" +
              platform::http::pathSegmentEscape(name),
      .Query = std::map<std::string, std::string>{{"encrypted_value", "<redacted>"}},
      .Repo = common::DryRunRepoFromRef(repo),
  };
  return common::RenderDryRun(cmd, std::move(preview));
}

Result<> runList(cli::Command& cmd) {
  // The member pointer names the list inside the reply, so that the envelope around it, with its
  // total count, can be printed in JSON.
  return secrets.list(cmd, &tarnhold::SecretList::Secrets, secretRows, tarnhold::ListRepositorySecrets,
                      tarnhold::ListOrganizationSecrets);
}

Result<> runView(cli::Command& cmd) {
  return secrets.get(cmd, oneRow, tarnhold::GetRepositorySecret, tarnhold::GetOrganizationSecret);
}

Result<> runSet(cli::Command& cmd) {
  // The preview function covers repositories only; for an organization the handler has the
  // DryRunInOrg message instead. The lambda is the real call and gets the chosen target.
  return secrets.set(cmd, dryRunRepoSet, [&](const common::OrgOrRepoTarget& at) -> Result<> {
    const std::string name = cmd.Arg(0);
    const tarnhold::CreateOrUpdateSecretOptions opts{cmd.String("encrypted-value")};
    // Needed here too, because the real call does not pass through dryRunRepoSet. It stands before
    // the request, so a missing value never reaches the service.
    TRY(requireSecret(name, opts.EncryptedValue));
    // The target picks one of the two functions and puts the owner arguments in front; the name
    // and options are the same for both. The options are passed by address and must live until the
    // call returns.
    auto reply = TRY(at.call(tarnhold::CreateOrUpdateRepositorySecret, tarnhold::CreateOrUpdateOrganizationSecret,
                             name, &opts));
    // Prints the record the service returned, not a success message, so --quiet leaves it visible.
    return common::RenderList(cmd, oneRow(reply.Value), reply.Value);
  });
}

Result<> runDelete(cli::Command& cmd) {
  // The demand for --yes and the final message come from the texts in secrets.
  return secrets.remove(cmd, tarnhold::DeleteRepositorySecret, tarnhold::DeleteOrganizationSecret);
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {.usageText = "  tarn secret <command> [flags]",
      .description = "List, view, set, and delete repository or organization secrets.",
      .metadata = common::Examples("tarn secret list -R owner/repo", "tarn secret view -R owner/repo TOKEN",
                                   "tarn secret set -R owner/repo TOKEN --encrypted-value <ciphertext>",
                                   "tarn secret delete -R owner/repo TOKEN --yes",
                                   "tarn secret list --org acme", "tarn secret delete --org acme TOKEN --yes"),
  });
  // The paging flags are kept in a local list so that --org can be added to them.
  auto listFlags = flags::PaginationFlags();
  listFlags.push_back(common::orgScopeFlag());
  group->add(NewCommand({.name = "list",
                         .usage = "List secrets",
                         .category = "GENERAL COMMANDS",
                         .flags = std::move(listFlags),
                         .action = runList}));
  group->add(NewCommand({.name = "view",
                         .usage = "View secret",
                         .argsUsage = "<name>",
                         .category = "TARGETED COMMANDS",
                         .flags = {common::orgScopeFlag()},
                         .action = runView}));
  // The help text calls --encrypted-value required, but the flag itself doesn't enforce it;
  // requireSecret does, which lets a missing name be reported first.
  group->add(NewCommand({.name = "set",
                         .usage = "Create or update secret; requires --encrypted-value",
                         .usageText = "  tarn secret set <name> [flags]",
                         .argsUsage = "<name>",
                         .category = "MUTATING COMMANDS",
                         .flags = {common::orgScopeFlag(),
                                   cli::stringFlag("encrypted-value", "encrypted secret value (required)"),
                                   flags::DryRun()},
                         .action = runSet}));
  // --yes is declared on this command alone.
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete secret; requires --yes",
                         .argsUsage = "<name>",
                         .category = "DESTRUCTIVE COMMANDS",
                         .flags = {common::orgScopeFlag(), cli::boolFlag("yes", "confirm secret deletion (required)", {"y"})},
                         .action = runDelete}));
  return group;
}

}  // namespace tarn::commands::secret
