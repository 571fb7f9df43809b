/*
 * Runs the `auth` commands in-process on configuration files and environment variables, and
 * compares exact output, error texts and the file left behind. Each run gets a new command tree,
 * so within a test only the file and the environment carry over from one run to the next. Several
 * tests depend on that, running commands in a row where a later one sees what an earlier one
 * changed.
 */
#include "internal/commands/auth/auth.hpp"


#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testsupport/command_test_fixture.hpp"

namespace tarn::commands::auth {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Neither login is the default, so nothing is selected until --login names one or a deletion
// leaves only one.
constexpr const char* kTwoLogins = R"({
  "logins": [
    {"name": "work", "base_url": "https://work.example/api", "token": "work-token"},
    {"name": "home", "base_url": "https://home.example", "token": "home-token"}
  ]
})";

// The default is marked twice, in `default_login` and on the login itself, and a switch has to
// move both. The login `empty` has no token, for the unauthenticated cases.
constexpr const char* kDefaultWork = R"({
  "default_login": "work",
  "logins": [
    {"name": "work", "base_url": "https://work.example/api", "token": "work-token", "default": true},
    {"name": "home", "base_url": "https://home.example", "token": "home-token"},
    {"name": "empty", "base_url": "https://empty.example"}
  ]
})";

class AuthTest : public testfixture::CommandTest {
 protected:
  // Runs `tarn auth ...` in-process; returns the error text ("" on success).
  std::string run(std::vector<std::string> args) {
    auto root = testfixture::testRoot();
    root->add(Command());
    args.insert(args.begin(), "auth");
    // The qualification is needed because this class's `run` hides the base one.
    return CommandTest::run(*root, args);
  }
};

// With no login to take it from, base_url falls back to the built-in default. Empty values keep
// their rows, and the spaces after `login` are column padding that the comparison includes.
TEST_F(AuthTest, StatusWithoutLoginsOrToken) {
  ASSERT_EQ(run({"status"}), "");
  EXPECT_EQ(out_.str(),
            "KEY            VALUE\n"
            "authenticated  false\n"
            "login          \n"
            "base_url       https://api.tarnhold.com\n"
            "token_source   \n"
            "config_path    " + configFile() + "\n");
}

TEST_F(AuthTest, StatusJSONReportsTheSourcesWithoutTheToken) {
  writeConfig(kDefaultWork);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    const char* envToken;
    std::string want;
  };
  const std::string path = configFileJSON();
  // EnvTokenWins picks `home`, which has a stored token, and still expects "env"; the spaces
  // around the login name are dropped. In the last case the blank variable counts as no token, and
  // the base URL loses its outer spaces and both closing slashes.
  const std::vector<Case> cases = {
      {"DefaultLogin", {"status", "--json-compact"}, nullptr,
       R"({"authenticated":true,"base_url":"https://work.example/api","config_path":")" + path +
           R"(","login":"work","token_source":"config"})"},
      {"EnvTokenWins", {"status", "-o", "json-compact", "--login", " home "}, "  env-token ",
       R"({"authenticated":true,"base_url":"https://home.example","config_path":")" + path +
           R"(","login":"home","token_source":"env"})"},
      {"LoginWithoutToken", {"status", "--json-compact", "-l", "empty"}, nullptr,
       R"({"authenticated":false,"base_url":"https://empty.example","config_path":")" + path +
           R"(","login":"empty","token_source":""})"},
      {"BlankEnvTokenIsNone", {"status", "--json-compact", "-l", "empty", "--base-url", " https://x.example/v1// "},
       "  ",
       R"({"authenticated":false,"base_url":"https://x.example/v1","config_path":")" + path +
           R"(","login":"empty","token_source":""})"},
  };
  for (const auto& c : cases) {
    // The environment belongs to the whole process, so a case without a token must unset it;
    // otherwise `env-token` from the second case would make the third look authenticated.
    if (c.envToken) ::setenv("TARNHOLD_TOKEN", c.envToken, 1);
    else ::unsetenv("TARNHOLD_TOKEN");
    ASSERT_EQ(run(c.args), "") << c.name;
    EXPECT_EQ(out_.str(), c.want + "\n") << c.name;
    // The closing quote matters: `token"` would match a leaked "work-token" but does not match the
    // key "token_source".
    EXPECT_THAT(out_.str(), Not(HasSubstr("token\""))) << c.name;
    EXPECT_THAT(out_.str(), Not(HasSubstr("env-token"))) << c.name;
  }
}

// The JSON keys are sorted, while the table puts login before base_url, so the two orders are
// checked apart.
TEST_F(AuthTest, StatusIndentedJSONAndTableKeepTheirOrders) {
  writeConfig(kDefaultWork);
  ASSERT_EQ(run({"status", "--json"}), "");
  EXPECT_EQ(out_.str(), "{\n  \"authenticated\": true,\n  \"base_url\": \"https://work.example/api\",\n"
                        "  \"config_path\": \"" + configFileJSON() + "\",\n  \"login\": \"work\",\n"
                        "  \"token_source\": \"config\"\n}\n");
  ASSERT_EQ(run({"status"}), "");
  EXPECT_EQ(out_.str(),
            "KEY            VALUE\n"
            "authenticated  true\n"
            "login          work\n"
            "base_url       https://work.example/api\n"
            "token_source   config\n"
            "config_path    " + configFile() + "\n");
}

TEST_F(AuthTest, StatusWithUnknownLoginFailsWithoutOutput) {
  writeConfig(kTwoLogins);
  EXPECT_EQ(run({"status", "--login", "nosuch"}), "login \"nosuch\" not found");
  EXPECT_EQ(out_.str(), "");
  ::setenv("TARNHOLD_LOGIN", "gone", 1);
  // TARNHOLD_LOGIN stands in for an absent --login, and an unknown name from it fails in the same
  // way.
  EXPECT_EQ(run({"status", "--json"}), "login \"gone\" not found");
}

TEST_F(AuthTest, TokenPrintsTheBareTokenInEveryFormat) {
  writeConfig(kDefaultWork);
  // Neither --json nor --quiet changes the output, which stays the token and a line end.
  for (const auto& args : std::vector<std::vector<std::string>>{{"token"}, {"token", "--json"}, {"token", "--quiet"}}) {
    ASSERT_EQ(run(args), "");
    EXPECT_EQ(out_.str(), "work-token\n");
  }
  ASSERT_EQ(run({"token", "-l", "home"}), "");
  EXPECT_EQ(out_.str(), "home-token\n");
  ::setenv("TARNHOLD_TOKEN", " env-token ", 1);
  ASSERT_EQ(run({"token", "-l", "home"}), "");
  // The environment token wins over the stored token of `home` and is printed without its outer
  // spaces.
  EXPECT_EQ(out_.str(), "env-token\n");
  // A login named on the command line must exist even when the environment supplies the token.
  EXPECT_EQ(run({"token", "-l", "nosuch"}), "login \"nosuch\" not found");
}

TEST_F(AuthTest, TokenMissing) {
  writeConfig(kTwoLogins);  // two logins, none the default
  EXPECT_EQ(run({"token"}), "missing Tarnhold token");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(AuthTest, Switch) {
  writeConfig(kDefaultWork);
  ASSERT_EQ(run({"switch", " home "}), "");
  EXPECT_EQ(out_.str(), "Active login set to \"home\"\n");
  auto cfg = readConfig();
  // Both marks move: `home` gains its own `default`, and `work` loses the key instead of keeping
  // it as false.
  EXPECT_EQ(cfg["default_login"], "home");
  EXPECT_EQ(cfg["logins"][1]["default"], true);
  EXPECT_FALSE(cfg["logins"][0].contains("default"));

  ASSERT_EQ(run({"switch", "work", "--json"}), "");
  EXPECT_EQ(out_.str(), "{\n  \"login\": \"work\"\n}\n");

  EXPECT_EQ(run({"switch", "  "}), "login name is required");
  EXPECT_EQ(run({"switch"}), "login name is required");
  EXPECT_EQ(run({"switch", "nosuch"}), "login \"nosuch\" not found");
  // The three refused switches leave the earlier choice in the file.
  EXPECT_EQ(readConfig()["default_login"], "work");
}

TEST_F(AuthTest, Logout) {
  writeConfig(kTwoLogins);
  // With two logins and no default, logout refuses instead of picking one.
  EXPECT_EQ(run({"logout"}), "no login selected");
  EXPECT_EQ(run({"logout", "nosuch"}), "login \"nosuch\" not found");

  ASSERT_EQ(run({"logout", "--login", "home"}), "");
  EXPECT_EQ(out_.str(), "Deleted login \"home\"\n");
  // The only login left is the one selected now.
  ASSERT_EQ(run({"logout", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), "{\"login\":\"work\"}\n");
  // Deleting the last login leaves an empty object, without an empty `logins` list or a stale
  // default.
  EXPECT_EQ(readConfig(), nlohmann::json::object());
}

TEST_F(AuthTest, LogoutLoadsTheConfigurationFirst) {
  // Valid JSON but not an object. The parse error, not "login not found", shows that the file is
  // read before the name is looked up.
  writeConfig("[]");
  EXPECT_THAT(run({"logout", "nosuch"}), ::testing::StartsWith("parse config: "));
}

TEST_F(AuthTest, ConfigFlagIsTrimmedExceptForLogout) {
  // This file is not the fixture's usual one, so the results below can only come from the --config
  // value.
  std::string other = (dir_ / "other.json").string();
  std::ofstream(other) << kDefaultWork;
  ASSERT_EQ(run({"--config", "  " + other + "  ", "status", "--json-compact"}), "");
  EXPECT_THAT(out_.str(), HasSubstr("\"config_path\":\"" + testfixture::jsonPath(other) + "\""));
  ASSERT_EQ(run({"--config", " " + other, "switch", "home"}), "");
  EXPECT_EQ(nlohmann::json::parse(std::ifstream(other))["default_login"], "home");
  // Logout takes the value as given: " other.json" is another (missing) file.
  EXPECT_EQ(run({"--config", " " + other, "logout", "home"}), "login \"home\" not found");
}

}  // namespace
}  // namespace tarn::commands::auth
