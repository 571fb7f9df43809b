// The issue group: list, view, create, close and reopen issues, show an issue's parent and
// sub-issues; edit, comments, reactions, labels, the timeline, attachments and development
// links live in the group's other files.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::issue {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "issue", .usage = "Work with issues"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::issue
