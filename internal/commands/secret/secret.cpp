#include "internal/commands/secret/secret.hpp"

#include <string>
#include <vector>

#include "internal/commands/common/common.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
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

struct statusPayload {
  std::string Status = "ok";
};

constexpr auto jsonFields(const statusPayload*) {
  using namespace platform::json;
  return fields("statusPayload", field("status", &statusPayload::Status, Written::Always));
}

common::Rows secretRows(const platform::json::List<tarnhold::Secret>& secrets) {
  common::Rows rows{{"NAME", "CREATED"}};
  for (const auto& s : platform::json::present(secrets)) rows.push_back({s.Name, s.CreatedAt});
  return rows;
}

common::Rows oneRow(const tarnhold::Secret& s) { return {{"NAME", "CREATED"}, {s.Name, s.CreatedAt}}; }

// The name first, then the value: the order in which the user meets the messages.
Result<> requireSecret(const std::string& name, const std::string& value) {
  if (name.empty()) return fail("secret name is required");
  if (value.empty()) return fail("--encrypted-value is required");
  return {};
}

Result<> dryRunRepoSet(cli::Command& cmd) {
  auto resolved = TRY(flags::ResolveRepo(cmd));
  const auto& repo = resolved.Repo;
  std::string name = cmd.Arg(0);
  TRY(requireSecret(name, cmd.String("encrypted-value")));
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

// The steps after the client; `scope` holds the operations of one scope.
template <class Scope>
Result<> runOp(cli::Command& cmd, const std::string& op, const Scope& scope) {
  if (op == "list") {
    auto list = TRY(common::FetchEnvelope(cmd, &tarnhold::SecretList::Secrets, scope.list));
    return common::RenderList(cmd, secretRows(list.Secrets), list);
  }
  std::string name = cmd.Arg(0);
  if (op == "view") {
    if (name.empty()) return fail("secret name is required");
    auto reply = TRY(scope.get(name));
    return common::RenderList(cmd, oneRow(reply.Value), reply.Value);
  }
  if (op == "set") {
    tarnhold::CreateOrUpdateSecretOptions opts{cmd.String("encrypted-value")};
    TRY(requireSecret(name, opts.EncryptedValue));
    auto reply = TRY(scope.set(name, opts));
    return common::RenderList(cmd, oneRow(reply.Value), reply.Value);
  }
  if (op == "delete") {
    if (name.empty()) return fail("secret name is required");
    if (!cmd.Bool("yes")) return fail("secret deletion requires --yes");
    TRY(scope.remove(name));
    return common::Success(cmd, "Deleted secret " + name, statusPayload{});
  }
  return fail("unsupported secret operation");
}

template <class List, class Get, class Set, class Remove>
struct scopeOps {
  List list;
  Get get;
  Set set;
  Remove remove;
};
template <class... F>
scopeOps(F...) -> scopeOps<F...>;

Result<> runRepo(cli::Command& cmd, const tarnhold::Client& c, const std::string& op) {
  auto resolved = TRY(flags::ResolveRepo(cmd));
  const std::string owner = resolved.Repo.Owner, repo = resolved.Repo.Name;
  if (op == "list") TRY(common::RequireNoArgs(cmd));
  return runOp(cmd, op,
               scopeOps{[&](tarnhold::ListOptions* o) { return tarnhold::ListRepositorySecrets(c, owner, repo, o); },
                        [&](const std::string& n) { return tarnhold::GetRepositorySecret(c, owner, repo, n); },
                        [&](const std::string& n, const tarnhold::CreateOrUpdateSecretOptions& o) {
                          return tarnhold::CreateOrUpdateRepositorySecret(c, owner, repo, n, &o);
                        },
                        [&](const std::string& n) { return tarnhold::DeleteRepositorySecret(c, owner, repo, n); }});
}

// No repository resolution, and a list ignores positional arguments.
Result<> runOrg(cli::Command& cmd, const tarnhold::Client& c, const std::string& org, const std::string& op) {
  return runOp(cmd, op,
               scopeOps{[&](tarnhold::ListOptions* o) { return tarnhold::ListOrganizationSecrets(c, org, o); },
                        [&](const std::string& n) { return tarnhold::GetOrganizationSecret(c, org, n); },
                        [&](const std::string& n, const tarnhold::CreateOrUpdateSecretOptions& o) {
                          return tarnhold::CreateOrUpdateOrganizationSecret(c, org, n, &o);
                        },
                        [&](const std::string& n) { return tarnhold::DeleteOrganizationSecret(c, org, n); }});
}

cli::Action run(std::string op) {
  return [op](cli::Command& cmd) -> Result<> {
    const std::string org = cmd.String("org");
    if (common::DryRun(cmd) && op == "set") {
      if (!org.empty()) return fail("unsupported dry-run for secret set");
      return dryRunRepoSet(cmd);
    }
    auto client = TRY(common::SDK(cmd));
    if (!org.empty()) return runOrg(cmd, client, org, op);
    return runRepo(cmd, client, op);
  };
}

cli::Flag orgScopeFlag() {
  return cli::stringFlag("org", "organization scope; defaults to repository scope");
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand({
      .name = "secret",
      .usage = "Work with secrets",
      .usageText = "  tarn secret <command> [flags]",
      .description = "List, view, set, and delete repository or organization secrets.",
      .metadata = common::Examples("tarn secret list -R owner/repo", "tarn secret view -R owner/repo TOKEN",
                                   "tarn secret set -R owner/repo TOKEN --encrypted-value <ciphertext>",
                                   "tarn secret delete -R owner/repo TOKEN --yes",
                                   "tarn secret list --org acme", "tarn secret delete --org acme TOKEN --yes"),
  });
  auto listFlags = flags::PaginationFlags();
  listFlags.push_back(orgScopeFlag());
  group->add(NewCommand({.name = "list",
                         .usage = "List secrets",
                         .category = "GENERAL COMMANDS",
                         .flags = std::move(listFlags),
                         .action = run("list")}));
  group->add(NewCommand({.name = "view",
                         .usage = "View secret",
                         .argsUsage = "<name>",
                         .category = "TARGETED COMMANDS",
                         .flags = {orgScopeFlag()},
                         .action = run("view")}));
  group->add(NewCommand({.name = "set",
                         .usage = "Create or update secret; requires --encrypted-value",
                         .usageText = "  tarn secret set <name> [flags]",
                         .argsUsage = "<name>",
                         .category = "MUTATING COMMANDS",
                         .flags = {orgScopeFlag(),
                                   cli::stringFlag("encrypted-value", "encrypted secret value (required)"),
                                   flags::DryRun()},
                         .action = run("set")}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete secret; requires --yes",
                         .argsUsage = "<name>",
                         .category = "DESTRUCTIVE COMMANDS",
                         .flags = {orgScopeFlag(), cli::boolFlag("yes", "confirm secret deletion (required)", {"y"})},
                         .action = run("delete")}));
  return group;
}

}  // namespace tarn::commands::secret
