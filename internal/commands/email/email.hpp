// The email group: list, add and delete the signed-in account's e-mail addresses. Deleting
// asks for no confirmation.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::email {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::email
