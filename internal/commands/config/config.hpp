// The config group: read and update the few user-facing configuration keys.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::config {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "config", .usage = "Manage tarn configuration"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::config
