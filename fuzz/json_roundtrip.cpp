// The JSON writer: whatever parses, once written, parses again to the same value, and
// writing that value again gives the same text.
#include <nlohmann/json.hpp>

#include "fuzz/fuzz.hpp"
#include "platform/json/codec.hpp"
#include "platform/json/decode.hpp"
#include "platform/json/writer.hpp"

namespace {

std::string write(const nlohmann::json& doc, bool indent) {
  std::string out;
  platform::json::Writer w(out, indent);
  platform::json::encodeDocument(w, doc);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = platform::json::parse(fuzz::text(data, size));
  if (!doc) return 0;
  for (bool indent : {false, true}) {
    std::string first = write(**doc, indent);
    auto again = platform::json::parse(first);
    FUZZ_CHECK(again.has_value());
    // The same value, not always the same text: 1.0 is written "1", which reads back as an
    // integer.
    FUZZ_CHECK(**again == **doc);
    std::string second = write(**again, indent);
    FUZZ_CHECK(write(*platform::json::parse(second).value(), indent) == second);
  }
  return 0;
}
