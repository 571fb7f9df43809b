// The email group: list, add and delete the signed-in account's e-mail addresses. Deleting
// asks for no confirmation.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::email {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "email", .usage = "Work with authenticated user emails"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::email
