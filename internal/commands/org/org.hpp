// The org group: the signed-in account's organisations and memberships, an organisation's
// repositories and issue types, and membership tests. Organisations are named on the
// command line; nothing here reads --repo or git.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::org {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "org", .usage = "Work with organizations"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::org
