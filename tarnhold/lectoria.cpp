/*
 * Fetches one assignment by id, escaping a copy first so that a slash inside it cannot add a path
 * segment.
 */
#include "tarnhold/lectoria.hpp"

#include "tarnhold/call.hpp"

namespace tarnhold {

platform::Result<Reply<Assignment>> GetAssignment(const Client& c, const std::string& id) {
  std::string segment = id;
  TRY(escapePathSegments(&segment));
  return call<Assignment>(c, "GET", "/assignments/" + segment);
}

}  // namespace tarnhold

TARNHOLD_LECTORIA_RECORDS(TARN_JSON_CODEC)
