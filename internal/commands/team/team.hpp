// The team group: create an organisation's team (with a preview), list its teams, a team's
// members and repositories, and set a team's permission on a repository. Organisations and
// teams are named on the command line; nothing here reads --repo or git.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::team {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "team", .usage = "Work with teams"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::team
