// The message of a failed answer's body ("message", "error" or "detail").
#include "fuzz/fuzz.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string message = tarnhold::parseErrorMessage(fuzz::text(data, size));
  (void)message;
  return 0;
}
