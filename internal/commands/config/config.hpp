// The config group: read and update the few user-facing configuration keys.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::config {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::config
