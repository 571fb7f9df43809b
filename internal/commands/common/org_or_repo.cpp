/*
 * Implements the checks that run before a command's library call. Each returns its error at once,
 * so the order in which the callers invoke them decides which error the user sees.
 */
#include "internal/commands/common/org_or_repo.hpp"

namespace tarn::commands::common {

namespace cli = platform::cli;
using platform::fail;
using platform::Result;

cli::Flag orgScopeFlag() { return cli::stringFlag("org", "organization scope; defaults to repository scope"); }

Result<OrgOrRepoTarget> OrgOrRepo::target(const cli::Command& command) const {
  OrgOrRepoTarget at{.Client = TRY(SDK(command)), .Org = command.String("org")};
  // With --org no repository is resolved, so the command also works where none can be found.
  if (at.Org.empty()) at.Repo = TRY(flags::ResolveRepo(command)).Repo;
  return at;
}

Result<std::string> OrgOrRepo::name(const cli::Command& command) const {
  std::string named = command.Arg(0);
  // A missing argument and an empty one are refused alike.
  if (named.empty()) return fail(std::string(messages_.NameRequired));
  return named;
}

Result<> OrgOrRepo::refuseDryRunInOrg(const cli::Command& command) const {
  if (!command.String("org").empty()) return fail(std::string(messages_.DryRunInOrg));
  return {};
}

Result<> OrgOrRepo::requireYes(const cli::Command& command) const {
  if (!command.Bool("yes")) return fail(std::string(messages_.DeletionNeedsYes));
  return {};
}

}  // namespace tarn::commands::common
