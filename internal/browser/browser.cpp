#include "internal/browser/browser.hpp"

#include "platform/process/process.hpp"

namespace tarn::browser {

platform::Result<> defaultOpenURL(const std::string& url) {
  TRY_WRAP("open browser", platform::process::openURL(url));
  return {};
}

Opener defaultOpener = defaultOpenURL;

}  // namespace tarn::browser
