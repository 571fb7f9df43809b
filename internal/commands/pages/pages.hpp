// The `pages` group: create a Pages deployment from an artifact and read its status.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::pages {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::pages
