// The `secret` group: CI secrets of a repository or, with --org, of an organisation. Secret
// values are write-only: the encrypted value is passed through and never shown.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::secret {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "secret", .usage = "Work with secrets"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::secret
