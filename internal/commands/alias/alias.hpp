// The alias group: list, set and delete the shortcuts that the entry expands before parsing.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::alias {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "alias", .usage = "Create command shortcuts"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::alias
