/*
 * Checks how alias words are expanded, split and validated, against a small command tree and
 * configuration files written for each test. The ExpandArgs tests go through the file: a test
 * writes it first, then ExpandArgs finds, loads and applies it. Split, Expand and the two
 * validators are called directly, without a file. Most checks are tables in which an empty error
 * string means success, and failures are compared by their message, so rewording a message in
 * aliases.cpp breaks them.
 */
#include "internal/aliases/aliases.hpp"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/flags/flags.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/command_test_fixture.hpp"

namespace tarn::aliases {
namespace {

using platform::cli::Command;
using Args = std::vector<std::string>;

// Builds a command with childless subcommands; the parent takes ownership of each one through add.
std::unique_ptr<Command> group(std::string name, std::vector<std::string> subs,
                               std::vector<std::string> aliases = {}) {
  auto cmd = std::make_unique<Command>();
  cmd->name = std::move(name);
  cmd->aliases = std::move(aliases);
  for (auto& s : subs) {
    auto sub = std::make_unique<Command>();
    sub->name = s;
    cmd->add(std::move(sub));
  }
  return cmd;
}

// The root carries the global flags because ExpandArgs asks them whether a flag consumes the next
// word; without them every flag ahead of an alias would be taken to have a value. The alias "r" of
// repo serves the validator tests.
std::unique_ptr<Command> commandTree() {
  auto root = std::make_unique<Command>();
  root->name = "tarn";
  root->flags = flags::Global();
  root->add(group("issue", {"list", "view", "create"}));
  root->add(group("pr", {"checkout"}));
  root->add(group("repo", {"list"}, {"r"}));
  return root;
}

// Gives each test its own command tree on top of the temporary home; the base SetUp must run too,
// so it is called first.
class ConfigDir : public testfixture::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    root_ = commandTree();
  }

  // The stream is a temporary, so it is flushed and closed when the statement ends, before the
  // code under test opens the file.
  void write(const std::string& path, const std::string& content) { std::ofstream(path) << content; }

  // Names and expansions go into the JSON text without escaping, so a list must not hold double
  // quotes or backslashes.
  void writeAliases(const std::string& path, const std::vector<std::pair<std::string, std::string>>& list) {
    std::string body = "{\"aliases\": {";
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) body += ",";
      body += "\"" + list[i].first + "\": \"" + list[i].second + "\"";
    }
    write(path, body + "}}");
  }

  std::unique_ptr<Command> root_;
};

struct ExpandCase {
  // Becomes the test's name in the suite, so it must be unique and made of letters, digits or
  // underscores.
  std::string name;
  Args args;
  // Not looked at when error is set.
  Args want;
  std::string error;  // when set, the expected failure
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in place of the whole
// struct.
void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.name; }

class ExpandArgsTest : public ConfigDir, public ::testing::WithParamInterface<ExpandCase> {};

TEST_P(ExpandArgsTest, ExpandsAsTheUserMeant) {
  // All cases share this one file. The chain c1 to c10 probes the depth limit: starting at c2
  // takes nine expansions and then stops at "issue", while starting at c1 takes ten. The limit is
  // tested before the next lookup, so the tenth expansion already fails, although "issue" is no
  // alias.
  writeAliases(configFile(), {
                                    {"co", "pr checkout"},
                                    {"iv", "issue view $1"},
                                    {"t", "issue create --title $1"},
                                    {"tq", "issue create --title '$1' $1"},
                                    {"big", "issue view $12"},
                                    {"zero", "issue view $0 $01"},
                                    {"a", "b"},
                                    {"b", "a"},
                                    {"self", "self"},
                                    {"bang", "!rm -rf /"},
                                    {"open", "issue 'view"},
                                    {"c1", "c2"},
                                    {"c2", "c3"},
                                    {"c3", "c4"},
                                    {"c4", "c5"},
                                    {"c5", "c6"},
                                    {"c6", "c7"},
                                    {"c7", "c8"},
                                    {"c8", "c9"},
                                    {"c9", "c10"},
                                    {"c10", "issue list"},
                                });
  const ExpandCase& c = GetParam();
  auto got = ExpandArgs(root_.get(), c.args);
  if (!c.error.empty()) {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.error);
    return;
  }
  ASSERT_OK(got);
  EXPECT_EQ(*got, c.want);
}

// An undeclared flag is assumed to take a value, so --nosuchflag swallows "co" and no alias word
// is left. $12 means argument twelve, not $1 followed by 2. A number that starts with 0 is no
// placeholder: $0 and $01 stay as text, and since nothing was substituted, "x" is appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandArgsTest,
    ::testing::Values(
        ExpandCase{"GlobalFlagAhead", {"tarn", "--json", "co", "12"}, {"tarn", "--json", "pr", "checkout", "12"}},
        ExpandCase{"ValueFlagAhead", {"tarn", "-R", "owner/repo", "co", "12"},
                   {"tarn", "-R", "owner/repo", "pr", "checkout", "12"}},
        ExpandCase{"ValueFlagWithEquals", {"tarn", "--repo=o/r", "co"}, {"tarn", "--repo=o/r", "pr", "checkout"}},
        ExpandCase{"DoubleDashStops", {"tarn", "--", "co", "12"}, {"tarn", "--", "co", "12"}},
        ExpandCase{"UnknownFlagTakesTheWord", {"tarn", "--nosuchflag", "co"}, {"tarn", "--nosuchflag", "co"}},
        ExpandCase{"NotAnAlias", {"tarn", "issue", "list"}, {"tarn", "issue", "list"}},
        ExpandCase{"AliasWordLaterIsLeftAlone", {"tarn", "issue", "co"}, {"tarn", "issue", "co"}},
        ExpandCase{"PlaceholderDropsTheRest", {"tarn", "iv", "7", "--json"}, {"tarn", "issue", "view", "7"}},
        ExpandCase{"PlaceholderArgumentIsSplit", {"tarn", "t", "two words"},
                   {"tarn", "issue", "create", "--title", "two", "words"}},
        ExpandCase{"QuotedPlaceholderStaysOneWord", {"tarn", "tq", "two words"},
                   {"tarn", "issue", "create", "--title", "two words", "two", "words"}},
        ExpandCase{"MissingPlaceholderArgument", {"tarn", "iv"}, {}, "not enough arguments for alias: issue view $1"},
        ExpandCase{"MultiDigitPlaceholder", {"tarn", "big", "1", "2"}, {}, "not enough arguments for alias: issue view $12"},
        ExpandCase{"ZeroIsNoPlaceholder", {"tarn", "zero", "x"}, {"tarn", "issue", "view", "$0", "$01", "x"}},
        ExpandCase{"Cycle", {"tarn", "a"}, {}, "alias cycle detected for \"a\""},
        ExpandCase{"SelfCycle", {"tarn", "self"}, {}, "alias cycle detected for \"self\""},
        ExpandCase{"NineLevelsWork", {"tarn", "--json", "c2", "x"}, {"tarn", "--json", "issue", "list", "x"}},
        ExpandCase{"TenLevelsFail", {"tarn", "c1"}, {}, "alias expansion exceeded 10 levels"},
        ExpandCase{"ShellAlias", {"tarn", "bang"}, {}, "shell aliases are not supported"},
        ExpandCase{"UnterminatedQuote", {"tarn", "open"}, {}, "parse alias expansion: unterminated quote"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ConfigDir, NothingToExpandReadsNothing) {
  // The damaged file acts as a tripwire: success shows that both calls return before the
  // configuration is loaded.
  write(configFile(), "{damaged");
  EXPECT_EQ(ExpandArgs(root_.get(), {"tarn"}).value(), Args{"tarn"});
  EXPECT_EQ(ExpandArgs(nullptr, {"tarn", "co"}).value(), (Args{"tarn", "co"}));
}

TEST_F(ConfigDir, DamagedConfigFailsEveryStartWithArguments) {
  write(configFile(), "{damaged");
  // There is no alias candidate here, yet the file is loaded before the words are examined, so
  // even --version fails.
  auto got = ExpandArgs(root_.get(), {"tarn", "--version"});
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error().message(), ::testing::StartsWith("parse config: "));
}

TEST_F(ConfigDir, MissingConfigIsNoError) {
  // No file is written first; loading then yields no aliases and the arguments come back as they
  // were.
  EXPECT_EQ(ExpandArgs(root_.get(), {"tarn", "co", "1"}).value(), (Args{"tarn", "co", "1"}));
}

TEST_F(ConfigDir, ConfigFlagAheadNamesTheFile) {
  std::string other = (dir_ / "other.json").string();
  writeAliases(other, {{"co", "pr checkout"}});
  // With the default file damaged, the expansions below can succeed only by reading the other
  // file.
  write(configFile(), "{damaged");
  EXPECT_EQ(ExpandArgs(root_.get(), {"tarn", "--config", other, "co"}).value(),
            (Args{"tarn", "--config", other, "pr", "checkout"}));
  // --json takes no value, so the scan moves on to the next element and finds the path in its
  // --config= form.
  EXPECT_EQ(ExpandArgs(root_.get(), {"tarn", "--json", "--config=" + other, "co"}).value(),
            (Args{"tarn", "--json", "--config=" + other, "pr", "checkout"}));
  // After the command word --config is the command's business, not the pre-scan's.
  EXPECT_FALSE(ExpandArgs(root_.get(), {"tarn", "co", "--config", other}).has_value());
}

// An expansion is bounded while it is built: the step that would pass 100,000 words or 16 MiB
// fails, naming the alias it expanded, and nothing of that size is made.
TEST_F(ConfigDir, ExpansionIsBoundedInWordsAndBytes) {
  // Nine aliases of a few bytes each, every one repeating its argument twelve times inside one
  // quoted word for the next: unbounded, the ninth level would make gigabytes.
  std::vector<std::pair<std::string, std::string>> list;
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += (i == 0 ? "" : " ") + std::string("$1");
  // The single quotes keep the twelve copies together as one argument for the next level, so a
  // length n becomes 12n + 11. From the 5 bytes of "abcde" the levels give 71, 863, 10,367,
  // 124,415 and 1,492,991; the sixth would need 17,915,903, past 16 MiB (16,777,216), so the error
  // names x6.
  for (int i = 1; i <= 9; ++i) {
    list.push_back({"x" + std::to_string(i), (i < 9 ? "x" + std::to_string(i + 1) : "issue list") + " '" + twelve + "'"});
  }
  // Without a placeholder the typed arguments are appended, which is a separate bound check from
  // the one made while placeholders are replaced and the text is split.
  list.push_back({"il", "issue list"});
  list.push_back({"words", "issue list $1"});
  list.push_back({"twice", "issue view $1 $1"});
  writeAliases(configFile(), list);

  // One argument holding n words, which become separate only when the expansion is split after
  // substitution.
  const auto wordsOf = [](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += "a ";
    return text;
  };
  // The same number of words as n separate arguments, for the path that appends them.
  const auto typed = [](std::string alias, size_t n) {
    Args args = {"tarn", std::move(alias)};
    args.resize(args.size() + n, "a");
    return args;
  };
  struct Case {
    std::string name;
    Args args;
    std::string tooLarge;  // the alias named in the error; "" for a success
    size_t words = 0;      // of a success
  };
  // "tarn issue list" and the words: 100,000 in all is the most.
  const Case cases[] = {
      {"argument repeated level after level", {"tarn", "x1", "abcde"}, "x6"},
      {"placeholder words at the bound", {"tarn", "words", wordsOf(99997)}, "", 100000},
      {"placeholder words past the bound", {"tarn", "words", wordsOf(99998)}, "words"},
      {"appended arguments at the bound", typed("il", 99997), "", 100000},
      {"appended arguments past the bound", typed("il", 99998), "il"},
      {"placeholder bytes within the bound", {"tarn", "twice", std::string(1 << 20, 'b')}, "", 5},
      {"placeholder bytes past the bound", {"tarn", "twice", std::string(9 << 20, 'b')}, "twice"},
      {"appended bytes within the bound", {"tarn", "il", std::string(15 << 20, 'b')}, "", 4},
      {"appended bytes past the bound", {"tarn", "il", std::string(16 << 20, 'b')}, "il"},
  };
  // The byte cases work out as follows: "twice" with 9 MiB fits one copy but not the second, 18
  // MiB in all. For "il", 15 MiB leaves space for the other words, while 16 MiB fills the whole
  // limit by itself and the 13 bytes of "tarn", "issue" and "list" push it over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ExpandArgs(root_.get(), c.args);
    if (c.tooLarge.empty()) {
      ASSERT_OK(got);
      EXPECT_EQ(got->size(), c.words);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message(), "alias expansion of \"" + c.tooLarge + "\" is too large");
    }
  }
}

// A case with an error ignores want.
struct SplitCase {
  std::string in;
  std::vector<std::string> want;
  std::string error;
};

// Quotes start a word even when nothing is inside, so "" gives one empty word, and quotes touching
// other text join it. Between double quotes a backslash just keeps the next character, so \n there
// gives the letter n; between single quotes it is plain text. A backslash at the very end is kept.
// The byte 0xFF passes through unchanged because words are built from the original bytes.
TEST(Split, WordsQuotesAndEscapes) {
  const std::vector<SplitCase> cases = {
      {"a  b\tc\n", {"a", "b", "c"}, ""},
      {"", {}, ""},
      {"   ", {}, ""},
      {"'a b' \"c d\"", {"a b", "c d"}, ""},
      {"\"\"", {""}, ""},
      {"x'' y", {"x", "y"}, ""},
      {"a\\ b", {"a b"}, ""},
      {"'a\\b'", {"a\\b"}, ""},
      {"\"a\\\"b\\n\"", {"a\"bn"}, ""},
      {"a'b'\"c\"", {"abc"}, ""},
      {"a\\", {"a\\"}, ""},
      {"\\", {"\\"}, ""},
      {"a\xe3\x80\x80" "b", {"a", "b"}, ""},  // U+3000 is white space
      {"\xc3\xa9t\xff", {"\xc3\xa9t\xff"}, ""},
      {"'open", {}, "unterminated quote"},
      {"\"open\\\"", {}, "unterminated quote"},
  };
  for (const auto& c : cases) {
    auto got = Split(c.in);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.has_value()) << c.in;
      EXPECT_EQ(got.error().message(), c.error);
    } else {
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(*got, c.want) << c.in;
    }
  }
}

TEST(Expand, EmptyAndShellExpansions) {
  EXPECT_EQ(Expand("  ", {}).error().message(), "alias expansion must not be empty");
  // The empty quotes and the x form a single word, not an empty word followed by x.
  EXPECT_EQ(Expand("''x", {}).value(), Args{"x"});
  // The test for "!" comes after trimming, so leading spaces do not hide it.
  EXPECT_EQ(Expand("  !ls", {}).error().message(), "shell aliases are not supported");
  // An argument used twice, and one no placeholder names is still dropped.
  EXPECT_EQ(Expand("issue view $1 $1", {"3", "4"}).value(), (Args{"issue", "view", "3", "3"}));
  // Numbers of more than 18 digits are not parsed at all and count as a missing argument, so there
  // is no overflow.
  EXPECT_EQ(Expand("x $99999999999999999999", {"a"}).error().message(),
            "not enough arguments for alias: x $99999999999999999999");
}

// Names are trimmed before the checks, so "  co  " passes and " r " still collides with the alias
// of repo. The bytes C2 85 are one code point, U+0085, refused because the check goes by code
// point and covers 0x7F to 0x9F as well as the low controls.
TEST(ValidateName, RefusesWhatCannotStandForACommand) {
  auto root = commandTree();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ls", ""},
      {"  co  ", ""},
      {"", "alias name must not be empty"},
      {" \t", "alias name must not be empty"},
      {"-x", "alias name must not start with '-'"},
      {"a/b", "alias name must not contain '/'"},
      {"a b", "alias name must not contain whitespace or control characters"},
      {"a\x01", "alias name must not contain whitespace or control characters"},
      {"a\xc2\x85z", "alias name must not contain whitespace or control characters"},
      {"a\x7f", "alias name must not contain whitespace or control characters"},
      {"issue", "alias \"issue\" conflicts with an existing command or alias"},
      {" r ", "alias \"r\" conflicts with an existing command or alias"},
  };
  for (const auto& [name, error] : cases) {
    auto got = ValidateName(*root, name);
    if (error.empty()) {
      EXPECT_OK(got) << name;
    } else {
      ASSERT_FALSE(got.has_value()) << name;
      EXPECT_EQ(got.error().message(), error) << name;
    }
  }
}

// Only the first word is looked up, either in the tree, where "r" is found as a command alias, or
// among the given aliases, as with "co". The input '' differs from an empty one: it splits into
// one empty word, so it passes both emptiness checks and fails at the lookup.
TEST(ValidateExpansion, MustStartWithACommandOrAlias) {
  auto root = commandTree();
  const AliasMap aliases = {{"co", "pr checkout"}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"issue list --state open", ""},
      {"r list", ""},
      {"co 12", ""},
      {"", "alias expansion must not be empty"},
      {"  ", "alias expansion must not be empty"},
      {"''", "alias expansion must start with an existing tarn command or alias"},
      {"!git status", "shell aliases are not supported"},
      {"issue 'view", "parse alias expansion: unterminated quote"},
      {"nosuch list", "alias expansion must start with an existing tarn command or alias"},
  };
  for (const auto& [expansion, error] : cases) {
    auto got = ValidateExpansion(*root, aliases, expansion);
    if (error.empty()) {
      EXPECT_OK(got) << expansion;
    } else {
      // A fatal assertion: it ends the whole test, since reading the error of a successful result
      // would not be valid.
      ASSERT_FALSE(got.has_value()) << expansion;
      EXPECT_EQ(got.error().message(), error) << expansion;
    }
  }
}

}  // namespace
}  // namespace tarn::aliases
