// Building the request that follows a redirect answer. The client runs its own loop
// (curl's follow-location cannot run our policy or keep redirect bodies away).
#pragma once

#include <string_view>

#include "platform/error.hpp"
#include "platform/http/http.hpp"

namespace platform::http {

// 301, 302, 303, 307 and 308; followed when they carry a Location.
bool isRedirectStatus(int statusCode);

// The next request after `current` got `statusCode` with `location`: the Location resolved
// against the current URL; 301/302/303 drop the body, and a 303 (HEAD aside) or a POST
// under 301/302 turns into a GET, other methods stay; 307/308 keep method and body, which
// fails when a part of the body was streamed from a reader and cannot be sent again.
Result<Request> redirectRequest(const Request& current, int statusCode, std::string_view location);

}  // namespace platform::http
