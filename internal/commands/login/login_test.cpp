/*
 * Runs the login commands in-process and compares their exact output, their error text and the
 * JSON left in the config file. Within a test the config file carries over from one run to the
 * next, so later checks depend on the earlier commands and their order. The output buffer holds
 * just the latest run, which is why it is compared straight after each command.
 */
#include "internal/commands/login/login.hpp"

#include <sys/stat.h>


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"

namespace tarn::commands::login {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each call to run builds a new command tree, so flag values from one command cannot leak into the
// next. What does carry over is the config file and the process environment.
class LoginTest : public testfixture::CommandTest {
 protected:
  // Runs `tarn auth login ...` in-process; returns the error text ("" on success).
  std::string run(std::vector<std::string> args) {
    auto root = testfixture::testRoot();
    auto auth = std::make_unique<platform::cli::Command>();
    auth->name = "auth";
    auth->add(Command());
    root->add(std::move(auth));
    args.insert(args.begin(), {"auth", "login"});
    return CommandTest::run(*root, args);
  }
};

TEST_F(LoginTest, FirstLoginBecomesTheDefaultAndItsTokenStaysHidden) {
  // No --default is given, yet the first login becomes the default. The URL goes in with two
  // trailing slashes and is stored with none.
  ASSERT_EQ(run({"add", "work", "--token", "s3cret", "--base-url", "https://h.example/api//"}), "");
  EXPECT_EQ(out_.str(),
            "LOGIN  BASE URL               DEFAULT\n"
            "work   https://h.example/api  yes\n");

  // Without --base-url the built-in default applies, and a second login leaves the default where
  // it was.
  ASSERT_EQ(run({"add", "home", "--token", "other", "--json"}), "");
  EXPECT_EQ(out_.str(),
            "{\n"
            "  \"name\": \"home\",\n"
            "  \"base_url\": \"https://api.tarnhold.com\",\n"
            "  \"default\": false\n"
            "}\n");

  ASSERT_EQ(run({"list", "--json-compact"}), "");
  EXPECT_EQ(out_.str(),
            "[{\"name\":\"work\",\"base_url\":\"https://h.example/api\",\"default\":true},"
            "{\"name\":\"home\",\"base_url\":\"https://api.tarnhold.com\",\"default\":false}]\n");

  // The token must be missing from the table as well as from the JSON. The add outputs above are
  // compared whole, so they need no separate check.
  for (const auto& args : std::vector<std::vector<std::string>>{{"list"}, {"show", "work"}, {"show", "work", "--json"}}) {
    ASSERT_EQ(run(args), "");
    EXPECT_THAT(out_.str(), Not(HasSubstr("s3cret"))) << args[0];
  }
  // Stored as given, in a file only the user can read.
  EXPECT_EQ(readConfig()["logins"][0]["token"], "s3cret");
#ifndef _WIN32  // Windows: no file modes; the per-user profile protects the file
  struct stat st{};
  ASSERT_EQ(::stat(configFile().c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions; 0600 is read and
  // write for the owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

// No config has been written at this point, so this also covers a missing file: it reads as an
// empty list, not as an error.
TEST_F(LoginTest, ListWithoutLoginsIsEmpty) {
  ASSERT_EQ(run({"list", "--json"}), "");
  EXPECT_EQ(out_.str(), "[]\n");
  ASSERT_EQ(run({"list"}), "");
  EXPECT_EQ(out_.str(), "LOGIN  BASE URL  DEFAULT\n");
}

TEST_F(LoginTest, ChecksComeInOrder) {
  // The unparsable file acts as a tripwire: a command that read the config before checking its
  // arguments would report a parse error instead of the expected text.
  writeConfig("{damaged");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The second case shows that an empty name is treated like a missing one.
  const std::vector<Case> cases = {
      {{"add"}, "login name is required"},
      {{"add", ""}, "login name is required"},
      {{"show"}, "login name is required"},
      {{"edit"}, "login name is required"},
      {{"delete"}, "login name is required"},
      {{"set-default"}, "login name is required"},
      {{"add", "x", "--auth-type", "oauth"}, "unsupported authentication type \"oauth\": only token is supported"},
      {{"edit", "x", "--auth-type", "oauth"}, "unsupported authentication type \"oauth\": only token is supported"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args), c.error) << c.args[0];
  // Past the argument checks, the damaged file stops the command and stays as it was.
  EXPECT_THAT(run({"add", "x", "--token", "t", "--auth-type", "token"}), ::testing::StartsWith("parse config: "));
  // A failed load must not lead to a write, or the user would lose whatever the damaged file still
  // holds.
  EXPECT_EQ(configText(), "{damaged");
}

TEST_F(LoginTest, StoreRulesAndMissingLogins) {
  // With one login present, the not-found cases below show a name that fails to match, not merely
  // an empty store.
  ASSERT_EQ(run({"add", "a", "--token", "t"}), "");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // A missing token is refused although the flag is optional to the parser: runAdd passes on an
  // empty string. A blank base URL is refused as well, and does not fall back to the default.
  const std::vector<Case> cases = {
      {{"add", "b"}, "login token must not be empty"},
      {{"add", "b", "--token", "t", "--base-url", " "}, "login base URL must not be empty"},
      {{"show", "nosuch"}, "login \"nosuch\" not found"},
      {{"edit", "nosuch", "--token", "t"}, "login \"nosuch\" not found"},
      {{"delete", "nosuch"}, "login \"nosuch\" not found"},
      {{"set-default", "nosuch"}, "login \"nosuch\" not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args), c.error) << c.args[0];
}

TEST_F(LoginTest, PaddedNameIsStoredTrimmedAndNotFoundPadded) {
  ASSERT_EQ(run({"add", "  spaced  ", "--token", "t", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), "{\"name\":\"spaced\",\"base_url\":\"https://api.tarnhold.com\",\"default\":true}\n");
  // The message quotes the name with its blanks, which shows that show and edit look it up as
  // typed; only the stored form "spaced" matches.
  EXPECT_EQ(run({"show", "  spaced  "}), "login \"  spaced  \" not found");
  EXPECT_EQ(run({"edit", "  spaced  ", "--token", "u"}), "login \"  spaced  \" not found");
  EXPECT_EQ(run({"show", "spaced"}), "");
}

TEST_F(LoginTest, EditChangesOnlyWhatWasGiven) {
  ASSERT_EQ(run({"add", "a", "--token", "ta", "--base-url", "https://a.example"}), "");
  // The login under edit is the second one, so it sits at index 1 and is not the default. A change
  // to the wrong entry or to the default would show.
  ASSERT_EQ(run({"add", "b", "--token", "tb", "--base-url", "https://b.example"}), "");

  // Only the URL is given, so the token must stay "tb". The new URL loses its trailing slash as in
  // add, and the empty default cell leaves the row ending in blanks.
  ASSERT_EQ(run({"edit", "b", "--base-url", "https://new.example/"}), "");
  EXPECT_EQ(out_.str(),
            "LOGIN  BASE URL             DEFAULT\n"
            "b      https://new.example  \n");
  auto cfg = readConfig();
  EXPECT_EQ(cfg["logins"][1]["token"], "tb");
  EXPECT_EQ(cfg["default_login"], "a");

  // The environment's token counts as given: making b the default also replaces its token.
  ::setenv("TARNHOLD_TOKEN", "from-env", 1);
  ASSERT_EQ(run({"edit", "b", "--default"}), "");
  cfg = readConfig();
  EXPECT_EQ(cfg["logins"][1]["token"], "from-env");
  EXPECT_EQ(cfg["logins"][1]["base_url"], "https://new.example");
  EXPECT_EQ(cfg["default_login"], "b");
  // The default is kept as one name at the top level, and the entry of the former default carries
  // no mark of its own that would need clearing.
  EXPECT_FALSE(cfg["logins"][0].contains("default"));
}

TEST_F(LoginTest, DeleteAndSetDefault) {
  ASSERT_EQ(run({"add", "a", "--token", "ta"}), "");
  ASSERT_EQ(run({"add", "b", "--token", "tb"}), "");
  ASSERT_EQ(run({"add", "c", "--token", "tc"}), "");

  ASSERT_EQ(run({"set-default", "c"}), "");
  EXPECT_EQ(out_.str(), "Default login set to \"c\"\n");
  EXPECT_EQ(readConfig()["default_login"], "c");

  // Uses the alias rm. The logins are a, b and c with c as the default, so removing c leaves a as
  // the first one.
  ASSERT_EQ(run({"rm", "c", "--json"}), "");
  EXPECT_EQ(out_.str(), "{\n  \"login\": \"c\"\n}\n");
  // The deleted default hands over to the first remaining login.
  EXPECT_EQ(readConfig()["default_login"], "a");

  ASSERT_EQ(run({"delete", "a"}), "");
  EXPECT_EQ(out_.str(), "Deleted login \"a\"\n");
  // Quiet drops the success message, but the deletion still happens.
  ASSERT_EQ(run({"delete", "b", "--quiet"}), "");
  EXPECT_EQ(out_.str(), "");
  // Deleting the last login removes the list and the default name altogether, leaving an empty
  // object.
  EXPECT_EQ(readConfig(), nlohmann::json::object());
}

TEST_F(LoginTest, GroupAlonePrintsItsHelp) {
  // The group without a subcommand is a success, not a usage error.
  ASSERT_EQ(run({}), "");
  EXPECT_THAT(out_.str(), HasSubstr("set-default"));
}

}  // namespace
}  // namespace tarn::commands::login
