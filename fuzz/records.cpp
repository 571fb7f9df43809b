// Decoding every record of the library from arbitrary JSON: the first byte picks the
// record, the rest is the answer. A record that decodes encodes to a text that decodes
// and encodes to itself again.
#include <string_view>

#include "fuzz/fuzz.hpp"
#include "fuzz/records.inc"
#include "platform/json/decode.hpp"
#include "tarnhold/request.hpp"

namespace {

template <class T>
void check(std::string_view text) {
  auto first = platform::json::unmarshal<T>(text);
  if (!first) return;
  auto printed = platform::json::marshal(*first, false);
  FUZZ_CHECK(printed.has_value());
  auto second = platform::json::unmarshal<T>(*printed);
  FUZZ_CHECK(second.has_value());
  FUZZ_CHECK(platform::json::marshal(*second, false).value() == *printed);
}

using Check = void (*)(std::string_view);
#define TARN_FUZZ_ENTRY(T) &check<T>,
constexpr Check checks[] = {TARN_FUZZ_RECORDS(TARN_FUZZ_ENTRY)};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  checks[data[0] % std::size(checks)](fuzz::text(data + 1, size - 1));
  return 0;
}
