#include "internal/browser/browser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/text.hpp"
#include "testsupport/standin/standin.hpp"

namespace tarn::browser {
namespace {

// The system's opener, replaced by the stand-in that records its arguments.
#ifdef _WIN32
constexpr const char* kOpener = "rundll32";
// On Windows the handler's entry point comes first and the URL is the second argument.
std::vector<std::string> openerArgs(const std::string& url) { return {"url.dll,FileProtocolHandler", url}; }
#else
constexpr const char* kOpener = "xdg-open";
std::vector<std::string> openerArgs(const std::string& url) { return {url}; }
#endif

TEST(DefaultOpenURL, HandsTheURLOverAsOneArgument) {
  testsupport::StandIn opener(kOpener);
  // Blanks, semicolon, ampersand, $(id), quotes, %PATH% and a final backslash would be split or
  // expanded by a shell; the record must show them unchanged.
  const std::string url = "https://tarnhold.com/acme/tools?q=a b;echo x&y=$(id)&z=\"%PATH%\"\\";
  ASSERT_TRUE(defaultOpenURL(url));
  EXPECT_EQ(opener.calls(), std::vector<std::vector<std::string>>{openerArgs(url)});
}

// The system's opener starts programs and reads options as readily as it opens pages.
TEST(DefaultOpenURL, OnlyWebURLsReachTheOpener) {
  testsupport::StandIn opener(kOpener);
  // Covers other schemes, option-like text, local and network paths, a missing host or scheme, a
  // line break and the empty string.
  const std::vector<std::string> refused = {
      "file:///etc/shadow",
      "--help",
      "-a",
      "javascript:alert(1)",
      "C:\\Windows\\System32\\calc.exe",
      "\\\\evil.example\\share\\setup.exe",
      "ftp://files.example/x",
      "mailto:a@example.com",
      "https:///no-host",
      "https:opaque",
      "//web.example/no-scheme",
      "https://web.example/\n--help",
      "",
  };
  for (const auto& url : refused) {
    auto got = defaultOpenURL(url);
    ASSERT_FALSE(got) << url;
    EXPECT_EQ(got.error().message(),
              "refusing to open " + platform::text::quote(url) + ": only http and https URLs are opened");
    EXPECT_FALSE(requireWebURL(url)) << url;
  }
  // Checked before the accepted URLs run, so the record compared below holds only their calls.
  EXPECT_TRUE(opener.calls().empty());

  const std::vector<std::string> accepted = {"https://web.example/acme/tools", "HTTP://Web.Example:8080/a?b#c",
                                             "hTtPs://[::1]/x"};
  for (const auto& url : accepted) EXPECT_TRUE(defaultOpenURL(url)) << url;
  std::vector<std::vector<std::string>> want;
  for (const auto& url : accepted) want.push_back(openerArgs(url));
  EXPECT_EQ(opener.calls(), want);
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
