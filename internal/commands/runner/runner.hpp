// The `runner` group: CI runners of a repository (`runner repo`) or an organisation
// (`runner org`) and their registration tokens.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::runner {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "runner", .usage = "Work with action runners"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::runner
