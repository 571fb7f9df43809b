/*
 * Builds the `repo` command tree and carries out list, create, view, edit and delete; the other
 * children come from their own builder functions. An action checks its arguments and flags, asks
 * common::SDK for a client, calls the service and renders the result. TRY hands a failure straight
 * back to the caller, so the order of the checks is the order in which a user meets the errors.
 * For create, a dry run ends before a client is made.
 */
#include "internal/commands/repo/repo.hpp"

#include <map>
#include <optional>

#include <fmt/format.h>

#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/commands/repo/shared.hpp"
#include "internal/flags/flags.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/orgs.hpp"
#include "tarnhold/repositories.hpp"

namespace tarn::commands::repo {

namespace cli = platform::cli;
namespace text = platform::text;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

// The flag stays declared although it is unsupported, so the parser accepts it and runList can
// refuse it with a message of its own.
cli::Flag hiddenFlag(std::string name) {
  auto f = cli::stringFlag(std::move(name), "unsupported in API v1.11");
  f.hidden = true;
  return f;
}

// Passes the repository twice: as a one-element list turned into table rows, and as the bare
// object rather than a list.
Result<> renderRepo(const cli::Command& cmd, const tarnhold::Repository& repo) {
  return common::RenderList(cmd, repoRows({repo}), repo);
}

// Values are matched exactly, so "DESC" and " all" are refused, while an empty value passes. The
// order inside each list is the order the error message prints, as in "expected one of asc, desc".
// The static table is built on the first call and shared afterwards.
const EnumFlags& userRepositoryListFlags() {
  static const EnumFlags table = {
      {"type", {"all", "owner", "member"}},
      {"sort", {"created", "updated", "pushed", "full_name"}},
      {"direction", {"asc", "desc"}},
  };
  return table;
}

Result<> validateUserRepositoryListFlags(const cli::Command& cmd) {
  return validateEnumFlags(cmd, userRepositoryListFlags());
}

Result<> runList(cli::Command& cmd) {
  if (cmd.NArg() > 1) return fail("expected at most one username");
  // Trimming decides the mode: `ls "  "` lists the login's own repositories, and " bob " lists
  // those of bob.
  const std::string username = text::trimSpace(cmd.Arg(0));
  if (username.empty()) {
    // The first flag in this order is the one reported, so --sort together with --visibility names
    // --visibility. IsSet asks whether the flag was given, not whether it has a value, so
    // `--before=` is refused as well.
    for (std::string_view name : {"visibility", "type", "sort", "direction", "affiliation", "since", "before"}) {
      if (cmd.IsSet(name)) {
        return fail(fmt::format("--{} is unsupported for authenticated repository listing in API v1.11; omit it or "
                                "specify a username for supported --type/--sort/--direction filters",
                                name));
      }
    }
  } else {
    // These are refused ahead of the value check below: `bob --since 2024 --direction DESC`
    // reports the unsupported flags, not the bad direction.
    for (std::string_view name : {"visibility", "affiliation", "since", "before"}) {
      if (cmd.IsSet(name)) return fail("--visibility, --affiliation, --since, and --before are unsupported in API v1.11");
    }
    TRY(validateUserRepositoryListFlags(cmd));
  }
  auto client = TRY(common::SDK(cmd));
  // RenderFetchedList picks the page and page size, and this lambda turns them into the matching
  // service call. With `--per-page 2 --limit 3` it is asked for pages 1 and 2, two rows each, and
  // three rows are printed. It captures locals by reference, so it must not outlive runList.
  auto fetch = [&](tarnhold::ListOptions lo, const auto& keep) -> Result<common::Page<tarnhold::Repository>> {
    if (!username.empty()) {
      tarnhold::ListUserRepositoriesOptions opts;
      opts.Page = lo.Page;
      opts.PerPage = lo.PerPage;
      // A flag that was not given yields an empty string here, and empty filters are left out of
      // the query.
      opts.Type = cmd.String("type");
      opts.Sort = cmd.String("sort");
      opts.Direction = cmd.String("direction");
      return pageOf(tarnhold::ListUserRepositories(client, username, &opts, keep));
    }
    tarnhold::ListRepositoriesOptions opts;
    opts.Page = lo.Page;
    opts.PerPage = lo.PerPage;
    return pageOf(tarnhold::ListAuthenticatedUserRepositories(client, &opts, keep));
  };
  return common::RenderFetchedList(cmd, fetch, repoHeader(), repoRow);
}

Result<> runCreate(cli::Command& cmd) {
  const std::string name = TRY(common::requiredArg(cmd, 0, "repository name"));
  // Keeps "not given" apart from "given but blank": a blank --org is an error instead of quietly
  // creating the repository under the user's own account.
  std::optional<std::string> org;
  if (cmd.IsSet("org")) {
    org = text::trimSpace(cmd.String("org"));
    if (org->empty()) return fail("--org cannot be blank");
  }
  tarnhold::CreateRepositoryOption option;
  option.Name = name;
  // Description is a plain string, so an empty value and a missing flag look alike and neither is
  // sent. The two booleans do keep the difference: `--private=false` sends false, and no flag
  // sends nothing.
  option.Description = cmd.String("description");
  option.Private = givenBool(cmd, "private");
  option.AutoInit = givenBool(cmd, "auto-init");

  tarnhold::Repository created;
  if (org) {
    // The organization call has its own option type, so the fields are copied one by one. A field
    // added to the option above must be copied here too, or requests with --org will lack it.
    tarnhold::CreateOrganizationRepositoryOption orgOption;
    orgOption.Name = option.Name;
    orgOption.Description = option.Description;
    orgOption.Private = option.Private;
    orgOption.AutoInit = option.AutoInit;
    if (common::DryRun(cmd)) {
      // The preview has to spell out the path itself, so it escapes a copy in place: "my team"
      // becomes my%20team, and ".." is an error. The real call below gets the unescaped name.
      std::string segment = *org;
      TRY(tarnhold::escapePathSegments(&segment));
      return common::RenderDryRun(cmd, {.DryRun = true,
                                        .Command = "repo create",
                                        .Method = "POST",
                                        .Path = "/orgs/" + segment + "/repos",
                                        .Body = TRY(common::dryRunBody(orgOption))});
    }
    auto client = TRY(common::SDK(cmd));
    created = TRY(tarnhold::CreateOrganizationRepository(client, *org, orgOption)).Value;
  } else {
    if (common::DryRun(cmd)) {
      return common::RenderDryRun(cmd, {.DryRun = true,
                                        .Command = "repo create",
                                        .Method = "POST",
                                        .Path = "/user/repos",
                                        .Body = TRY(common::dryRunBody(option))});
    }
    auto client = TRY(common::SDK(cmd));
    created = TRY(tarnhold::CreateRepository(client, option)).Value;
  }
  return renderRepo(cmd, created);
}

Result<> runView(cli::Command& cmd) {
  // Resolved before the client is made, so a malformed or conflicting repository is reported even
  // without a login.
  auto resolved = TRY(flags::ResolveExplicitRepo(cmd));
  auto client = TRY(common::SDK(cmd));
  auto repo = TRY(tarnhold::GetRepository(client, resolved.Repo.Owner, resolved.Repo.Name)).Value;
  return renderRepo(cmd, repo);
}

Result<> runUpdate(cli::Command& cmd) {
  auto resolved = TRY(flags::ResolveExplicitRepo(cmd));
  auto client = TRY(common::SDK(cmd));
  tarnhold::UpdateRepositoryOption option;
  // The given* helpers leave a field unset unless its flag was used. `--description=` therefore
  // sends an empty description, an omitted flag leaves that field out of the request, and an edit
  // without any flags sends `{}`.
  option.Name = givenString(cmd, "name");
  option.Description = givenString(cmd, "description");
  option.Private = givenBool(cmd, "private");
  option.Archived = givenBool(cmd, "archived");
  option.DefaultBranch = givenString(cmd, "default-branch");
  auto repo = TRY(tarnhold::UpdateRepository(client, resolved.Repo.Owner, resolved.Repo.Name, option)).Value;
  return renderRepo(cmd, repo);
}

// The repository is resolved before the confirmation is checked, so a bare `delete` with no
// repository to find reports that rather than the missing --yes.
Result<> runDelete(cli::Command& cmd) {
  auto resolved = TRY(flags::ResolveExplicitRepo(cmd));
  // Refused before any client, so a missing login never hides the need to confirm.
  if (!cmd.Bool("yes")) return fail("repository deletion requires --yes");
  auto client = TRY(common::SDK(cmd));
  TRY(tarnhold::DeleteRepository(client, resolved.Repo.Owner, resolved.Repo.Name));
  // The delete call's result is dropped, so both the message and the JSON form are built from the
  // resolved name, as in {"deleted":"acme/tools"}.
  const std::string fullName = resolved.Repo.String();
  return common::Success(cmd, "Deleted repository " + fullName,
                         std::map<std::string, std::string>{{"deleted", fullName}});
}

}  // namespace

// runList looks these flags up by their literal names, so a rename here has to be made there as
// well.
CommandPtr listCommand() {
  auto flags = withPaging({});
  flags.push_back(hiddenFlag("visibility"));
  flags.push_back(cli::stringFlag("type", "filter specified user's repositories by type; requires username"));
  flags.push_back(cli::stringFlag("sort", "sort user repositories by created, updated, pushed, or full_name"));
  flags.push_back(cli::stringFlag("direction", "sort direction: asc or desc"));
  flags.push_back(hiddenFlag("affiliation"));
  flags.push_back(hiddenFlag("since"));
  flags.push_back(hiddenFlag("before"));
  return NewCommand({.name = "list",
                     .aliases = {"ls"},
                     .usage = "List repositories for the authenticated or specified user",
                     .argsUsage = "[<username>]",
                     .flags = std::move(flags),
                     .action = runList});
}

CommandPtr createCommand() {
  return NewCommand({.name = "create",
                     .usage = "Create a repository",
                     .argsUsage = "<name>",
                     .flags = {cli::stringFlag("description", "repository description"),
                               cli::boolFlag("private", "create a private repository"),
                               cli::boolFlag("auto-init", "initialize repository"),
                               cli::stringFlag("org", "create repository in organization"), flags::DryRun()},
                     .action = runCreate});
}

CommandPtr viewCommand() {
  return NewCommand({.name = "view", .usage = "View a repository", .argsUsage = "[<owner/repo>]", .action = runView});
}

// The command users type is `edit`. It has no preview flag, so running it sends the change.
CommandPtr updateCommand() {
  return NewCommand({.name = "edit",
                     .usage = "Edit a repository",
                     .argsUsage = "[<owner/repo>]",
                     .flags = {cli::stringFlag("name", "new repository name"),
                               cli::stringFlag("description", "repository description"),
                               cli::boolFlag("private", "set repository private"),
                               cli::boolFlag("archived", "archive repository"),
                               cli::stringFlag("default-branch", "default branch")},
                     .action = runUpdate});
}

CommandPtr deleteCommand() {
  return NewCommand({.name = "delete",
                     .aliases = {"rm"},
                     .usage = "Delete a repository",
                     .argsUsage = "[<owner/repo>]",
                     .flags = {cli::boolFlag("yes", "confirm deletion", {"y"})},
                     .action = runDelete});
}

// Children are listed in the order they are added, and a test pins that order. The factory is
// moved into clone, so it must not be used after that line; another child that needs it has to get
// a copy earlier.
std::unique_ptr<cli::Command> CommandWithFactory(std::shared_ptr<cmdutil::Factory> factory) {
  auto group = NewCommand(listing, {.description = "List, create, inspect, edit, delete, and manage repository resources."});
  group->add(listCommand());
  group->add(cloneCommand(std::move(factory)));
  group->add(createCommand());
  group->add(viewCommand());
  group->add(updateCommand());
  group->add(deleteCommand());
  group->add(migrateCommand());
  group->add(migrationStatusCommand());
  group->add(branchesCommand());
  group->add(commitsCommand());
  group->add(contentsCommand());
  group->add(collaboratorsCommand());
  group->add(forkCommand());
  group->add(languagesCommand());
  group->add(refsCommand());
  group->add(gitCommitCommand());
  group->add(treeCommand());
  return group;
}

}  // namespace tarn::commands::repo
