#include "internal/commands/commands.hpp"

#include <array>
#include <string>

#include "internal/commands/actions/actions.hpp"
#include "internal/commands/alias/alias.hpp"
#include "internal/commands/api/api.hpp"
#include "internal/commands/artifact/artifact.hpp"
#include "internal/commands/auth/auth.hpp"
#include "internal/commands/browse/browse.hpp"
#include "internal/commands/config/config.hpp"
#include "internal/commands/email/email.hpp"
#include "internal/commands/favorite/favorite.hpp"
#include "internal/commands/issue/issue.hpp"
#include "internal/commands/label/label.hpp"
#include "internal/commands/lectoria/lectoria.hpp"
#include "internal/commands/meta/meta.hpp"
#include "internal/commands/org/org.hpp"
#include "internal/commands/pages/pages.hpp"
#include "internal/commands/project/project.hpp"
#include "internal/commands/pull/pull.hpp"
#include "internal/commands/reference/reference.hpp"
#include "internal/commands/release/release.hpp"
#include "internal/commands/repo/repo.hpp"
#include "internal/commands/runner/runner.hpp"
#include "internal/commands/secret/secret.hpp"
#include "internal/commands/team/team.hpp"
#include "internal/commands/user/user.hpp"
#include "internal/commands/variable/variable.hpp"
#include "internal/commands/versioncmd/versioncmd.hpp"
#include "internal/commands/webhook/webhook.hpp"
#include "internal/commands/whoami/whoami.hpp"

namespace tarn::commands {

namespace {

namespace cli = platform::cli;
using Factory = std::shared_ptr<cmdutil::Factory>;
using Maker = std::unique_ptr<cli::Command> (*)(const Factory&);

constexpr std::string_view core = "CORE COMMANDS";
constexpr std::string_view automation = "AUTOMATION COMMANDS";
constexpr std::string_view additional = "ADDITIONAL COMMANDS";

// What the root's listing shows of a group, and how to make the group. A run makes only the
// groups it reaches, so `tarn --version` pays for none of the ~700 commands below them.
struct RootGroup {
  cli::Listing listing;
  Maker make;
};

// In root-help order; NewWithFactory places the groups in the same order. Browse, repo, pr
// and release are given the command factory.
constexpr std::array<RootGroup, 29> groups = {{
    {{.name = "auth", .usage = "Manage authentication state", .category = core}, [](const Factory&) { return auth::Command(); }},
    {{.name = "config", .usage = "Manage tarn configuration", .category = core}, [](const Factory&) { return config::Command(); }},
    {{.name = "alias", .usage = "Create command shortcuts", .category = core}, [](const Factory&) { return alias::Command(); }},
    {{.name = "version", .usage = "Print the tarn version", .category = core}, [](const Factory&) { return versioncmd::Command(); }},
    {{.name = "whoami", .usage = "Show the authenticated Tarnhold account", .category = core},
     [](const Factory&) { return whoami::Command(); }},
    {{.name = "browse", .usage = "Open Tarnhold resources in a browser", .category = core},
     [](const Factory& f) { return browse::CommandWithFactory(f); }},
    {{.name = "user", .usage = "Work with Tarnhold users", .category = additional}, [](const Factory&) { return user::Command(); }},
    {{.name = "email", .usage = "Work with authenticated user emails", .category = additional},
     [](const Factory&) { return email::Command(); }},
    {{.name = "repo", .usage = "Work with repositories", .category = core}, [](const Factory& f) { return repo::CommandWithFactory(f); }},
    {{.name = "pr", .usage = "Work with pull requests", .category = core}, [](const Factory& f) { return pull::CommandWithFactory(f); }},
    {{.name = "issue", .usage = "Work with issues", .category = core}, [](const Factory&) { return issue::Command(); }},
    {{.name = "project", .usage = "Work with repository projects and their columns", .category = core},
     [](const Factory&) { return project::Command(); }},
    {{.name = "label", .usage = "Work with repository labels", .category = core}, [](const Factory&) { return label::Command(); }},
    {{.name = "release", .usage = "Work with releases", .category = core},
     [](const Factory& f) { return release::CommandWithFactory(f); }},
    {{.name = "run", .usage = "Work with workflow runs", .category = automation}, [](const Factory&) { return actions::RunCommand(); }},
    {{.name = "workflow", .usage = "Work with workflows", .category = automation},
     [](const Factory&) { return actions::WorkflowCommand(); }},
    {{.name = "artifact", .usage = "Work with action artifacts", .category = automation},
     [](const Factory&) { return artifact::Command(); }},
    {{.name = "secret", .usage = "Work with secrets", .category = automation}, [](const Factory&) { return secret::Command(); }},
    {{.name = "variable", .usage = "Work with variables", .category = automation}, [](const Factory&) { return variable::Command(); }},
    {{.name = "runner", .usage = "Work with action runners", .category = automation}, [](const Factory&) { return runner::Command(); }},
    {{.name = "org", .usage = "Work with organizations", .category = additional}, [](const Factory&) { return org::Command(); }},
    {{.name = "team", .usage = "Work with teams", .category = additional}, [](const Factory&) { return team::Command(); }},
    {{.name = "favorite", .usage = "Work with favorite repositories", .category = additional},
     [](const Factory&) { return favorite::Command(); }},
    {{.name = "pages", .usage = "Work with Tarnhold Pages deployments", .category = automation},
     [](const Factory&) { return pages::Command(); }},
    {{.name = "webhook", .usage = "Work with repository, organization, and user webhooks", .category = automation},
     [](const Factory&) { return webhook::Command(); }},
    {{.name = "lectoria", .usage = "Work with Lectoria assignments", .category = additional},
     [](const Factory&) { return lectoria::Command(); }},
    {{.name = "reference", .usage = "Show the tarn command reference", .category = additional},
     [](const Factory&) { return reference::Command(); }},
    {{.name = "meta", .usage = "Expose machine-readable CLI metadata", .category = additional},
     [](const Factory&) { return meta::Command(); }},
    {{.name = "api", .usage = "Make an authenticated Tarnhold API request", .category = additional},
     [](const Factory&) { return api::Command(); }},
}};

constexpr auto listings = [] {
  std::array<cli::Listing, groups.size()> all;
  for (size_t i = 0; i < groups.size(); ++i) all[i] = groups[i].listing;
  return all;
}();

}  // namespace

std::string_view rootCategory(std::string_view name) {
  for (const RootGroup& group : groups) {
    if (group.listing.name == name) return group.listing.category;
  }
  return {};
}

CommandList NewWithFactory(std::shared_ptr<cmdutil::Factory> factory) {
  CommandList list;
  list.addListed(listings, [factory = std::move(factory)](size_t i) { return groups[i].make(factory); });
  categorize(list);
  return list;
}

void categorize(CommandList& commands) {
  // A listed command's category is its listing's, which this table gives.
  for (const cli::Subcommand& command : commands) {
    if (cli::Command* made = command.made()) made->category = std::string(rootCategory(made->name));
  }
}

}  // namespace tarn::commands
