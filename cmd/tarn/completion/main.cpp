// Writes the whole tree's completion scripts into a source file of constants, compiled into
// the program: writing them at run time builds every group, most of such a run's cost.
// Usage: tarn_completion_table OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "internal/app/app.hpp"

namespace {

// `text` as adjacent string literals, one a line. Octal escapes have three digits, so no
// character after one is read into it.
std::string literal(std::string_view text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c == '\n') {
      s += "\\n\"\n    \"";
    } else if (c == '\t') {
      s += "\\t";
    } else if (c < 0x20 || c >= 0x7f || c == '?') {  // '?': no trigraph
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      s += esc;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  tarn::app::Application app = tarn::app::New();
  std::string src =
      "// Written by cmd/tarn/completion/main.cpp from the command tree; not edited by hand.\n"
      "#include \"internal/app/scripts/scripts.hpp\"\n\n"
      "namespace tarn::app::scripts {\nnamespace {\n\n";
  std::string lookup = "std::string_view prebuilt(std::string_view shell) {\n";
  int n = 0;
  for (const std::string_view shellName : platform::cli::completionShells) {
    const std::string shell(shellName);
    std::ostringstream out;
    app.root->out = &out;
    auto ran = platform::cli::Run(*app.root, {"tarn", "completion", shell}, app.settings);
    if (!ran) {
      std::fprintf(stderr, "completion %s: %s\n", shell.c_str(), ran.error().message().c_str());
      return 1;
    }
    const std::string name = "kScript" + std::to_string(n++);
    src += "constexpr char " + name + "[] =\n    " + literal(out.str()) + ";\n\n";
    lookup += "  if (shell == \"" + shell + "\") return {" + name + ", sizeof " + name +
              " - 1};\n";
  }
  src += "}  // namespace\n\n" + lookup + "  return {};\n}\n\n}  // namespace tarn::app::scripts\n";
  std::ofstream file(argv[1], std::ios::binary);
  file << src;
  file.close();
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
