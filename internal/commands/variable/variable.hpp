// The `variable` group: CI variables of a repository or, with --org, of an organisation.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::variable {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::variable
