// The user group: search users and view one by name or account id.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::user {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::user
