#include "platform/json/value_end.hpp"

namespace platform::json {

std::optional<size_t> ValueEnd::endIn(std::string_view chunk) {
  for (size_t i = 0; i < chunk.size(); ++i) {
    const char c = chunk[i];
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
        if (depth_ == 0) return i + 1;
      }
      continue;
    }
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        if (scalar_ && depth_ == 0) return i;
        break;
      case '{':
      case '[':
        ++depth_;
        break;
      case '}':
      case ']':
        if (--depth_ <= 0) return i + 1;
        break;
      case '"':
        inString_ = true;
        break;
      default:
        // A byte order mark (or any byte past ASCII) starts no value: the reader passes over
        // the mark, and a blank after it must not end the text.
        if (depth_ == 0 && static_cast<unsigned char>(c) < 0x80) scalar_ = true;
    }
  }
  return std::nullopt;
}

}  // namespace platform::json
