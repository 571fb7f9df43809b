#include "platform/io.hpp"

#include <algorithm>
#include <cstring>

namespace platform::io {

Result<std::string> readAll(Reader& r) {
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    size_t n = TRY(r.read(buf, sizeof buf));
    if (n == 0) return out;
    out.append(buf, n);
  }
}

Result<size_t> StringReader::read(char* buf, size_t n) {
  size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

}  // namespace platform::io
