#include "platform/http/redirect.hpp"

#include <algorithm>

#include "platform/http/ascii.hpp"
#include "platform/http/url.hpp"
#include "platform/text/text.hpp"

namespace platform::http {

bool isRedirectStatus(int statusCode) {
  switch (statusCode) {
    case 301: case 302: case 303: case 307: case 308: return true;
    default: return false;
  }
}

Result<Request> redirectRequest(const Request& current, int statusCode, std::string_view location) {
  auto base = TRY(parseURL(current.url));
  auto ref = parseURL(location);
  if (!ref) {
    return fail(Error::wrap("failed to parse Location header " + text::quote(location), ref.error()));
  }
  Request next;
  next.url = resolveReference(base, *ref).toString();
  next.method = current.method;
  next.headers = current.headers;
  next.cancel = current.cancel;
  if (statusCode == 307 || statusCode == 308) {
    bool streamed = std::any_of(current.body.begin(), current.body.end(),
                                [](const BodyPart& p) { return p.reader != nullptr; });
    if (streamed && current.bodySize() > 0) {
      return fail("cannot follow " + std::to_string(statusCode) +
                  " redirect: the request body was streamed and cannot be sent again");
    }
    next.hasBody = current.hasBody;
    next.body = current.body;
    return next;
  }
  // Only a 303, or a POST under 301/302, turns into a GET; a DELETE or PUT made into a
  // GET would "succeed" without doing anything. The body is not sent again.
  if ((statusCode == 303 && next.method != "HEAD") || next.method == "POST") next.method = "GET";
  next.headers.remove("Content-Type");
  next.headers.remove("Content-Length");
  return next;
}

Result<> defaultRedirectPolicy(Request& next, const std::vector<Request>& via) {
  if (via.size() >= 10) return fail("stopped after 10 redirects");
  if (via.empty()) return {};
  auto from = parseURL(via.back().url);
  auto to = parseURL(next.url);
  // Credentials stay with the origin they were given for; when in doubt, drop them.
  if (!from || !to || from->scheme != to->scheme ||
      !ascii::equalFold(from->host, to->host)) {
    next.headers.remove("Authorization");
    next.headers.remove("Proxy-Authorization");
    next.headers.remove("Cookie");
  }
  return {};
}

}  // namespace platform::http
