// The lectoria group: read one assignment of the Lectoria feature, as JSON in every format.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::lectoria {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "lectoria", .usage = "Work with Lectoria assignments"};
std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::lectoria
