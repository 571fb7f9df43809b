// The label group: list, create, view and edit a repository's labels. Names, colours and
// descriptions are checked here before any request; there is no delete.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::label {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::label
