// Proxy selection from the environment, with the classic rules: HTTP_PROXY for http URLs,
// HTTPS_PROXY for https ones (upper case first, then lower), NO_PROXY exceptions, and never
// a proxy for localhost or a loopback address. curl is then told exactly this choice.
#pragma once

#include <functional>
#include <string>

#include "platform/error.hpp"
#include "platform/http/url.hpp"

namespace platform::http {

// Looks up an environment variable; "" when unset.
using EnvLookup = std::function<std::string(const char* name)>;

std::string processEnv(const char* name);

// The proxy URL to use for `target` ("http://proxy:3128"), or "" for a direct connection.
// A proxy setting that is not a URL is an error.
Result<std::string> proxyFor(const URL& target, const EnvLookup& env = processEnv);

}  // namespace platform::http
