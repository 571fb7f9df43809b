// The readers of an answer's headers: Link paging, the integer headers, the request id.
#include "fuzz/fuzz.hpp"
#include "tarnhold/client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz::words(fuzz::text(data, size));
  platform::http::Response http;
  static const char* names[] = {"Link", "X-Total-Count", "X-RateLimit-Limit", "X-RateLimit-Remaining",
                                "X-RateLimit-Reset", "X-Request-ID", "X-Tarnhold-API-Version"};
  for (size_t i = 0; i < parts.size(); ++i) http.headers.add(names[i % std::size(names)], parts[i]);
  tarnhold::Response r = tarnhold::newResponse(http);
  // Page numbers come only from a parsed number; the totals never go negative by themselves
  // unless the header says so, and nothing here may throw or crash.
  (void)r;
  tarnhold::parseLinkRel(parts.front());
  return 0;
}
