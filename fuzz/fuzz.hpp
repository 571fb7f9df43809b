// Shared pieces of the fuzz targets. Each target defines LLVMFuzzerTestOneInput; it is
// built with libFuzzer under clang (scripts/fuzz.sh) and, in every test build, as a plain
// program that replays the kept corpus (replay_main.cpp), so CI runs the corpus each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input as NUL-separated words (a command line).
inline std::vector<std::string> words(std::string_view in) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= in.size()) {
    size_t end = in.find('\0', start);
    if (end == std::string_view::npos) end = in.size();
    out.emplace_back(in.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A property that must hold; a failed one is a finding.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

}  // namespace fuzz

#include <cstdio>
