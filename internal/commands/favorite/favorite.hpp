// The favorite group: list the signed-in account's favourite repositories, and check, add
// or remove the current repository as one. Removing asks for no confirmation.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::favorite {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "favorite", .usage = "Work with favorite repositories"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::favorite
