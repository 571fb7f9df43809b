// The `artifact` group: list, view, delete and download the CI artifacts of a repository.
// Artifact ids are texts, handed on as typed.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::artifact {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "artifact", .usage = "Work with action artifacts"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::artifact
