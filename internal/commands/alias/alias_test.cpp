/*
 * Runs the alias commands through a small command tree and checks three things: the error text
 * returned, the output printed and the configuration file left behind. The fixture builds the tree
 * anew for each test, with a few bare commands whose names serve as conflicts and as valid starts
 * of an expansion. Some tests write the file by hand first, to reach states that `alias set` would
 * refuse to create.
 */
#include "internal/commands/alias/alias.hpp"


#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/aliases/aliases.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/command_test_fixture.hpp"

namespace tarn::commands::alias {
namespace {

using Args = std::vector<std::string>;

// Makes a command with a name and aliases but no action, which is enough for tests that only look
// names up.
std::unique_ptr<platform::cli::Command> named(std::string name, std::vector<std::string> aliases = {}) {
  auto cmd = std::make_unique<platform::cli::Command>();
  cmd->name = std::move(name);
  cmd->aliases = std::move(aliases);
  return cmd;
}

// The root knows pr with its child checkout, issue, repo with the alias r, and the alias group
// itself. The expected conflicts and accepted expansions below depend on these names.
class AliasTest : public testfixture::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    root_ = testfixture::testRoot();
    auto pr = named("pr");
    pr->add(named("checkout"));
    root_->add(std::move(pr));
    root_->add(named("issue"));
    root_->add(named("repo", {"r"}));
    root_->add(Command());
  }

  // Supplies the fixture's root to the base class helper. The result is the error text, or an
  // empty string on success.
  std::string run(Args args) { return CommandTest::run(*root_, std::move(args)); }

  std::unique_ptr<platform::cli::Command> root_;
};

TEST_F(AliasTest, SetListDeleteRoundTrip) {
  // With no alias stored, the JSON form is an empty array.
  ASSERT_EQ(run({"alias", "list", "--json"}), "");
  EXPECT_EQ(out_.str(), "[]\n");

  ASSERT_EQ(run({"alias", "set", "co", "pr checkout"}), "");
  EXPECT_EQ(out_.str(), "Added alias \"co\"\n");
  // The expansion starts with co, which is an alias and not a command, so this depends on the set
  // before it. The answer repeats the text as typed, blanks included, while the file holds it
  // trimmed.
  ASSERT_EQ(run({"alias", "set", "Zed", " co --json ", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), "{\"name\":\"Zed\",\"expansion\":\" co --json \"}\n");
  EXPECT_EQ(readConfig()["aliases"], nlohmann::json::parse(R"({"Zed": "co --json", "co": "pr checkout"})"));

  ASSERT_EQ(run({"alias", "ls"}), "");
  // Upper case sorts before lower case, so Zed comes ahead of co although it was added later.
  EXPECT_EQ(out_.str(),
            "ALIAS  EXPANSION\n"
            "Zed    co --json\n"
            "co     pr checkout\n");
  ASSERT_EQ(run({"alias", "list", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"([{"name":"Zed","expansion":"co --json"},{"name":"co","expansion":"pr checkout"}])" "\n");

  // What was set expands at the next start, through the chain.
  auto expanded = aliases::ExpandArgs(root_.get(), {"tarn", "-R", "o/r", "Zed", "12"});
  ASSERT_OK(expanded);
  // Zed becomes co --json, then co becomes pr checkout, giving pr checkout --json. The flag and
  // its value before the alias stay in front, and 12 stays last.
  EXPECT_EQ(*expanded, (Args{"tarn", "-R", "o/r", "pr", "checkout", "--json", "12"}));

  ASSERT_EQ(run({"alias", "rm", "Zed", "--json-compact"}), "");
  // Delete reports the stored text, so the outer blanks seen in the answer to set are gone.
  EXPECT_EQ(out_.str(), "{\"name\":\"Zed\",\"expansion\":\"co --json\"}\n");
  ASSERT_EQ(run({"alias", "delete", "co"}), "");
  EXPECT_EQ(out_.str(), "Deleted alias \"co\"\n");
  // Removing the last alias removes the whole key instead of leaving an empty object.
  EXPECT_FALSE(readConfig().contains("aliases"));
  EXPECT_EQ(run({"alias", "delete", "co"}), "alias \"co\" not found");
}

TEST_F(AliasTest, SetRefusals) {
  // Both aliases are needed below: co for the refusal without --clobber, foo for the one that
  // expands to itself.
  writeConfig(R"({"aliases": {"co": "pr checkout", "foo": "issue"}})");
  struct Case {
    Args args;
    std::string error;
  };
  // An unquoted expansion counts as extra arguments, so "x pr checkout" fails like a lone "x". The
  // name r is refused because it is an alias of the repo command, not a stored one.
  const std::vector<Case> cases = {
      {{"alias", "set", "x"}, "alias name and expansion are required"},
      {{"alias", "set", "x", "pr", "checkout"}, "alias name and expansion are required"},
      {{"alias", "set", "issue", "pr checkout"}, "alias \"issue\" conflicts with an existing command or alias"},
      {{"alias", "set", "r", "pr checkout"}, "alias \"r\" conflicts with an existing command or alias"},
      {{"alias", "set", "help", "pr checkout"}, "alias \"help\" conflicts with an existing command or alias"},
      {{"alias", "set", "a/b", "pr"}, "alias name must not contain '/'"},
      {{"alias", "set", "co", "pr"}, "alias \"co\" already exists; use --clobber to overwrite it"},
      {{"alias", "set", "new", "!make"}, "shell aliases are not supported"},
      {{"alias", "set", "new", "pr 'open"}, "parse alias expansion: unterminated quote"},
      {{"alias", "set", "new", "nosuch x"}, "alias expansion must start with an existing tarn command or alias"},
      {{"alias", "set", "new", "new x"}, "alias expansion must start with an existing tarn command or alias"},
      {{"alias", "set", "--clobber", "foo", "foo --json"}, "alias \"foo\" cannot expand to itself"},
      {{"alias", "list", "x"}, "alias list does not accept arguments"},
      {{"alias", "delete"}, "alias name is required"},
      {{"alias", "delete", "a", "b"}, "alias name is required"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args), c.error) << c.args[2];
  // None of the refused commands may have changed the file.
  EXPECT_EQ(readConfig()["aliases"], nlohmann::json::parse(R"({"co": "pr checkout", "foo": "issue"})"));
}

TEST_F(AliasTest, ClobberReplacesAndSkipsTheNameChecks) {
  // A hand-written alias that shadows a command can still be replaced.
  writeConfig(R"({"aliases": {"co": "pr checkout", "issue": "pr"}})");
  // The flag lifts the name checks but not those on the expansion: co2 is neither a command nor an
  // alias.
  ASSERT_EQ(run({"alias", "set", "--clobber", "co", "co2 x"}), "alias expansion must start with an existing tarn command or alias");
  ASSERT_EQ(run({"alias", "set", "--clobber", "co", "pr checkout --force"}), "");
  // The flag also works after the arguments. The expansion is accepted although this root's pr has
  // no child called list, as only its first word has to be known.
  ASSERT_EQ(run({"alias", "set", "issue", "pr list", "--clobber"}), "");
  EXPECT_EQ(readConfig()["aliases"], nlohmann::json::parse(R"({"co": "pr checkout --force", "issue": "pr list"})"));
  // Without an alias of that name, --clobber does not lift the checks.
  EXPECT_EQ(run({"alias", "set", "--clobber", "pr", "issue"}), "alias \"pr\" conflicts with an existing command or alias");
  // ls is free to take: no root command is called so.
  EXPECT_EQ(run({"alias", "set", "ls", "repo list"}), "");
}

TEST_F(AliasTest, ConfigFlagIsTrimmedAndCleaned) {
  std::filesystem::create_directories(dir_ / "sub");
  // Without the outer blanks, sub/./../alt.json comes down to alt.json directly under dir_.
  ASSERT_EQ(run({"--config", "  " + (dir_ / "sub" / "." / ".." / "alt.json").string() + " ", "alias", "set", "co",
                 "pr checkout"}),
            "");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "alt.json"));
  // The default file must not appear as well when another one is named.
  EXPECT_FALSE(std::filesystem::exists(configFile()));
}

TEST_F(AliasTest, DamagedConfigurationIsReportedAndKept) {
  // This is valid JSON of the wrong shape: a number stands where the aliases object belongs.
  writeConfig("{\"aliases\": 5}");
  EXPECT_THAT(run({"alias", "set", "co", "pr checkout"}), ::testing::StartsWith("parse config: "));
  EXPECT_THAT(run({"alias", "list"}), ::testing::StartsWith("parse config: "));
  // Compares the raw text, so even a rewrite with the same values but other spacing would fail.
  EXPECT_EQ(configText(), "{\"aliases\": 5}");
}

}  // namespace
}  // namespace tarn::commands::alias
