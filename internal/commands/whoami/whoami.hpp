// The whoami command: the account the selected token belongs to.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::whoami {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::whoami
