// The `pages` group: create a Pages deployment from an artifact and read its status.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::pages {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "pages", .usage = "Work with Tarnhold Pages deployments"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::pages
