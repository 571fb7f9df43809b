// The user group: search users and view one by name or account id.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::user {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "user", .usage = "Work with Tarnhold users"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::user
