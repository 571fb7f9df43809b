// The completion scripts of the whole tree, written when the program is built
// (cmd/tarn/completion/main.cpp); the program only, not the libraries or their tests.
#pragma once

#include <string_view>

namespace tarn::completion {

// The script for "bash", "zsh", "fish" or "pwsh"; empty for any other name.
std::string_view script(std::string_view shell);

}  // namespace tarn::completion
