// No table: the completion command writes each script from the tree. A program linked with
// the build's table takes that one's definition, and this file is never linked in.
#include "internal/app/scripts/scripts.hpp"

namespace tarn::app::scripts {

std::string_view prebuilt(std::string_view) { return {}; }

}  // namespace tarn::app::scripts
