// The issue group: list, view, create, close and reopen issues, show an issue's parent and
// sub-issues, and the subtrees of edit, comments, reactions, labels and the timeline.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::issue {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::issue
