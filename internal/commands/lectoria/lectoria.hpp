// The lectoria group: read one assignment of the Lectoria feature, as JSON in every format.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::lectoria {

std::unique_ptr<platform::cli::Command> Command();

}  // namespace tarn::commands::lectoria
