// The `artifact` group: list, view, delete and download the CI artifacts of a repository.
// Artifact ids are texts, handed on as typed.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::artifact {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::artifact
