// The completion scripts a program was built with. Of the two definitions one is linked in:
// the table the build writes from the tree (the Linux program: cmd/tarn/completion/main.cpp)
// or scripts.cpp's, which holds none (a cross build's program, the table's writer itself and
// the tests), and the completion command then writes the script from the tree.
#pragma once

#include <string_view>

namespace tarn::app::scripts {

// The script for one of platform::cli::completionShells; empty for any other name, and for
// all of them where the program was built without the table.
std::string_view prebuilt(std::string_view shell);

}  // namespace tarn::app::scripts
