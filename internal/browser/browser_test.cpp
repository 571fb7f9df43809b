#include "internal/browser/browser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/standin/standin.hpp"

namespace tarn::browser {
namespace {

// The system's opener, replaced by the stand-in that records its arguments.
#ifdef _WIN32
constexpr const char* kOpener = "rundll32";
std::vector<std::string> openerArgs(const std::string& url) { return {"url.dll,FileProtocolHandler", url}; }
#else
constexpr const char* kOpener = "xdg-open";
std::vector<std::string> openerArgs(const std::string& url) { return {url}; }
#endif

TEST(DefaultOpenURL, HandsTheURLOverAsOneArgument) {
  testsupport::StandIn opener(kOpener);
  const std::string url = "https://tarnhold.com/acme/tools?q=a b;echo x&y=$(id)&z=\"%PATH%\"\\";
  ASSERT_TRUE(defaultOpenURL(url));
  EXPECT_EQ(opener.calls(), std::vector<std::vector<std::string>>{openerArgs(url)});
}

TEST(DefaultOpenURL, FailureIsWrapped) {
  testsupport::StandIn opener(kOpener);
  opener.answer("", "", 3);
  auto got = defaultOpenURL("https://tarnhold.com");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "open browser: exit status 3");

  opener.uninstall();
  auto missing = defaultOpenURL("https://tarnhold.com");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("open browser: exec: ")) << missing.error().message();
}

}  // namespace
}  // namespace tarn::browser
