// URL parsing and composition: absolute URLs, path and query escaping, query encoding.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform::http {

struct URL {
  std::string scheme;    // lower case
  std::string userinfo;  // escaped as given
  std::string host;      // host[:port]; IPv6 in brackets
  std::string path;      // decoded
  std::string rawPath;   // escaped form when it differs from the default escaping of path
  std::string rawQuery;  // without "?"
  std::string fragment;  // as given, not decoded
  std::string opaque;    // the rest of "scheme:rest" when rest does not start with "/"

  std::string hostname() const;  // host without port or brackets
  std::string port() const;      // "" when none
  std::string escapedPath() const;  // rawPath when valid for path, else path escaped
  std::string toString() const;     // scheme://[userinfo@]host + escapedPath [+ ?query] [+ #fragment]
};

// Parses a URL reference (absolute or relative). "foo:bar" has a scheme.
Result<URL> parseURL(std::string_view text);

// The text with the password of its userinfo shown as "***", for messages; the text need
// not parse ("user:pw@proxy:3128" without a scheme included).
std::string withoutPassword(std::string_view url);

// `ref` resolved against `base` (a Location against the request's URL), dot segments of
// the merged path removed.
URL resolveReference(const URL& base, const URL& ref);

// Escaping.
std::string pathSegmentEscape(std::string_view s);  // keeps letters digits - _ . ~ $ & + : = @
std::string pathEscape(std::string_view s);  // as above, also keeps "/" , ; (for whole paths)
std::string queryEscape(std::string_view s);  // keeps letters digits - _ . ~; blank -> "+"
Result<std::string> unescapePath(std::string_view s);  // invalid "%" escapes are errors
Result<std::string> unescapeQuery(std::string_view s); // "+" -> blank

// Query values: key -> values in order. encode sorts keys by byte order.
using QueryValues = std::map<std::string, std::vector<std::string>>;
std::string encodeQuery(const QueryValues& values);
QueryValues parseQuery(std::string_view rawQuery);  // malformed pieces are skipped

}  // namespace platform::http
