#include "internal/commands/variable/variable.hpp"

#include <string>
#include <vector>

#include "internal/commands/common/common.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "tarnhold/actions.hpp"

namespace tarn::commands::variable {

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

common::Rows variableRows(const platform::json::List<tarnhold::Variable>& variables) {
  common::Rows rows{{"NAME", "VALUE"}};
  for (const auto& v : platform::json::present(variables)) rows.push_back({v.Name, v.Value});
  return rows;
}

Result<> requireValue(const std::string& name, const std::string& value) {
  if (name.empty()) return fail("variable name is required");
  if (value.empty()) return fail("--value is required");
  return {};
}

Result<> dryRunRepoSet(cli::Command& cmd) {
  auto resolved = TRY(flags::ResolveRepo(cmd));
  const auto& repo = resolved.Repo;
  tarnhold::CreateVariableOption body{.Name = cmd.Arg(0), .Value = cmd.String("value")};
  TRY(requireValue(body.Name, body.Value));
  return common::RenderDryRun(cmd, {
                                       .DryRun = true,
                                       .Command = "variable set",
                                       .Method = "POST",
                                       .Path = "/repos/" + repo.Owner + "/" + repo.Name + "/actions/variables",
                                       .Body = TRY(common::dryRunBody(body)),
                                       .Repo = common::DryRunRepoFromRef(repo),
                                   });
}

// The steps after the client; `scope` holds the operations of one scope.
template <class Scope>
Result<> runOp(cli::Command& cmd, const std::string& op, const Scope& scope) {
  if (op == "list") {
    auto list = TRY(common::FetchEnvelope(cmd, &tarnhold::VariableList::Variables, scope.list));
    return common::RenderList(cmd, variableRows(list.Variables), list);
  }
  std::string name = cmd.Arg(0);
  if (op == "get") {
    if (name.empty()) return fail("variable name is required");
    auto reply = TRY(scope.get(name));
    return common::RenderList(cmd, {{"NAME", "VALUE"}, {reply.Value.Name, reply.Value.Value}}, reply.Value);
  }
  if (op == "set") {
    std::string value = cmd.String("value");
    TRY(requireValue(name, value));
    TRY(scope.set(name, value));
    return common::Success(cmd, "Set variable " + name, statusPayload{});
  }
  if (op == "delete") {
    if (name.empty()) return fail("variable name is required");
    if (!cmd.Bool("yes")) return fail("variable deletion requires --yes");
    TRY(scope.remove(name));
    return common::Success(cmd, "Deleted variable " + name, statusPayload{});
  }
  return fail("unsupported variable operation");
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
               scopeOps{[&](tarnhold::ListOptions* o) { return tarnhold::ListRepositoryVariables(c, owner, repo, o); },
                        [&](const std::string& n) { return tarnhold::GetRepositoryVariable(c, owner, repo, n); },
                        [&](const std::string& n, const std::string& v) {
                          return tarnhold::CreateRepositoryVariable(c, owner, repo, n, v);
                        },
                        [&](const std::string& n) { return tarnhold::DeleteRepositoryVariable(c, owner, repo, n); }});
}

// No repository resolution, and a list ignores positional arguments.
Result<> runOrg(cli::Command& cmd, const tarnhold::Client& c, const std::string& org, const std::string& op) {
  return runOp(cmd, op,
               scopeOps{[&](tarnhold::ListOptions* o) { return tarnhold::ListOrganizationVariables(c, org, o); },
                        [&](const std::string& n) { return tarnhold::GetOrganizationVariable(c, org, n); },
                        [&](const std::string& n, const std::string& v) {
                          return tarnhold::CreateOrganizationVariable(c, org, n, v);
                        },
                        [&](const std::string& n) { return tarnhold::DeleteOrganizationVariable(c, org, n); }});
}

cli::Action run(std::string op) {
  return [op](cli::Command& cmd) -> Result<> {
    const std::string org = cmd.String("org");
    if (common::DryRun(cmd) && op == "set") {
      if (!org.empty()) return fail("unsupported dry-run for variable set");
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
      .name = "variable",
      .usage = "Work with variables",
      .usageText = "  tarn variable <command> [flags]",
      .description = "List, get, set, and delete repository or organization variables.",
      .metadata = common::Examples("tarn variable list -R owner/repo", "tarn variable get -R owner/repo ENV",
                                   "tarn variable set -R owner/repo ENV --value prod",
                                   "tarn variable delete -R owner/repo ENV --yes", "tarn variable list --org acme",
                                   "tarn variable delete --org acme ENV --yes"),
  });
  auto listFlags = flags::PaginationFlags();
  listFlags.push_back(orgScopeFlag());
  group->add(NewCommand({.name = "list",
                         .usage = "List variables",
                         .category = "GENERAL COMMANDS",
                         .flags = std::move(listFlags),
                         .action = run("list")}));
  group->add(NewCommand({.name = "get",
                         .usage = "Get variable",
                         .argsUsage = "<name>",
                         .category = "TARGETED COMMANDS",
                         .flags = {orgScopeFlag()},
                         .action = run("get")}));
  group->add(NewCommand({.name = "set",
                         .usage = "Set variable; requires --value",
                         .usageText = "  tarn variable set <name> [flags]",
                         .argsUsage = "<name>",
                         .category = "MUTATING COMMANDS",
                         .flags = {orgScopeFlag(), cli::stringFlag("value", "variable value (required)"), flags::DryRun()},
                         .action = run("set")}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete variable; requires --yes",
                         .argsUsage = "<name>",
                         .category = "DESTRUCTIVE COMMANDS",
                         .flags = {orgScopeFlag(), cli::boolFlag("yes", "confirm variable deletion (required)", {"y"})},
                         .action = run("delete")}));
  return group;
}

}  // namespace tarn::commands::variable
