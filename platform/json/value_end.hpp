// Where the first JSON value of a text ends, found as the text arrives in chunks, so that a
// body can be taken as done once its value is complete. Only brackets, strings and blanks
// are followed; the grammar is the reader's to check, and an end found early only ever
// falls on a byte the reader fails at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::json {

class ValueEnd {
 public:
  // The offset in `chunk` just past the value, when it ends in this chunk. After that the
  // value has ended and the tracker is not to be fed again.
  std::optional<size_t> endIn(std::string_view chunk);

 private:
  int64_t depth_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
  bool scalar_ = false;  // a number or literal at the top, ended by a blank or the text's end
};

}  // namespace platform::json
