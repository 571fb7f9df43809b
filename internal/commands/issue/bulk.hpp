// The bulk subtree of the issue group: delete or update many issues of one repository in
// one request, and list the field values the selected issues carry. Issues are chosen by
// internal IDs or by the issue filters, less excluded IDs.
#pragma once

#include <memory>

#include "platform/cli/command.hpp"

namespace tarn::commands::issue {

// Named by the group's listing (see issue.cpp).
std::unique_ptr<platform::cli::Command> bulkCommand();

}  // namespace tarn::commands::issue
