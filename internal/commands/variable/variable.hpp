// The `variable` group: CI variables of a repository or, with --org, of an organisation.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::variable {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "variable", .usage = "Work with variables"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::variable
