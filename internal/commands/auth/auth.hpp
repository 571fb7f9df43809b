// The auth group: the login subgroup, logout, status, switch and token. Nothing here talks
// to the service; only `auth token` ever prints a token.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::auth {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "auth", .usage = "Manage authentication state"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::auth
