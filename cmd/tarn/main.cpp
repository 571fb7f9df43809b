#include <iostream>
#include <string>
#include <vector>

#include "cmd/tarn/entry.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return tarn::entry::run(args, &std::cerr);
}
