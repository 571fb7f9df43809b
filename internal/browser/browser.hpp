// Opening a page of the service in the user's browser through the system's URL handler,
// which gets the URL as one argument (never through a shell). Only web URLs are handed
// over: the system's handler would as readily start a local or network program.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tarn::browser {

using Opener = std::function<platform::Result<>(const std::string& url)>;

// A URL that parses with the scheme http or https (any case) and a host; otherwise
// "refusing to open %q: only http and https URLs are opened".
platform::Result<> requireWebURL(std::string_view url);

// Refuses what requireWebURL refuses; fails with "open browser: %w" when the opener
// cannot start or fails.
platform::Result<> defaultOpenURL(const std::string& url);

// What the Factory's default BrowserOpener calls; tests replace it so no browser opens.
extern Opener defaultOpener;

}  // namespace tarn::browser
