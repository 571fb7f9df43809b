// Which commands preview their requests under --dry-run and which change or delete data,
// by full command path ("issue bulk update", without the program name). meta capabilities
// and reference report both marks; a path that is not listed is false for both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarn::capabilities {

bool SupportsDryRun(std::string_view path);
bool Destructive(std::string_view path);

// The listed paths in their order.
const std::vector<std::string>& DryRunPaths();
const std::vector<std::string>& DestructivePaths();

}  // namespace tarn::capabilities
