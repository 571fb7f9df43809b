// Readers for tests of what is sent from one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/io.hpp"

namespace testsupport {

// Bytes in memory behind a reader that does not say its size (as a pipe would not), so that
// what sends them reads them whole first; `pos` is how far it has been read.
struct UnsizedReader : platform::io::Reader {
  explicit UnsizedReader(std::string d) : data(std::move(d)) {}
  platform::Result<size_t> read(char* buf, size_t n) override {
    n = std::min(n, data.size() - pos);
    std::copy_n(data.data() + pos, n, buf);
    pos += n;
    return n;
  }
  std::string data;
  size_t pos = 0;
};

}  // namespace testsupport
