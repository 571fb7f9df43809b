/*
 * Creates organization teams, lists teams with their members and repositories, and sets a team's
 * permission on a repository. The actions check their arguments before they ask for a client, so a
 * usage error shows even without a login. The three lists give common::RenderFetchedList a
 * function that fetches one page, a header, and a function for one row whose cells follow that
 * header. Only create has a preview; it branches off once the option is complete, so preview and
 * request are built from the same data.
 */
#include "internal/commands/team/team.hpp"

#include <string>
#include <vector>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/teams.hpp"

namespace tarn::commands::team {

namespace cli = platform::cli;
namespace text = platform::text;
using common::NewCommand;
using common::givenExactly;
using common::withPaging;
using platform::fail;
using platform::Result;

namespace {

// The data behind the success message of repo-permission, for output that is not plain text.
struct repoPayload {
  std::string Repo;
};

// The pointer only selects this overload by its type; it has no name and is never read.
constexpr auto jsonFields(const repoPayload*) {
  using namespace platform::json;
  return fields("repoPayload", field("repo", &repoPayload::Repo, Written::Always));
}

using common::pageOf;

Result<> runCreate(cli::Command& cmd) {
  // Trimmed before the check, so an argument of blanks counts as missing and the service gets the
  // name without outer spaces.
  const std::string org = text::trimSpace(cmd.Arg(0));
  const std::string name = text::trimSpace(cmd.Arg(1));
  // One message covers too few, too many and blank arguments.
  if (cmd.NArg() != 2 || org.empty() || name.empty()) {
    return fail("exactly one organization and team name are required");
  }
  // The text flags are copied unchecked; judging a permission or privacy value is left to the
  // service.
  tarnhold::CreateOrganizationTeamOption option{
      .Name = name,
      .Description = cmd.String("description"),
      .Permission = cmd.String("permission"),
      .Privacy = cmd.String("privacy"),
      .NotificationSetting = cmd.String("notification-setting"),
  };
  // Assigned only when the flag was used, so that the field otherwise keeps its default instead of
  // an explicitly given empty list. The same holds for the repositories.
  if (auto maintainers = cmd.StringList("maintainer"); !maintainers.empty()) option.Maintainers = maintainers;
  if (auto repos = cmd.StringList("repository"); !repos.empty()) option.RepoNames = repos;
  // Sent only when given, so that --can-create-org-repo=false reaches the service.
  if (cmd.IsSet("can-create-org-repo")) option.CanCreateOrgRepo = cmd.Bool("can-create-org-repo");

  // Stands before the client is made, so a preview needs no token.
  if (common::DryRun(cmd)) {
    // The escaping changes the string in place, hence the copy: org itself goes to the client call
    // below in its original form. If the name can't be escaped, TRY ends the command before
    // anything is printed.
    std::string segment = org;
    TRY(tarnhold::escapePathSegments(&segment));
    return common::RenderDryRun(cmd, common::DryRunPreview{
                                         .DryRun = true,
                                         .Command = "team create",
                                         .Method = "POST",
                                         .Path = "/orgs/" + segment + "/teams",
                                         .Body = TRY(common::dryRunBody(option)),
                                     });
  }
  const auto client = TRY(common::SDK(cmd));
  const tarnhold::Team team = TRY(tarnhold::CreateOrganizationTeam(client, org, option)).Value;
  // Shows the ID and slug the service assigned, which the user could not know from the input.
  const common::Rows rows = {{"ID", "NAME", "SLUG", "URL"},
                             {std::to_string(team.ID), team.Name, team.Slug, team.HTMLURL}};
  return common::RenderList(cmd, rows, team);
}

Result<> runList(cli::Command& cmd) {
  if (!givenExactly(cmd, 1)) return fail("exactly one organization is required");
  const std::string org = cmd.Arg(0);
  const auto client = TRY(common::SDK(cmd));
  // Takes the options by value because the client call wants a pointer to them, so every page
  // works on its own copy. The keep callback is handed through to the client, and pageOf turns the
  // reply into the form the list renderer takes.
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    return pageOf(tarnhold::ListOrganizationTeams(client, org, &opts, keep));
  };
  return common::RenderFetchedList(cmd, fetch, {"ID", "NAME", "PERMISSION"}, [](const tarnhold::Team& t) {
    return std::vector<std::string>{std::to_string(t.ID), t.Name, t.Permission};
  });
}

Result<> runMembers(cli::Command& cmd) {
  if (!givenExactly(cmd, 2)) return fail("exactly one organization and team are required");
  const auto client = TRY(common::SDK(cmd));
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    tarnhold::ListTeamMembersOptions o;
    // Copies the paging part into the larger options struct through its base class and leaves the
    // fields of the struct itself alone. Without this line each request would carry default
    // paging, and the list could not move on to the next page.
    static_cast<tarnhold::ListOptions&>(o) = opts;
    // Empty when --role is not given; a role is not checked here.
    o.Role = cmd.String("role");
    return pageOf(tarnhold::ListTeamMembers(client, cmd.Arg(0), cmd.Arg(1), &o, keep));
  };
  return common::RenderFetchedList(cmd, fetch, {"LOGIN", "NAME", "EMAIL"}, [](const tarnhold::User& u) {
    return std::vector<std::string>{u.Login, u.Name, u.Email};
  });
}

Result<> runRepos(cli::Command& cmd) {
  if (!givenExactly(cmd, 2)) return fail("exactly one organization and team are required");
  // Read once, so that the value checked is also the one sent with every page.
  const std::string direction = cmd.String("direction");
  // The comparison is exact, so "ASC" is refused. An empty direction passes and leaves the order
  // to the service. --sort has no such check, and its value is sent as given.
  if (!direction.empty() && direction != "asc" && direction != "desc") {
    return fail("invalid --direction value " + text::quote(direction) + "; expected asc or desc");
  }
  const auto client = TRY(common::SDK(cmd));
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    tarnhold::ListTeamRepositoriesOptions o;
    // Paging first, then the sort fields, as in runMembers.
    static_cast<tarnhold::ListOptions&>(o) = opts;
    o.Sort = cmd.String("sort");
    o.Direction = direction;
    return pageOf(tarnhold::ListTeamRepositories(client, cmd.Arg(0), cmd.Arg(1), &o, keep));
  };
  return common::RenderFetchedList(cmd, fetch, {"NAME", "VISIBILITY", "DEFAULT BRANCH"}, [](const tarnhold::Repository& r) {
    return std::vector<std::string>{r.Name, r.Visibility, r.DefaultBranch};
  });
}

Result<> runRepoPermission(cli::Command& cmd) {
  // Only the first two arguments are tested for being empty; the third is left to ParseRepo, which
  // has its own errors for a malformed repository.
  if (cmd.NArg() != 3 || cmd.Arg(0).empty() || cmd.Arg(1).empty()) {
    return fail("exactly one organization, team, and repository are required");
  }
  // The third argument alone names the repository: no --repo, no git.
  const flags::RepoRef repo = TRY(flags::ParseRepo(cmd.Arg(2), "", ""));
  const auto client = TRY(common::SDK(cmd));
  // The reply is dropped, since only success or failure matters here. An empty --permission is
  // passed on like any other value.
  TRY(tarnhold::AddOrUpdateTeamRepositoryPermissions(client, cmd.Arg(0), cmd.Arg(1), repo.Owner, repo.Name,
                                                     cmd.String("permission")));
  // The name is put together from the parsed parts, so owner "acme" and name "app" are reported as
  // "acme/app".
  return common::Success(cmd, "Updated team repository permission", repoPayload{repo.Owner + "/" + repo.Name});
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  // The name and usage come from listing, and there is nothing to add to them.
  auto group = NewCommand(listing, {});
  group->add(NewCommand({
      .name = "create",
      .usage = "Create an organization team (organization owner required)",
      .argsUsage = "<org> <name>",
      .flags = {cli::stringFlag("description", ""),
                cli::stringListFlag("maintainer", "maintainer login; repeat for multiple users"),
                cli::stringListFlag("repository", "repository name; repeat for multiple repositories"),
                cli::stringFlag("permission", ""), cli::stringFlag("privacy", ""),
                cli::stringFlag("notification-setting", ""), cli::boolFlag("can-create-org-repo", ""),
                flags::DryRun()},
      .action = runCreate,
  }));
  group->add(NewCommand({.name = "list",
                         .usage = "List organization teams",
                         .argsUsage = "<org>",
                         .flags = withPaging(),
                         .action = runList}));
  // withPaging joins the command's own flags with the paging flags. The run functions read flags
  // by name, so a flag renamed here must be renamed there as well.
  group->add(NewCommand({.name = "members",
                         .usage = "List team members",
                         .argsUsage = "<org> <team>",
                         .flags = withPaging({cli::stringFlag("role", "filter by team role")}),
                         .action = runMembers}));
  group->add(NewCommand({.name = "repos",
                         .usage = "List team repositories",
                         .argsUsage = "<org> <team>",
                         .flags = withPaging({cli::stringFlag("sort", ""), cli::stringFlag("direction", "")}),
                         .action = runRepos}));
  // Takes the repository as an argument and declares no --repo flag, in line with how
  // runRepoPermission parses it.
  group->add(NewCommand({.name = "repo-permission",
                         .usage = "Set team repository permission",
                         .argsUsage = "<org> <team> <owner/repo>",
                         .flags = {cli::stringFlag("permission", "")},
                         .action = runRepoPermission}));
  return group;
}

}  // namespace tarn::commands::team
