// `pr review`, `pr reviews list|delete|submit` and `pr comments create`: every mutating
// action checks all its arguments and flags, then prints a dry-run preview without a
// client or sends one request.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::pull {

std::unique_ptr<platform::cli::Command> reviewCommand();
std::unique_ptr<platform::cli::Command> reviewsCommand();
std::unique_ptr<platform::cli::Command> pullCommentsCommand();

}  // namespace tarn::commands::pull
