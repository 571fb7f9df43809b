/*
 * Runs the `config` commands in-process against the fixture's configuration file and checks the
 * returned error, the captured output and what the file holds afterwards. Tests that need logins
 * write kLogins first; the others start with no file. Reads are checked as table, plain text and
 * JSON, and refused writes must leave the file as it was.
 */
#include "internal/commands/config/config.hpp"


#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"

namespace tarn::commands::config {
namespace {

// The two logins have different URLs, so the output shows which one was selected; "work" is the
// default.
constexpr const char* kLogins = R"({
  "default_login": "work",
  "logins": [
    {"name": "work", "base_url": "https://work.example/api", "token": "work-token", "default": true},
    {"name": "home", "base_url": "https://home.example", "token": "home-token"}
  ]
})";

class ConfigTest : public testfixture::CommandTest {
 protected:
  // Runs `tarn config ...` in-process; returns the error text ("" on success).
  std::string run(std::vector<std::string> args) {
    // The command tree is built anew for each call, so a run starts from commands that have parsed
    // nothing yet.
    auto root = testfixture::testRoot();
    root->add(Command());
    // The vector was passed by value, so the prefix does not reach the caller's table of cases.
    args.insert(args.begin(), "config");
    return CommandTest::run(*root, args);
  }
};

TEST_F(ConfigTest, ListOfAnEmptyConfiguration) {
  ASSERT_EQ(run({"list"}), "");
  // The key column is as wide as default_login, 13 characters, plus a gap of two, so the empty
  // value leaves two trailing blanks.
  EXPECT_EQ(out_.str(),
            "KEY            VALUE\n"
            "config_path    " + configFile() + "\n"
            "default_login  \n"
            "logins         0\n");
  ASSERT_EQ(run({"list", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"config_path":")" + configFileJSON() + R"(","default_login":"","logins":0})" "\n");
}

// The `-l` flag changes only the base_url row: default_login still reads "work", because it comes
// from the file and not from the selection. Without the flag, the second run falls back to the
// default login.
TEST_F(ConfigTest, ListNamesTheSelectedLoginsBaseURL) {
  writeConfig(kLogins);
  ASSERT_EQ(run({"list", "-l", "home"}), "");
  EXPECT_EQ(out_.str(),
            "KEY            VALUE\n"
            "config_path    " + configFile() + "\n"
            "default_login  work\n"
            "logins         2\n"
            "base_url       https://home.example\n");
  ASSERT_EQ(run({"list", "--json"}), "");
  EXPECT_EQ(out_.str(), "{\n  \"base_url\": \"https://work.example/api\",\n  \"config_path\": \"" + configFileJSON() +
                            "\",\n  \"default_login\": \"work\",\n  \"logins\": 2\n}\n");
  // Guards against the login itself being serialized in place of listView, which has no token
  // field.
  EXPECT_THAT(out_.str(), ::testing::Not(::testing::HasSubstr("work-token")));
}

TEST_F(ConfigTest, Get) {
  writeConfig(kLogins);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string error;
  };
  // Failing cases expect empty output as well as their error, so a command may print nothing
  // before it fails.
  const std::vector<Case> cases = {
      {{"get", " default_login "}, "work\n", ""},
      {{"get", "base_url"}, "https://work.example/api\n", ""},
      {{"get", "base_url", "--login", "home"}, "https://home.example\n", ""},
      {{"get", "config_path"}, configFile() + "\n", ""},
      {{"get", "default_login", "--json-compact"}, "{\"default_login\":\"work\"}\n", ""},
      {{"get", "default_login", "--quiet"}, "work\n", ""},
      {{"get", "base_url", "--login", "nosuch"}, "", "no login selected"},
      {{"get", " "}, "", "config key is required"},
      {{"get"}, "", "config key is required"},
      {{"get", "token"}, "",
       "unsupported config key \"token\"; supported keys: config_path, default_login, base_url"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), c.error) << c.args[1];
    EXPECT_EQ(out_.str(), c.out) << c.args[1];
  }
}

// The config_path key can be read with get but not set, and default_login must name a login that
// exists.
TEST_F(ConfigTest, SetRefusesWhatItCannotStore) {
  writeConfig(kLogins);
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"set", "config_path", "/tmp/x"}, "unsupported config key \"config_path\"; supported keys: default_login, base_url"},
      {{"set", "default_login", " "}, "config key and value are required"},
      {{"set", "default_login"}, "config key and value are required"},
      {{"set", "default_login", "nosuch"}, "login \"nosuch\" not found"},
      {{"set", "base_url", "https://x", "-l", "nosuch"}, "no login selected; use `tarn auth login add` first"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args), c.error) << c.args[1];
  // Compared once after all the refused writes, as parsed JSON, so formatting does not count.
  EXPECT_EQ(readConfig(), nlohmann::json::parse(kLogins));
}

TEST_F(ConfigTest, SetBaseURLCutsTheSlashAndKeepsTheLogin) {
  writeConfig(kLogins);
  ASSERT_EQ(run({"set", "base_url", " https://new.example/api/ ", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), "{\"base_url\":\"https://new.example/api/\"}\n");
  auto cfg = readConfig();
  // Comparing the whole object also catches a lost token or default mark.
  EXPECT_EQ(cfg["logins"][0],
            nlohmann::json::parse(R"({"name": "work", "base_url": "https://new.example/api", "token": "work-token",
                                      "default": true})"));

  ASSERT_EQ(run({"set", "default_login", "home"}), "");
  EXPECT_EQ(out_.str(), "Updated default_login\n");
  EXPECT_EQ(readConfig()["default_login"], "home");
}

TEST_F(ConfigTest, SetWithoutAnyLogin) {
  EXPECT_EQ(run({"set", "base_url", "https://x"}), "no login selected; use `tarn auth login add` first");
  // A refused set must not leave a new configuration file behind.
  EXPECT_FALSE(std::filesystem::exists(configFile()));
}

}  // namespace
}  // namespace tarn::commands::config
