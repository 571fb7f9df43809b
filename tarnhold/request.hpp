// Decoding of answers into record targets. Included by every file that passes a record to
// Client::do_; kept apart from client.hpp because it brings nlohmann's full header.
#pragma once

#include <string_view>

#include "platform/json/decode.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

// Decodes the first JSON value of the body; what follows it is not examined, and an empty
// body fails with the decoder's end-of-input error.
template <class T>
platform::Result<> decodeJSON(std::string_view body, T& target) {
  return platform::json::decodeFirst(body, target);
}

namespace detail {
template <class T>
struct Decoder {
  static platform::Result<> decode(std::string_view body, void* out, const void*) {
    return decodeJSON(body, *static_cast<T*>(out));
  }
};
}  // namespace detail

}  // namespace tarnhold
