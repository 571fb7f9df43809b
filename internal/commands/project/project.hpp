// The project group: list, create, view, edit and delete a repository's projects (boards),
// and create, edit and delete their columns. Edits send only the fields whose flags were
// given; deletions need --yes unless previewed.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::project {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "project", .usage = "Work with repository projects and their columns"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::project
