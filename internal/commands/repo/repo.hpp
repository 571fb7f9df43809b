// The `repo` group: repositories and, inside one repository, its branches, commits,
// contents, collaborators, forks, languages, git data and migration.
#pragma once

#include <memory>

#include "internal/cmdutil/factory.hpp"
#include "platform/cli/command.hpp"

namespace tarn::commands::repo {

// The factory is bound only into clone, which runs git through it.
// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "repo", .usage = "Work with repositories"};
std::unique_ptr<platform::cli::Command> CommandWithFactory(std::shared_ptr<cmdutil::Factory> factory);

}  // namespace tarn::commands::repo
