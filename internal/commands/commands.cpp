#include "internal/commands/commands.hpp"

#include <array>
#include <utility>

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

constexpr std::string_view core = "CORE COMMANDS";
constexpr std::string_view automation = "AUTOMATION COMMANDS";
constexpr std::string_view additional = "ADDITIONAL COMMANDS";

// In root-help order; NewWithFactory places the groups in the same order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> categories = {{
    {"auth", core},
    {"config", core},
    {"alias", core},
    {"version", core},
    {"whoami", core},
    {"browse", core},
    {"user", additional},
    {"email", additional},
    {"repo", core},
    {"pr", core},
    {"issue", core},
    {"project", core},
    {"label", core},
    {"release", core},
    {"run", automation},
    {"workflow", automation},
    {"artifact", automation},
    {"secret", automation},
    {"variable", automation},
    {"runner", automation},
    {"org", additional},
    {"team", additional},
    {"favorite", additional},
    {"pages", automation},
    {"webhook", automation},
    {"lectoria", additional},
    {"reference", additional},
    {"meta", additional},
    {"api", additional},
}};

}  // namespace

std::string_view rootCategory(std::string_view name) {
  for (const auto& [command, category] : categories) {
    if (command == name) return category;
  }
  return {};
}

CommandList NewWithFactory(std::shared_ptr<cmdutil::Factory> factory) {
  CommandList list;
  // In the order of the table above, which the root help follows.
  list.push_back(auth::Command());
  list.push_back(config::Command());
  list.push_back(alias::Command());
  list.push_back(versioncmd::Command());
  list.push_back(whoami::Command());
  list.push_back(browse::CommandWithFactory(factory));
  list.push_back(user::Command());
  list.push_back(email::Command());
  list.push_back(repo::CommandWithFactory(factory));
  list.push_back(pull::CommandWithFactory(factory));
  list.push_back(issue::Command());
  list.push_back(project::Command());
  list.push_back(label::Command());
  list.push_back(release::CommandWithFactory(factory));
  list.push_back(actions::RunCommand());
  list.push_back(actions::WorkflowCommand());
  list.push_back(artifact::Command());
  list.push_back(secret::Command());
  list.push_back(variable::Command());
  list.push_back(runner::Command());
  list.push_back(org::Command());
  list.push_back(team::Command());
  list.push_back(favorite::Command());
  list.push_back(pages::Command());
  list.push_back(webhook::Command());
  list.push_back(lectoria::Command());
  list.push_back(reference::Command());
  list.push_back(meta::Command());
  list.push_back(api::Command());
  categorize(list);
  return list;
}

void categorize(CommandList& commands) {
  for (auto& command : commands) {
    if (command) command->category = std::string(rootCategory(command->name));
  }
}

}  // namespace tarn::commands
