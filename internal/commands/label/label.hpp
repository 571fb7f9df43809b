// The label group: list, create, view and edit a repository's labels. Names, colours and
// descriptions are checked here before any request; there is no delete.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::label {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "label", .usage = "Work with repository labels"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::label
