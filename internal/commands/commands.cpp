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

// What the root listing shows of a group, and how to make the group. A run builds only the
// groups it reaches, so `tarn --version` pays for none of the ~700 commands below them.
struct RootGroup {
  std::string_view name;
  std::string_view usage;
  std::string_view category;
  Maker make;
};

// In root-help order; NewWithFactory places the groups in the same order. Browse, repo, pr
// and release are given the command factory.
constexpr std::array<RootGroup, 29> groups = {{
    {"auth", "Manage authentication state", core, [](const Factory&) { return auth::Command(); }},
    {"config", "Manage tarn configuration", core, [](const Factory&) { return config::Command(); }},
    {"alias", "Create command shortcuts", core, [](const Factory&) { return alias::Command(); }},
    {"version", "Print the tarn version", core, [](const Factory&) { return versioncmd::Command(); }},
    {"whoami", "Show the authenticated Tarnhold account", core,
     [](const Factory&) { return whoami::Command(); }},
    {"browse", "Open Tarnhold resources in a browser", core,
     [](const Factory& f) { return browse::CommandWithFactory(f); }},
    {"user", "Work with Tarnhold users", additional, [](const Factory&) { return user::Command(); }},
    {"email", "Work with authenticated user emails", additional,
     [](const Factory&) { return email::Command(); }},
    {"repo", "Work with repositories", core, [](const Factory& f) { return repo::CommandWithFactory(f); }},
    {"pr", "Work with pull requests", core, [](const Factory& f) { return pull::CommandWithFactory(f); }},
    {"issue", "Work with issues", core, [](const Factory&) { return issue::Command(); }},
    {"project", "Work with repository projects and their columns", core,
     [](const Factory&) { return project::Command(); }},
    {"label", "Work with repository labels", core, [](const Factory&) { return label::Command(); }},
    {"release", "Work with releases", core,
     [](const Factory& f) { return release::CommandWithFactory(f); }},
    {"run", "Work with workflow runs", automation, [](const Factory&) { return actions::RunCommand(); }},
    {"workflow", "Work with workflows", automation,
     [](const Factory&) { return actions::WorkflowCommand(); }},
    {"artifact", "Work with action artifacts", automation,
     [](const Factory&) { return artifact::Command(); }},
    {"secret", "Work with secrets", automation, [](const Factory&) { return secret::Command(); }},
    {"variable", "Work with variables", automation, [](const Factory&) { return variable::Command(); }},
    {"runner", "Work with action runners", automation, [](const Factory&) { return runner::Command(); }},
    {"org", "Work with organizations", additional, [](const Factory&) { return org::Command(); }},
    {"team", "Work with teams", additional, [](const Factory&) { return team::Command(); }},
    {"favorite", "Work with favorite repositories", additional,
     [](const Factory&) { return favorite::Command(); }},
    {"pages", "Work with Tarnhold Pages deployments", automation,
     [](const Factory&) { return pages::Command(); }},
    {"webhook", "Work with repository, organization, and user webhooks", automation,
     [](const Factory&) { return webhook::Command(); }},
    {"lectoria", "Work with Lectoria assignments", additional,
     [](const Factory&) { return lectoria::Command(); }},
    {"reference", "Show the tarn command reference", additional,
     [](const Factory&) { return reference::Command(); }},
    {"meta", "Expose machine-readable CLI metadata", additional,
     [](const Factory&) { return meta::Command(); }},
    {"api", "Make an authenticated Tarnhold API request", additional,
     [](const Factory&) { return api::Command(); }},
}};

std::unique_ptr<cli::Command> groupStub(const RootGroup& group, const Factory& factory) {
  auto stub = std::make_unique<cli::Command>();
  stub->name = std::string(group.name);
  stub->usage = std::string(group.usage);
  stub->category = std::string(group.category);
  stub->builder = [make = group.make, factory] { return make(factory); };
  return stub;
}

// What the root finds a group by: a short run makes the one stub it reaches, not 29.
constexpr auto groupNames = [] {
  std::array<std::string_view, groups.size()> names;
  for (size_t i = 0; i < groups.size(); ++i) names[i] = groups[i].name;
  return names;
}();

}  // namespace

std::string_view rootCategory(std::string_view name) {
  for (const RootGroup& group : groups) {
    if (group.name == name) return group.category;
  }
  return {};
}

CommandList NewWithFactory(std::shared_ptr<cmdutil::Factory> factory) {
  CommandList list;
  for (const RootGroup& group : groups) list.push_back(groupStub(group, factory));
  return list;
}

void AddRootCommands(cli::Command& root, std::shared_ptr<cmdutil::Factory> factory,
                     void (*prepare)(cli::Command&)) {
  root.commands.addNamed(groupNames, [factory = std::move(factory), prepare](size_t i) {
    auto stub = groupStub(groups[i], factory);
    prepare(*stub);
    return stub;
  });
}

void categorize(CommandList& commands) {
  for (auto& command : commands) {
    if (command) command->category = std::string(rootCategory(command->name));
  }
}

}  // namespace tarn::commands
