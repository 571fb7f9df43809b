/*
 * Checks that a URL is a web address, then passes it to the system's opener, wrapping a failure
 * there.
 */
#include "internal/browser/browser.hpp"

#include "platform/http/url.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"

namespace tarn::browser {

platform::Result<> requireWebURL(std::string_view url) {
  auto parsed = platform::http::parseURL(url);
  if (parsed && (parsed->scheme == "http" || parsed->scheme == "https") && !parsed->hostname().empty()) {
    return {};
  }
  return platform::fail("refusing to open " + platform::text::quote(url) +
                        ": only http and https URLs are opened");
}

platform::Result<> defaultOpenURL(const std::string& url) {
  TRY(requireWebURL(url));
  TRY_WRAP("open browser", platform::process::openURL(url));
  return {};
}

Opener defaultOpener = defaultOpenURL;

}  // namespace tarn::browser
