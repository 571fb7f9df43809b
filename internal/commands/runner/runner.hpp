// The `runner` group: CI runners of a repository (`runner repo`) or an organisation
// (`runner org`) and their registration tokens.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::runner {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::runner
