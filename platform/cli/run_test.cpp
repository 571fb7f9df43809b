/*
 * Runs whole command lines through cli::Run on a small command tree and checks which command ran,
 * the arguments and flag values it saw, the error returned and the text printed. Most tests use a
 * fixture that owns one tree and adds the program name to each line. The tree records output,
 * errors and executed commands, and Run does not empty those records, so loops clear what they are
 * about to compare. Environment variables and the help and version printers belong to the whole
 * process, so the fixture resets them around each test. Later tests cover the framework's own
 * commands, lazily made groups, hooks and exceptions.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>

#include "platform/cli/command.hpp"
#include "platform/cli/run.hpp"
#include "platform/cli/test_tree.hpp"

namespace platform::cli {
namespace {

using Words = std::vector<std::string>;

// A variable that is set, even to an empty string, counts as a given flag. One inherited from the
// developer's shell would therefore change results, so a test that uses another variable has to
// add it here.
const Words kEnvVars = {"TARN_CLI_TEST_REPO", "TARN_CLI_TEST_LOGIN", "TARN_CLI_TEST_STATE",
                        "TARN_CLI_TEST_PAGE", "TARN_CLI_TEST_INPUT"};

// Each test gets a fresh tree and fresh settings, but several runs within one test share both.
// Hooks, actions and declared flags changed by a test stay changed for its later runs.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& v : kEnvVars) unsetenv(v.c_str());
    // Help output names the command it was printed for, so cases can say which one.
    setHelpPrinter(
        [](std::ostream& out, const Command& c) { out << "help:" << c.fullName() << "\n"; });
    settings.version = "1.2.3";
  }
  // Runs even when an ASSERT has left the test body early, so a variable or printer set by a
  // failing test does not reach the next one. The null printers select the framework's own output
  // again.
  void TearDown() override {
    for (const std::string& v : kEnvVars) unsetenv(v.c_str());
    setHelpPrinter(nullptr);
    setVersionPrinter(nullptr);
  }

  // The words are taken by value because the program name is inserted in front. The parser starts
  // at index 1 and does not look at that first word, so leaving it out would lose the first real
  // argument.
  Result<> run(Words words) {
    words.insert(words.begin(), "tarn");
    return cli::Run(*t.root, words, settings);
  }

  testing::TestTree t;
  RunSettings settings;
};

// One dash and two mean the same, and a value is split off at the first "=", so "--repo=a=b"
// stores "a=b". A flag that needs a value takes the next word whatever it looks like: "--repo -x"
// stores "-x". A repeated flag that is not a list keeps its last value. A lone "-" is positional,
// since the parser wants more than one character before it sees a flag.
TEST_F(RunTest, FlagsAndArgumentsInAnyPlacement) {
  struct Case {
    Words args;
    std::string command;
    Words positional;
    std::string flag;
    std::string value;  // String(flag) read from the command that ran
  };
  const std::vector<Case> cases = {
      {{"issue", "view", "5", "--json"}, "tarn issue view", {"5"}, "json", "true"},
      {{"--json", "issue", "view", "5"}, "tarn issue view", {"5"}, "json", "true"},
      {{"issue", "--json", "view", "5"}, "tarn issue view", {"5"}, "json", "true"},
      {{"repo", "refs", "get", "heads/main", "-R", "o/r"},
       "tarn repo refs get",
       {"heads/main"},
       "repo",
       "o/r"},
      {{"issue", "view", "-R", "o/r", "5", "6"}, "tarn issue view", {"5", "6"}, "repo", "o/r"},
      {{"issue", "view", "--repo=o/r"}, "tarn issue view", {}, "repo", "o/r"},
      {{"issue", "view", "-repo", "o/r"}, "tarn issue view", {}, "repo", "o/r"},
      {{"issue", "view", "--R", "o/r"}, "tarn issue view", {}, "R", "o/r"},
      {{"issue", "view", "-R=o/r"}, "tarn issue view", {}, "repo", "o/r"},
      {{"issue", "view", "--repo=a=b"}, "tarn issue view", {}, "repo", "a=b"},
      {{"issue", "view", "--repo", "-x"}, "tarn issue view", {}, "repo", "-x"},
      {{"issue", "view", "-R", "a", "--repo", "b"}, "tarn issue view", {}, "repo", "b"},
      {{"issue", "view", "--", "--json", "-R"}, "tarn issue view", {"--json", "-R"}, "json", ""},
      {{"issue", "view", "-", "5"}, "tarn issue view", {"-", "5"}, "repo", ""},
      {{"issue", "ls", "--state", "open"}, "tarn issue list", {}, "state", "open"},
      {{"issue", "view", "list"}, "tarn issue view", {"list"}, "repo", ""},
  };
  for (const Case& c : cases) {
    // Without this the list would still hold the commands of earlier rows, and the comparison with
    // a single name would fail.
    t.ran.clear();
    ASSERT_TRUE(run(c.args)) << ::testing::PrintToString(c.args) << ": " << t.err.str();
    ASSERT_EQ(t.ran, Words{c.command}) << ::testing::PrintToString(c.args);
    EXPECT_EQ(t.lastArgs, c.positional) << ::testing::PrintToString(c.args);
    // Dropping the first five characters removes "tarn ", so "tarn issue view" becomes "issue
    // view", a path below the root as at() expects.
    EXPECT_EQ(t.at(c.command.substr(5)).String(c.flag), c.value)
        << ::testing::PrintToString(c.args);
  }
}

// The flag is typed after "issue view" but read at the root. An inherited flag is one object owned
// by its ancestor, so storing a value there makes it visible at both levels.
TEST_F(RunTest, BooleanValueForms) {
  const std::vector<std::pair<std::string, bool>> accepted = {
      {"--json", true},        {"--json=1", true},      {"--json=t", true},
      {"--json=T", true},      {"--json=TRUE", true},   {"--json=true", true},
      {"--json=True", true},   {"--json=0", false},     {"--json=f", false},
      {"--json=F", false},     {"--json=FALSE", false}, {"--json=false", false},
      {"--json=False", false},
  };
  for (const auto& [word, want] : accepted) {
    ASSERT_TRUE(run({"issue", "view", word})) << word;
    EXPECT_EQ(t.root->Bool("json"), want) << word;
    EXPECT_TRUE(t.root->IsSet("json")) << word;
  }
  // "--json=" carries a value, the empty string, and goes through the boolean parser; only a flag
  // without "=" takes the short way to "true". Mixed case and leading blanks are refused as well.
  for (const std::string word : {"--json=yes", "--json=", "--json=tRUE", "--json= true"}) {
    EXPECT_FALSE(run({"issue", "view", word})) << word;
  }
  // A boolean takes no separate value: the next word stays positional.
  ASSERT_TRUE(run({"issue", "view", "--json", "false"}));
  // "false" did not switch the flag off. The flag stored "true" and the word went to the command's
  // arguments.
  EXPECT_TRUE(t.root->Bool("json"));
  EXPECT_EQ(t.lastArgs, Words{"false"});
}

// The rows fail at three stages: while words are split, while values are converted and validated,
// and in the check for required flags. All of them go through the same usage error, so the
// returned message and the printed notice carry the same reason, and no action has run by then.
TEST_F(RunTest, CommandLinesThatDoNotParseAreUsageErrors) {
  struct Case {
    Words args;
    std::string reason;
  };
  // Some traces: "---json" loses two dashes and leaves the unknown name "-json". "--=x" has an
  // empty name and is reported as "--". "3," splits into "3" and "", and the empty piece is not an
  // integer. -9223372036854775809 is one below the smallest 64-bit value, and because it consists
  // of digits after its sign it is "out of range" rather than "not an integer". The UTF-8 check
  // comes before the test for skipFlagParsing, so it also applies to completion's arguments.
  const std::vector<Case> cases = {
      {{"issue", "list", "--bogus"}, "unknown flag: --bogus"},
      {{"issue", "list", "--bogus=1"}, "unknown flag: --bogus"},
      {{"issue", "list", "--stat", "open"}, "unknown flag: --stat"},    // no prefix matching
      {{"issue", "list", "--jq", ".x"}, "unknown flag: --jq"},          // detached by -q query
      {{"issue", "create", "--login", "me"}, "unknown flag: --login"},  // detached by -l label
      {{"issue", "bulk", "update", "-jq", ".x"}, "unknown flag: -jq"},
      {{"issue", "list", "---json"}, "unknown flag: ---json"},
      {{"issue", "list", "--=x"}, "unknown flag: --"},
      {{"issue", "list", "--version"}, "unknown flag: --version"},  // the root's only
      {{"issue", "list", "--repo"}, "flag needs a value: --repo"},
      {{"issue", "list", "-R"}, "flag needs a value: -R"},
      {{"issue", "list", "--page", "x"}, "invalid value \"x\" for flag --page: not an integer"},
      {{"issue", "list", "--page="}, "invalid value \"\" for flag --page: not an integer"},
      {{"issue", "list", "--page", " 5"}, "invalid value \" 5\" for flag --page: not an integer"},
      {{"issue", "list", "--page", "0x10"},
       "invalid value \"0x10\" for flag --page: not an integer"},
      {{"issue", "list", "--page", "99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag --page: out of range"},
      {{"issue", "list", "--limit=-9223372036854775809"},
       "invalid value \"-9223372036854775809\" for flag --limit: out of range"},
      {{"issue", "list", "--active=maybe"},
       "invalid value \"maybe\" for flag --active: not a boolean"},
      {{"issue", "list", "--issue-id", "3,x"},
       "invalid value \"x\" for flag --issue-id: not an integer"},
      {{"issue", "list", "--issue-id", "3,"},
       "invalid value \"\" for flag --issue-id: not an integer"},
      {{"issue", "list", "--state", "bogus"},
       "invalid value \"bogus\" for flag --state: --state must be one of open, closed"},
      {{"issue", "list", "--state="},
       "invalid value \"\" for flag --state: --state must be one of open, closed"},
      {{"issue", "list", "\xff"}, "argument \"\\xff\" is not valid UTF-8"},
      {{"issue", "list", "--repo", "o/\xfe"}, "argument \"o/\\xfe\" is not valid UTF-8"},
      {{"completion", "\xc3"}, "argument \"\\xc3\" is not valid UTF-8"},
      {{"issue", "create"}, "Required flag \"title\" not set"},
  };
  for (const Case& c : cases) {
    // The notice is checked from the start of the stream, so the text of the previous row has to
    // go first.
    t.err.str("");
    t.ran.clear();
    auto r = run(c.args);
    ASSERT_FALSE(r) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.error().message(), c.reason) << ::testing::PrintToString(c.args);
    // The check stops after "tarn " because the command named next differs between rows; the
    // following test pins down the full text.
    EXPECT_TRUE(t.err.str().starts_with("Incorrect Usage: " + c.reason + "\n\nRun 'tarn "))
        << t.err.str();
    EXPECT_TRUE(t.ran.empty()) << ::testing::PrintToString(c.args);
  }
}

// Parsing stops at the first bad word, and the notice names the command reached so far. With
// "--bogus" in front of "issue" that is still the root.
TEST_F(RunTest, UsageNoticeNamesTheCommandBeingParsed) {
  ASSERT_FALSE(run({"issue", "list", "--bogus"}));
  EXPECT_EQ(t.err.str(),
            "Incorrect Usage: unknown flag: --bogus\n\nRun 'tarn issue list --help' for usage.\n");
  t.err.str("");
  ASSERT_FALSE(run({"--bogus", "issue", "list"}));
  EXPECT_EQ(t.err.str(),
            "Incorrect Usage: unknown flag: --bogus\n\nRun 'tarn --help' for usage.\n");
}

// A name declared by a command hides an ancestor's flag of that name, and the ancestor's flag can
// then not be typed there under any of its names. Reading is looser: a value given higher up is
// still found from below through a name that is not hidden.
TEST_F(RunTest, ShadowingAndOneValuePerFlag) {
  struct Read {
    std::string path;
    std::string flag;
    std::string value;
  };
  // A row can read the same flag from several commands; the empty path stands for the root.
  struct Case {
    Words args;
    std::vector<Read> reads;
  };
  // In the second row the first -l is parsed at the root, where it means login, and the second at
  // create, where it means label. In the third, list cannot accept --jq but still reads ".x" under
  // "jq", while "q" gives its own query at list and the root's jq at the root.
  const std::vector<Case> cases = {
      {{"issue", "create", "--title", "t", "-l", "x"},
       {{"issue create", "label", "x"}, {"issue create", "login", ""}, {"", "login", ""}}},
      {{"-l", "me", "issue", "create", "--title", "t", "-l", "x"},
       {{"issue create", "l", "x"}, {"issue create", "login", "me"}, {"", "login", "me"}}},
      {{"--jq", ".x", "issue", "list", "-q", "bug"},
       {{"issue list", "jq", ".x"},
        {"issue list", "q", "bug"},
        {"issue list", "query", "bug"},
        {"", "q", ".x"}}},
      {{"issue", "list", "-R", "o/r", "--json"},
       {{"", "json", "true"}, {"", "repo", "o/r"}, {"issue", "R", "o/r"}}},
      {{"issue", "bulk", "-q", "a", "update", "--input", "f"},
       {{"issue bulk update", "query", "a"}, {"issue bulk update", "jq", ""}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(run(c.args)) << ::testing::PrintToString(c.args) << t.err.str();
    for (const Read& r : c.reads) {
      EXPECT_EQ(t.at(r.path).String(r.flag), r.value)
          << ::testing::PrintToString(c.args) << " reading " << r.flag << " at '" << r.path << "'";
    }
  }
}

TEST_F(RunTest, DefaultsApplyOnlyWhenNotGivenAndNeverCountAsSet) {
  ASSERT_TRUE(run({"issue", "list"}));
  // The reference stays good across the second run: a reset removes only commands the framework
  // added and clears state in place on the others.
  Command& list = t.at("issue list");
  EXPECT_EQ(list.String("output"), "table");
  EXPECT_EQ(list.Int("page"), 1);
  EXPECT_EQ(list.Int64("limit"), 0);
  EXPECT_TRUE(list.Bool("active"));
  EXPECT_TRUE(list.StringList("label").empty());
  for (const std::string name : {"output", "page", "limit", "active", "label"}) {
    EXPECT_FALSE(list.IsSet(name)) << name;
  }
  // The same flags are now given, one with its default value and others with values that differ
  // from the default, to show that being set depends on the flag appearing and not on what it
  // holds.
  ASSERT_TRUE(
      run({"issue", "list", "--page", "1", "--active=false", "--limit", "-5", "-o", "json"}));
  EXPECT_EQ(list.Int("page"), 1);
  EXPECT_TRUE(list.IsSet("page"));  // given with the default's value
  EXPECT_FALSE(list.Bool("active"));
  EXPECT_EQ(list.Int64("limit"), -5);
  EXPECT_EQ(list.String("o"), "json");
}

// Unset and empty are different cases: an empty variable makes the flag count as set with the
// value "". The command line comes first, and even "--repo=" keeps the variable out, because a
// flag already marked as given is skipped.
TEST_F(RunTest, EnvironmentSuppliesUnsetFlagsAndCountsAsGiven) {
  struct Case {
    const char* env;  // nullptr: unset
    Words flags;
    bool set;
    std::string value;
  };
  const std::vector<Case> cases = {
      {nullptr, {}, false, ""},         {"", {}, true, ""},
      {"env/r", {}, true, "env/r"},     {"env/r", {"-R", "cli/r"}, true, "cli/r"},
      {"env/r", {"--repo="}, true, ""}, {nullptr, {"--repo="}, true, ""},
  };
  for (const Case& c : cases) {
    // The row's nullptr must remove the variable, since the previous row may have left one behind.
    if (c.env != nullptr) {
      setenv("TARN_CLI_TEST_REPO", c.env, 1);
    } else {
      unsetenv("TARN_CLI_TEST_REPO");
    }
    Words args = {"issue", "view"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_TRUE(run(args)) << t.err.str();
    Command& view = t.at("issue view");
    EXPECT_EQ(view.IsSet("repo"), c.set) << (c.env ? c.env : "(unset)");
    EXPECT_EQ(view.String("repo"), c.value) << (c.env ? c.env : "(unset)");
  }
}

// Both sources share the conversion step, so a bad number is refused from either. The validator is
// called only for command line values, which is why "bogus" is accepted as a state here.
TEST_F(RunTest, EnvironmentValuesParseLikeTheFlagButSkipValidators) {
  setenv("TARN_CLI_TEST_PAGE", "7", 1);
  setenv("TARN_CLI_TEST_STATE", "bogus", 1);
  ASSERT_TRUE(run({"issue", "list"})) << t.err.str();
  EXPECT_EQ(t.at("issue list").Int("page"), 7);
  EXPECT_EQ(t.at("issue list").String("state"), "bogus");
  EXPECT_EQ(t.validatorCalls, 0);

  // The message names the variable, as there is no typed flag to quote. An empty variable is
  // refused too, since it counts as a value and "" is not an integer.
  for (const char* bad : {"x", ""}) {
    setenv("TARN_CLI_TEST_PAGE", bad, 1);
    t.ran.clear();
    auto r = run({"issue", "list"});
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(),
              "invalid value \"" + std::string(bad) +
                  "\" for flag --page from $TARN_CLI_TEST_PAGE: not an integer");
    EXPECT_TRUE(t.ran.empty());
  }
  // The variable still holds the empty string from the loop. A flag given on the command line is
  // skipped before its variables are looked up, so that value is not converted.
  ASSERT_TRUE(run({"issue", "list", "--page", "2"})) << "the command line wins over a bad variable";
  EXPECT_EQ(t.at("issue list").Int("page"), 2);
}

// The first run leaves the state flag unset, so there is no value to validate; the second supplies
// one value and causes one call.
TEST_F(RunTest, ValidatorsRunOnlyForCommandLineValues) {
  ASSERT_TRUE(run({"issue", "list"}));
  EXPECT_EQ(t.validatorCalls, 0);
  ASSERT_TRUE(run({"issue", "list", "--state", "closed"}));
  EXPECT_EQ(t.validatorCalls, 1);
}

// The check comes after the environment has been applied, so a variable can satisfy a required
// flag. It asks whether the flag was given, not whether its value is empty.
TEST_F(RunTest, RequiredFlagsAreRefusedBeforeTheAction) {
  auto r = run({"issue", "bulk", "update"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Required flag \"input\" not set");
  EXPECT_TRUE(t.ran.empty());

  ASSERT_TRUE(run({"issue", "bulk", "update", "--input="})) << "an empty value is given";
  setenv("TARN_CLI_TEST_INPUT", "from-env.json", 1);
  ASSERT_TRUE(run({"issue", "bulk", "update"}));
  EXPECT_EQ(t.at("issue bulk update").String("input"), "from-env.json");
  // Removed so that the help run below really lacks the required flag. Help is printed before
  // required flags are checked.
  unsetenv("TARN_CLI_TEST_INPUT");

  t.out.str("");
  ASSERT_TRUE(run({"issue", "bulk", "update", "--help"})) << "help needs no required flag";
  EXPECT_EQ(t.out.str(), "help:tarn issue bulk update\n");
}

// Each occurrence is split first and its pieces are appended to those already stored, so order
// follows the command line. Pieces are not trimmed, and empty ones are kept: "a,,b," gives four
// values, two of them empty. "--label=" gives one empty value, not an empty list. The link command
// runs with list splitting off, so its "o/r:a,b" stays one value.
TEST_F(RunTest, ListFlagsGatherOccurrencesAndSplitAtCommas) {
  struct Case {
    Words args;
    std::string path;
    std::string flag;
    Words want;
  };
  const std::vector<Case> cases = {
      {{"issue", "list", "--label", "ui,docs", "--label", "x"},
       "issue list",
       "label",
       {"ui", "docs", "x"}},
      {{"issue", "list", "--label", "a,,b,"}, "issue list", "label", {"a", "", "b", ""}},
      {{"issue", "list", "--label= a , b"}, "issue list", "label", {" a ", " b"}},
      {{"issue", "list", "--label="}, "issue list", "label", {""}},
      {{"issue", "development", "link", "--branch", "o/r:a,b", "--branch", "c"},
       "issue development link",
       "branch",
       {"o/r:a,b", "c"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(run(c.args)) << t.err.str();
    EXPECT_EQ(t.at(c.path).StringList(c.flag), c.want) << ::testing::PrintToString(c.args);
  }
  // Every piece is checked as an integer on its own. A leading "+" is accepted and reads back as
  // plain 8.
  ASSERT_TRUE(run({"issue", "list", "--issue-id", "3,5", "--issue-id=-7", "--issue-id", "+8"}));
  EXPECT_EQ(t.at("issue list").Int64List("issue-id"), (std::vector<int64_t>{3, 5, -7, 8}));
}

// The help command starts at its parent and follows its words down, so "issue help list" and "help
// issue list" end at the same command. The flag prints help for the first command on the path that
// was given it, which is why "--help issue list" shows the root.
TEST_F(RunTest, HelpFlagHelpCommandAndGroupsPrintHelp) {
  struct Case {
    Words args;
    std::string help;
  };
  // "--help=false -h" prints help because both spell one flag and the later value replaces the
  // earlier. After "--" the word "issue" is an argument of the root, which has no action and so
  // prints its own help. In "issue 5 list" the 5 is already positional, and from then on words are
  // not looked up as commands.
  const std::vector<Case> cases = {
      {{}, "tarn"},
      {{"issue"}, "tarn issue"},
      {{"issue", "5", "list"}, "tarn issue"},  // an unknown word leaves the group's help
      {{"--", "issue"}, "tarn"},
      {{"issue", "list", "--help"}, "tarn issue list"},
      {{"issue", "list", "-h"}, "tarn issue list"},
      {{"issue", "list", "--help=false", "-h"}, "tarn issue list"},
      {{"--help", "issue", "list"}, "tarn"},
      {{"help"}, "tarn"},
      {{"h", "issue"}, "tarn issue"},
      {{"help", "issue", "list"}, "tarn issue list"},
      {{"help", "issue", "ls"}, "tarn issue list"},
      {{"issue", "help"}, "tarn issue"},
      {{"issue", "help", "list"}, "tarn issue list"},
      {{"issue", "bulk", "help", "update"}, "tarn issue bulk update"},
      {{"help", "completion"}, "tarn completion"},
  };
  // The hook must stay silent for every row: help flags and groups without an action return before
  // it, and the framework's help command is exempted by name and origin.
  int beforeCalls = 0;
  t.root->before = [&](Command&) -> Result<> {
    ++beforeCalls;
    return {};
  };
  for (const Case& c : cases) {
    t.out.str("");
    ASSERT_TRUE(run(c.args)) << ::testing::PrintToString(c.args) << t.err.str();
    EXPECT_EQ(t.out.str(), "help:" + c.help + "\n") << ::testing::PrintToString(c.args);
  }
  EXPECT_TRUE(t.ran.empty());
  EXPECT_EQ(beforeCalls, 0);
}

// The walk stops at the first word that names no command, at whatever depth. The message is
// printed there and the error already carries Exited, which the later exit status step does not
// treat as an ExitCode; the exact comparison below shows it is printed once.
TEST_F(RunTest, UnknownHelpTopicEndsWithStatusThree) {
  for (const Words& args :
       {Words{"help", "nosuch"}, Words{"help", "issue", "nosuch"}, Words{"issue", "help", "nosuch"},
        Words{"help", "issue", "list", "nosuch"}}) {
    t.err.str("");
    t.out.str("");
    auto r = run(args);
    ASSERT_FALSE(r) << ::testing::PrintToString(args);
    ASSERT_NE(r.error().as<Exited>(), nullptr);
    EXPECT_EQ(r.error().as<Exited>()->status, 3);
    EXPECT_EQ(t.err.str(), "No help topic for 'nosuch'\n");
    EXPECT_EQ(t.out.str(), "");
  }
}

// A run first removes the commands the previous one added and then adds new ones, so the second
// pass must find the same list and not duplicates. The adjusting callback gets a newly built
// completion command each time, hence two calls for two runs.
TEST_F(RunTest, FrameworkCommandsAndFlagsAreAddedOnce) {
  int adjusted = 0;
  settings.adjustCompletion = [&](Command& completion) {
    ++adjusted;
    completion.hidden = false;
    completion.category = "CORE COMMANDS";
  };
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(run({"issue", "list"}));
    std::vector<std::string> names;
    for (const auto& c : t.root->commands) names.emplace_back(c.name());
    EXPECT_EQ(names, (Words{"issue", "repo", "secret-thing", "help", "completion"}));
    const Command& help = *t.root->find("help");
    EXPECT_EQ(help.aliases, Words{"h"});
    EXPECT_EQ(help.usage, "Shows a list of commands or help for one command");
    EXPECT_FALSE(help.hidden);
    EXPECT_EQ(help.category, "");
    // Help is added to commands that have subcommands: visible at the root, hidden in groups. A
    // leaf such as "issue list" gets none.
    EXPECT_TRUE(t.at("issue").find("help")->hidden);
    EXPECT_EQ(t.at("issue list").find("help"), nullptr);
    const Command& completion = *t.root->find("completion");
    EXPECT_TRUE(completion.skipFlagParsing);
    EXPECT_EQ(completion.category, "CORE COMMANDS");

    std::vector<std::string> rootFlags;
    for (const Flag* f : t.root->visibleFlags()) rootFlags.push_back(f->name);
    EXPECT_EQ(rootFlags, (Words{"json", "output", "repo", "login", "jq", "help", "version"}));
    // Only the root also gets a version flag, so a subcommand has the help flag alone.
    const std::vector<Flag>& listFlags = detail::frameworkFlags(t.at("issue list"));
    ASSERT_EQ(listFlags.size(), 1u);
    EXPECT_EQ(listFlags[0].names(), (Words{"help", "h"}));
  }
  EXPECT_EQ(adjusted, 2);

  // The completion command of the earlier runs is removed by the reset, and with the setting off
  // nothing puts it back.
  settings.enableCompletion = false;
  ASSERT_TRUE(run({}));
  EXPECT_EQ(t.root->find("completion"), nullptr);
}

// A tree whose groups are listed runs, helps and completes exactly as the made tree, and
// makes only the groups a command line reaches.
TEST_F(RunTest, ListedGroupsRunAsTheMadeTreeAndAreMadeOnlyWhenReached) {
  setHelpPrinter(nullptr);  // the framework's own layout shows every listed command
  struct Case {
    Words args;
    int makes;  // of the two listed groups
  };
  // The counts follow how far a line reaches. Root help, the version and unknown words need
  // neither group, a line that enters one group makes that one, and a completion script describes
  // the whole tree and needs both.
  const std::vector<Case> cases = {
      {{"--version"}, 0},
      {{"--help"}, 0},
      {{}, 0},
      {{"help"}, 0},
      {{"secret-thing"}, 0},
      {{"nosuch", "x"}, 0},
      {{"--nosuch"}, 0},
      {{"issue", "list", "--state", "open", "-q", "x", "5"}, 1},
      {{"issue", "create"}, 1},                // required flag refused
      {{"issue", "list", "--nosuch"}, 1},      // usage notice names the command
      {{"issue", "help", "list"}, 1},          // the group's hidden help, added when made
      {{"issue", "bulk", "help", "update"}, 1},
      {{"help", "repo", "refs"}, 1},
      {{"repo", "refs"}, 1},
      {{"issue", "help", "nosuch"}, 1},
      {{"completion", "bash"}, 2},
      {{"completion", "pwsh"}, 2},
  };
  for (const Case& c : cases) {
    // A new pair of trees for each row keeps the count of made groups from carrying over.
    testing::TestTree made;
    testing::TestTree listed(true);
    // Twice on the same tree: the second run starts from what the first one made.
    for (int round = 0; round < 2; ++round) {
      Words words = c.args;
      words.insert(words.begin(), "tarn");
      auto want = cli::Run(*made.root, words, settings);
      auto got = cli::Run(*listed.root, words, settings);
      std::string what = ::testing::PrintToString(c.args) + " round " + std::to_string(round);
      EXPECT_EQ(got.has_value(), want.has_value()) << what;
      // Messages are compared only if both runs failed; a mismatch in success has already been
      // reported above.
      if (!got && !want) {
        EXPECT_EQ(got.error().message(), want.error().message()) << what;
      }
      // Neither stream is emptied between rounds, so the second comparison covers the text of
      // both.
      EXPECT_EQ(listed.out.str(), made.out.str()) << what;
      EXPECT_EQ(listed.err.str(), made.err.str()) << what;
      EXPECT_EQ(listed.ran, made.ran) << what;
      EXPECT_EQ(listed.lastArgs, made.lastArgs) << what;
      // The same count is expected after both rounds, because a reset keeps the groups already
      // made and the second run has nothing left to make.
      EXPECT_EQ(listed.makes, c.makes) << what;
    }
  }
}

// The first run leaves a value on the root, a list on the subcommand and a positional argument. If
// list state survived, the next run would append to it instead of starting over.
TEST_F(RunTest, ASecondRunStartsFromCleanFlagState) {
  ASSERT_TRUE(run({"--json", "issue", "list", "--label", "a", "5"}));
  ASSERT_TRUE(run({"issue", "list"}));
  EXPECT_FALSE(t.root->Bool("json"));
  EXPECT_FALSE(t.root->IsSet("json"));
  EXPECT_TRUE(t.at("issue list").StringList("label").empty());
  EXPECT_TRUE(t.at("issue list").args().empty());
}

// A run marks the root it ran; the tree's shape does not say it: a program's own "help"
// command leaves the framework's flags in place.
TEST_F(RunTest, ATreeWithItsOwnHelpCommandStillGetsTheFrameworkFlags) {
  // With this command in place the framework adds no help command of its own at the root. It is
  // not marked as built in, so "help x" below runs it like any other command.
  t.leaf(*t.root, "help");
  ASSERT_TRUE(run({"issue", "list", "--help"}));
  EXPECT_EQ(t.out.str(), "help:tarn issue list\n");
  t.out.str("");
  ASSERT_TRUE(run({"--version"}));
  EXPECT_EQ(t.out.str(), "1.2.3\n");
  ASSERT_TRUE(run({"help", "x"}));
  EXPECT_EQ(t.ran, Words{"tarn help"});
  EXPECT_EQ(t.lastArgs, Words{"x"});
}

TEST_F(RunTest, VersionFlagPrintsThroughTheVersionPrinter) {
  for (const std::string word : {"--version", "-v", "-version"}) {
    t.out.str("");
    ASSERT_TRUE(run({word}));
    EXPECT_EQ(t.out.str(), "1.2.3\n");
  }
  // The printer receives the root, whose version() returns the version from the run's settings.
  setVersionPrinter([](std::ostream& out, const Command& root) {
    out << root.name << " version " << root.version() << "\n";
  });
  t.out.str("");
  // The version flag is handled before an action is chosen, so the command named after it does not
  // run.
  ASSERT_TRUE(run({"--version", "issue", "list"}));
  EXPECT_EQ(t.out.str(), "tarn version 1.2.3\n");
  EXPECT_TRUE(t.ran.empty());
}

// The framework gives up only the names a command declares itself. The root loses "v" but keeps
// "version", and view loses "h" but keeps "help", so the long forms go on working.
TEST_F(RunTest, FrameworkFlagsLeaveDeclaredNamesAlone) {
  t.root->flags.push_back(boolFlag("verbose", "more output", {"v"}));
  t.at("issue view").flags.push_back(stringFlag("host", "host", {"h"}));
  ASSERT_TRUE(run({"-v", "issue", "view", "-h", "x"}));
  EXPECT_TRUE(t.root->Bool("verbose"));
  EXPECT_EQ(t.at("issue view").String("host"), "x");
  t.out.str("");
  ASSERT_TRUE(run({"issue", "view", "--help"}));
  EXPECT_EQ(t.out.str(), "help:tarn issue view\n");
}

TEST_F(RunTest, BeforeHookRunsOnceWithTheSelectedCommandAndCanStopTheAction) {
  // The hook holds both variables by reference, so changing verdict later alters its outcome
  // without installing it again. A default Result is a success.
  std::vector<std::string> seen;
  Result<> verdict;
  t.root->before = [&](Command& c) -> Result<> {
    seen.push_back(c.fullName() + " json=" + (c.Bool("json") ? "true" : "false"));
    return verdict;
  };
  // The hook runs after parsing, so it can already read json through the selected command although
  // the flag belongs to the root.
  ASSERT_TRUE(run({"issue", "view", "--json"}));
  EXPECT_EQ(seen, Words{"tarn issue view json=true"});
  EXPECT_EQ(t.ran, Words{"tarn issue view"});

  verdict = fail("conflicting output flags");
  t.ran.clear();
  auto r = run({"issue", "view"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "conflicting output flags");
  EXPECT_TRUE(t.ran.empty());
  EXPECT_EQ(t.err.str(), "") << "the entry renders a hook's error";
}

// The exit code is found even under the wrapping error, and the printed message includes the
// wrapper's "inspect" prefix. Once printed, the error is replaced by Exited with the same status,
// which tells the caller that there is nothing left to render.
TEST_F(RunTest, ErrorsCarryingAnExitCodeArePrintedAndBecomeExited) {
  Command& view = t.at("issue view");
  view.action = [](Command&) -> Result<> {
    return fail(Error::wrap(
        "inspect", Error::withPayload("command not found in capabilities: x", ExitCode{4})));
  };
  auto r = run({"issue", "view"});
  ASSERT_FALSE(r);
  ASSERT_NE(r.error().as<Exited>(), nullptr);
  EXPECT_EQ(r.error().as<Exited>()->status, 4);
  EXPECT_EQ(t.err.str(), "inspect: command not found in capabilities: x\n");

  // Without an exit code the error comes back unchanged and unprinted, leaving the caller to show
  // it.
  view.action = [](Command&) -> Result<> { return fail("plain failure"); };
  t.err.str("");
  r = run({"issue", "view"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().as<Exited>(), nullptr);
  EXPECT_EQ(t.err.str(), "");
}

TEST_F(RunTest, CompletionCommandPrintsScriptsAndRefusesOtherShells) {
  ASSERT_TRUE(run({"completion", "bash"}));
  EXPECT_NE(t.out.str().find("complete -o default -F _tarn 'tarn'"), std::string::npos);
  // The first row fails for lack of a shell name, the other two because the name is not a known
  // shell. Flag parsing is off for this command, so "--help" is taken as such a name.
  for (const Words& args :
       {Words{"completion"}, Words{"completion", "tcsh"}, Words{"completion", "--help"}}) {
    auto r = run(args);
    EXPECT_FALSE(r) << ::testing::PrintToString(args);
  }
  auto r = run({"completion", "--help"});
  EXPECT_EQ(r.error().message(), "unsupported shell \"--help\": choose bash, zsh, fish or pwsh");

  // The program wraps the action; "--help" reaches it as an argument.
  settings.adjustCompletion = [](Command& completion) {
    // The original action is copied before the member is replaced, so the wrapper can still call
    // it. The command is rebuilt for each run, and repeated runs therefore do not stack wrappers.
    Action inner = completion.action;
    completion.action = [inner](Command& self) -> Result<> {
      if (self.Arg(0) == "--help") {
        printHelp(self.root().outWriter(), self);
        return {};
      }
      return inner(self);
    };
  };
  t.out.str("");
  ASSERT_TRUE(run({"completion", "--help"}));
  EXPECT_EQ(t.out.str(), "help:tarn completion\n");
}

// An exception from an action comes back as an ordinary error. std::bad_alloc is also a
// std::exception, so it has to be caught first to get its own message instead of the "internal
// error" form.
TEST_F(RunTest, NothingThrownCrossesRun) {
  struct Case {
    std::function<void()> raise;
    std::string message;
  } cases[] = {
      {[] { throw std::runtime_error("boom"); }, "internal error: boom"},
      {[] { throw std::bad_alloc(); }, "out of memory"},
  };
  for (const auto& c : cases) {
    // The action refers to the current row, so it must be replaced in each pass and is run within
    // the same one.
    t.at("issue view").action = [&](Command&) -> Result<> {
      c.raise();
      return {};
    };
    auto r = run({"issue", "view"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

// Outside the fixture no printer is installed, so this exercises the built-in layout. It relies on
// earlier tests having put the null printer back.
TEST(DefaultHelpPrinter, ListsCommandsAndFlagsAligned) {
  testing::TestTree t;
  ASSERT_TRUE(cli::Run(*t.root, {"tarn", "issue", "list", "--help"}, {}));
  const std::string help = t.out.str();
  EXPECT_TRUE(help.starts_with(
      "NAME:\n   tarn issue list - work with list\n\nUSAGE:\n   tarn issue list [flags]\n"))
      << help;
  EXPECT_NE(
      help.find("   --page int                 page number (default: 1) [$TARN_CLI_TEST_PAGE]\n"),
      std::string::npos)
      << help;
  EXPECT_NE(help.find("INHERITED FLAGS:\n   --json  "), std::string::npos) << help;
  EXPECT_EQ(help.find("--owner"), std::string::npos) << "hidden flags stay out";

  t.out.str("");
  ASSERT_TRUE(cli::Run(*t.root, {"tarn"}, {}));
  // The widest name, "help, h:", sets the column and is followed by two spaces; shorter names are
  // padded to match. The command's alias appears in the same cell as its name.
  EXPECT_NE(t.out.str().find("COMMANDS:\n   issue:    work with issue\n   repo:     work with "
                             "repo\n   help, h:  Shows"),
            std::string::npos)
      << t.out.str();
}

}  // namespace
}  // namespace platform::cli
