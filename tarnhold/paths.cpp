// Request paths built from user text: every segment escaped on its own so that "/" and
// "?" stay inside it; dot segments are refused because the service would resolve them
// to another endpoint.
#include "platform/text/text.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

using platform::Result;
using platform::fail;

namespace {

bool isDotSegment(std::string_view s) { return s == "." || s == ".."; }

platform::Error dotSegmentError() {
  return platform::Error("tarnhold: path segment must not be \".\" or \"..\"");
}

}  // namespace

Result<> escapePathSegments(std::initializer_list<std::string*> segments) {
  for (std::string* segment : segments) {
    if (segment == nullptr) return fail("tarnhold: path segment must not be nil");
    if (segment->empty()) return fail("tarnhold: path segment must not be empty");
    if (isDotSegment(*segment)) return fail(dotSegmentError());
    *segment = platform::http::pathSegmentEscape(*segment);
  }
  return {};
}

Result<std::string> repoPath(std::string owner, std::string repo) {
  TRY(escapePathSegments(&owner, &repo));
  return "/repos/" + owner + "/" + repo;
}

Result<std::string> pathEscapeSegments(std::string_view path) {
  std::vector<std::string> pieces = platform::text::split(path, "/");
  for (auto& piece : pieces) {
    if (isDotSegment(piece)) return fail(dotSegmentError());
    piece = platform::http::pathSegmentEscape(piece);
  }
  return platform::text::join(pieces, "/");
}

}  // namespace tarnhold
