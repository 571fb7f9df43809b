/*
 * Tests how Resolve combines a config file, TARNHOLD_TOKEN and the two override arguments into one
 * login name, base URL and token. The fixture gives each test a temporary directory and starts it
 * with the variable unset; a test writes its config there, calls Resolve and compares the result
 * or error as text. One table covers precedence, and separate tests cover the sentinel error, the
 * default config location and a config that cannot be parsed. The environment is process-wide
 * state, so a case must set or clear the variable before it calls Resolve.
 */
#include "internal/auth/credentials.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "testsupport/test_home.hpp"
#include "tarnhold/client.hpp"

namespace tarn::auth {
namespace {

namespace stdfs = std::filesystem;

using testsupport::EnvGuard;

// Neither login is marked as default, so with no name given none is selected and the token is
// reported missing, although both logins have one.
constexpr const char* kTwoLogins = R"({
  "logins": [
    {"name": "work", "base_url": "https://work.example/api", "token": "work-token"},
    {"name": "home", "base_url": "https://home.example", "token": "home-token"}
  ]
})";

// The trailing slash on home's URL shows that trimming also applies to values from the file;
// notoken selects a login that exists but brings no token.
constexpr const char* kDefaultHome = R"({
  "default_login": "home",
  "logins": [
    {"name": "work", "base_url": "https://work.example/api", "token": "work-token"},
    {"name": "home", "base_url": "https://home.example/", "token": "home-token", "default": true},
    {"name": "notoken", "base_url": "https://nt.example"}
  ]
})";

class ResolveTest : public ::testing::Test {
 protected:
  // A token inherited from the developer's shell would beat the logins' tokens and change the
  // expected results.
  void SetUp() override { ::unsetenv("TARNHOLD_TOKEN"); }

  std::string writeConfig(const std::string& text) {
    auto path = dir_ / "config.json";
    std::ofstream(path) << text;
    return path.string();
  }

  // Must stay declared before dir_, which is initialised from it; members are built in declaration
  // order.
  testsupport::TempHome home_;
  stdfs::path dir_ = home_.dir();
  EnvGuard token_{"TARNHOLD_TOKEN"};
};

std::string describe(const platform::Result<Credentials>& r) {
  if (!r) return "error: " + r.error().message();
  return r->LoginName + " " + r->BaseURL + " " + r->Token;
}

const std::string kDefaultURL(tarnhold::kDefaultBaseURL);

TEST_F(ResolveTest, Precedence) {
  struct Case {
    const char* name;
    const char* config;  // nullptr: no file
    const char* envToken;  // nullptr: unset
    std::string login, baseURL, tokenOverride;
    std::string want;
  } cases[] = {
      {"env token without file", nullptr, " env-token ", "", "", "", " " + kDefaultURL + " env-token"},
      {"base-url flag without file", nullptr, "env-token", "", "https://flag.example//", "",
       " https://flag.example env-token"},
      {"env token, named login missing", nullptr, "env-token", "nope", "", "",
       "error: login \"nope\" not found"},
      {"only login", R"({"logins":[{"name":"solo","base_url":"https://solo.example","token":"t"}]})",
       nullptr, "", "", "", "solo https://solo.example t"},
      {"two logins, no default", kTwoLogins, nullptr, "", "", "", "error: missing Tarnhold token"},
      {"two logins, no default, env token", kTwoLogins, "env-token", "", "", "",
       " " + kDefaultURL + " env-token"},
      {"named login", kTwoLogins, nullptr, " work ", "", "",
       "work https://work.example/api work-token"},
      {"env token beats named login's", kTwoLogins, "env-token", "work", "", "",
       "work https://work.example/api env-token"},
      {"base-url flag beats login's", kTwoLogins, nullptr, "home", "https://other/", "",
       "home https://other home-token"},
      {"token override beats env", kTwoLogins, "env-token", "home", "", " override ",
       "home https://home.example override"},
      {"default_login", kDefaultHome, nullptr, "", "", "", "home https://home.example home-token"},
      {"env token beats default login's", kDefaultHome, "env-token", "", "", "",
       "home https://home.example env-token"},
      {"login without token", kDefaultHome, nullptr, "notoken", "", "",
       "error: missing Tarnhold token"},
      {"blank env token", kDefaultHome, "  ", "notoken", "", "", "error: missing Tarnhold token"},
      {"missing login before missing token", kDefaultHome, nullptr, "ghost", "", "",
       "error: login \"ghost\" not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, and writeConfig overwrites config.json each time. The no-file
    // cases use a name that is never written, so they cannot read an earlier case's config.
    std::string path = c.config ? writeConfig(c.config) : (dir_ / "absent.json").string();
    // Set or cleared in each round, since the previous case's value would otherwise carry over.
    if (c.envToken) ::setenv("TARNHOLD_TOKEN", c.envToken, 1);
    else ::unsetenv("TARNHOLD_TOKEN");
    EXPECT_EQ(describe(Resolve(path, c.login, c.baseURL, c.tokenOverride)), c.want);
  }
}

TEST_F(ResolveTest, MissingTokenIsTheSentinel) {
  auto got = Resolve(writeConfig(kTwoLogins), "", "", "");
  ASSERT_FALSE(got);
  // Compared through is(), the identity callers can test for, and not by message text.
  EXPECT_TRUE(got.error().is(ErrMissingToken()));
}

TEST_F(ResolveTest, BlankConfigPathMeansTheDefaultLocation) {
  stdfs::create_directories(dir_ / ".config" / "tarn");
  std::ofstream(dir_ / ".config" / "tarn" / "config.json")
      << R"({"logins":[{"name":"xdg","base_url":"https://xdg.example","token":"t"}]})";
  // Both the empty and the all-blank path must reach the default location, because loadConfig
  // trims before it tests.
  for (const char* path : {"", "  "}) {
    EXPECT_EQ(describe(Resolve(path, "", "", "")), "xdg https://xdg.example t");
  }
  // Without these variables no config directory can be worked out, so the failure comes from
  // finding the path, before a file is read.
  for (const char* v : {"XDG_CONFIG_HOME", "HOME", "AppData"}) ::unsetenv(v);
  auto noDir = Resolve("", "", "", "");
  ASSERT_FALSE(noDir);
  EXPECT_TRUE(noDir.error().message().starts_with("get user config dir: ")) << noDir.error().message();
}

TEST_F(ResolveTest, DamagedConfigStopsEvenWithAToken) {
  ::setenv("TARNHOLD_TOKEN", "env-token", 1);
  // Cut off inside the array, so parsing fails. Resolve loads the config before it looks at the
  // token, so the token set above does not help.
  auto path = writeConfig("{\"logins\": [");
  auto got = Resolve(path, "", "", "");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with("parse config: ")) << got.error().message();
  std::ifstream in(path);
  // The failed load must leave the user's damaged file byte for byte as it was.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"logins\": [");
}

}  // namespace
}  // namespace tarn::auth
