// The alias group: list, set and delete the shortcuts that the entry expands before parsing.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::alias {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::alias
