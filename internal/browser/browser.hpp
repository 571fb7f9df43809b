// Opening a page of the service in the user's browser through the system's URL handler,
// which gets the URL as one argument (never through a shell).
#pragma once

#include <functional>
#include <string>

#include "platform/error.hpp"

namespace tarn::browser {

using Opener = std::function<platform::Result<>(const std::string& url)>;

// Fails with "open browser: %w" when the opener cannot start or fails.
platform::Result<> defaultOpenURL(const std::string& url);

// What the Factory's default BrowserOpener calls; tests replace it so no browser opens.
extern Opener defaultOpener;

}  // namespace tarn::browser
