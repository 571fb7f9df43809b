// The `webhook` group: webhooks of a repository (the default), an organisation (--org) or
// the signed-in account (--user), with dry-run previews of every change.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::webhook {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "webhook", .usage = "Work with repository, organization, and user webhooks"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::webhook
