// The whoami command: the account the selected token belongs to.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::whoami {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "whoami", .usage = "Show the authenticated Tarnhold account"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::whoami
