// The `release` group: list, create, view, edit and delete releases, look them up and
// delete them by tag, and list, upload and delete their assets. Only view uses the Factory
// (its repository, client, writers and browser); the other actions use the package-level
// helpers.
#pragma once

#include <memory>

#include "internal/cmdutil/factory.hpp"
#include "platform/cli/command.hpp"

namespace tarn::commands::release {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "release", .usage = "Work with releases"};
std::unique_ptr<platform::cli::Command> CommandWithFactory(std::shared_ptr<cmdutil::Factory> factory);

}  // namespace tarn::commands::release
