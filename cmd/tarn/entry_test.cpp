#include "cmd/tarn/entry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/auth/missing_token.hpp"
#include "internal/config/config.hpp"
#include "internal/flags/flags.hpp"
#include "internal/version/version.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::entry {
namespace {

using platform::Error;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Nothing a test runs may read or write the user's own configuration.
class IsolatedHome : public ::testing::Environment {
 public:
  // The home is made here and not in a constructor because the object itself is created during
  // static initialization, before the test runner has started.
  void SetUp() override { home_ = std::make_unique<testsupport::TempHome>(); }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<testsupport::TempHome> home_;
};
// GoogleTest takes ownership of the environment, so it must not be deleted here. The variable
// exists so that its initializer registers the environment before main runs the tests.
const auto* const isolatedHome = ::testing::AddGlobalTestEnvironment(new IsolatedHome);

// The names of the program's root commands, in tree order.
std::vector<std::string> rootNames() {
  // The tree is local and dies on return, so the names are copied into strings.
  const app::Application app = app::New();
  std::vector<std::string> names;
  for (const platform::cli::Subcommand& c : app.root->commands) names.emplace_back(c.name());
  return names;
}

// A command without an action serves as a group. The usage text is built from c->name because the
// parameter has been moved from by then; the help test expects exactly this "Usage of issue" form.
std::unique_ptr<Command> command(std::string name, platform::cli::Action action = nullptr) {
  auto c = std::make_unique<Command>();
  c->name = std::move(name);
  c->usage = "Usage of " + c->name;
  c->action = std::move(action);
  return c;
}

// The root of app::New with a stand-in issue group in place of the real one: its commands
// print, fail or carry an exit status.
class EntryTree : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = app::New();
    app_.root->commands.eraseIf([](const platform::cli::Subcommand& c) { return c.name() == "issue"; });
    app_.root->add(issueGroup());
    // Only the output stream is set on the root. An error stream set there would take precedence
    // over the one run() passes, and err_ would stay empty.
    app_.root->out = &out_;
  }

  // The visible names here are quoted in the expected "Available commands" text, so adding or
  // renaming one changes those tests. The list action captures the fixture, so the tree must not
  // be run after the fixture is gone.
  std::unique_ptr<Command> issueGroup() {
    auto issue = command("issue");
    auto list = command("list", [this](Command& c) -> platform::Result<> {
      ++listRuns_;
      c.outWriter() << "ISSUES\n";
      return {};
    });
    list->aliases = {"ls"};
    // These supply the flags that the tests use on list: --limit and --page, which take a value,
    // and --page-info, which takes none.
    for (auto& f : flags::PaginationFlags()) list->flags.push_back(f);
    issue->add(std::move(list));
    issue->add(command("view", [](Command&) -> platform::Result<> { return {}; }));
    issue->add(command("fail", [](Command&) -> platform::Result<> { return platform::fail("boom"); }));
    issue->add(command("token", [](Command&) -> platform::Result<> {
      // The missing token is wrapped on purpose: the expected report is "missing Tarnhold token"
      // with its hint and without the "resolve credentials" prefix, so the cause has to be
      // recognized through the wrapper.
      return platform::fail(Error::wrap("resolve credentials", auth::ErrMissingToken()));
    }));
    issue->add(command("exit", [](Command&) -> platform::Result<> {
      // The ExitCode payload gives the error a status of its own, which sends it down a different
      // path from "fail": no "Error: " prefix and no JSON form.
      return platform::fail(Error::withPayload("command not found in capabilities: x", platform::ExitCode{1}));
    }));
    // A hidden command is left out of listings, yet it is still a known word: "issue secret x"
    // must not be reported as unknown.
    auto secret = command("secret", [](Command&) -> platform::Result<> { return {}; });
    secret->hidden = true;
    issue->add(std::move(secret));
    return issue;
  }

  // The configuration file of the isolated home; the caller removes it again.
  static std::string writeUserConfig(std::string_view text) {
    const auto path = config::DefaultPath();
    // A fatal ASSERT cannot be used in a function that returns a value, so a failure is recorded
    // and value_or("") lets the rest go on.
    EXPECT_OK(path);
    // Opening a file for writing does not create its directory.
    std::filesystem::create_directories(std::filesystem::path(path.value_or("")).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // run reads it.
    std::ofstream(path.value_or("")) << text;
    return path.value_or("");
  }

  // Puts the program name in front, as in argv, so run({"issue", "list"}) passes "tarn issue
  // list". Both streams are emptied first, and assertions therefore see the last run alone; app_
  // and listRuns_ carry over between runs.
  int run(std::vector<std::string> words) {
    words.insert(words.begin(), "tarn");
    out_.str("");
    err_.str("");
    return runApplication(app_, words, &err_);
  }

  // Declared ahead of app_, so it is constructed before the tree and destroyed after it.
  testsupport::NoTarnholdEnv env_;
  app::Application app_;
  std::ostringstream out_, err_;
  // GoogleTest builds a new fixture for each test, so this starts at 0 there and then adds up over
  // all the runs of that test.
  int listRuns_ = 0;
};

// The names are sorted because the printed block is in name order while rootNames gives tree
// order. The leading newline is the blank line between the usage line and the list.
std::string availableRootCommands() {
  auto names = rootNames();
  std::sort(names.begin(), names.end());
  std::string text = "\nAvailable commands:\n";
  for (const auto& n : names) text += "  " + n + "\n";
  return text;
}

TEST_F(EntryTree, UnknownRootWordPrintsSuggestionBlock) {
  // The walk ends at the first unknown word, so "list" after it plays no part. "isue" is one edit
  // away from "issue", which earns it the suggestion.
  EXPECT_EQ(run({"isue", "list"}), 1);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(),
            "unknown command \"isue\" for \"tarn\"\n"
            "\n"
            "Did you mean this?\n"
            "  issue\n"
            "\n"
            "Usage:  tarn <command> <subcommand> [flags]\n" +
                availableRootCommands());
}

TEST_F(EntryTree, UnknownNestedWordUsesTheGroupPath) {
  EXPECT_EQ(run({"issue", "lst"}), 1);
  EXPECT_EQ(err_.str(),
            "unknown command \"lst\" for \"tarn issue\"\n"
            "\n"
            "Did you mean this?\n"
            "  list\n"
            "\n"
            "Usage:  tarn issue <command> [flags]\n"
            "\n"
            "Available commands:\n"
            "  exit\n  fail\n  list\n  token\n  view\n");
  // No name in the group is near this word, so the "Did you mean this?" block is dropped and the
  // usage line follows directly.
  EXPECT_EQ(run({"issue", "zzzzzz"}), 1);
  EXPECT_THAT(err_.str(), StartsWith("unknown command \"zzzzzz\" for \"tarn issue\"\n\nUsage:  tarn issue"));
}

TEST_F(EntryTree, UnknownWordAsJSONError) {
  EXPECT_EQ(run({"--json", "isue"}), 1);
  EXPECT_EQ(err_.str(),
            "{\n"
            "  \"error\": \"unknown command \\\"isue\\\" for \\\"tarn\\\"\",\n"
            "  \"kind\": \"validation\",\n"
            "  \"command\": \"tarn\"\n"
            "}\n");
  // JSON is asked for after the unknown word and still counts. The "command" field names the group
  // without the program, "issue", while an unknown root word gives "tarn".
  EXPECT_EQ(run({"issue", "lst", "-o", "json"}), 1);
  EXPECT_THAT(err_.str(), HasSubstr("\"command\": \"issue\"\n"));
  EXPECT_THAT(err_.str(), StartsWith("{\n  \"error\": \"unknown command \\\"lst\\\" for \\\"tarn issue\\\"\""));
}

TEST_F(EntryTree, HelpPathsSucceedAndUnknownTopicKeepsItsStatus) {
  // The first entry is an empty command line, which prints the root help just as the explicit
  // forms do.
  for (const auto& words : std::vector<std::vector<std::string>>{{}, {"--help"}, {"help"}, {"h"}, {"-h"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    EXPECT_EQ(run(words), 0);
    EXPECT_THAT(out_.str(), StartsWith("Work with Tarnhold from the command line.\n\nUSAGE\n"));
    EXPECT_EQ(err_.str(), "");
  }
  // The group has no action of its own, so naming it alone prints its help and succeeds.
  EXPECT_EQ(run({"issue"}), 0);
  EXPECT_THAT(out_.str(), StartsWith("Usage of issue\n\nUSAGE\n  tarn issue <command> [flags]\n"));
  // A topic after "help" is not treated as an unknown command word, so the framework answers it
  // with status 3 and no "Error:" line is added.
  EXPECT_EQ(run({"help", "nosuch"}), 3);
  EXPECT_THAT(err_.str(), ::testing::Not(HasSubstr("Error:")));
}

TEST_F(EntryTree, SuccessAndFailuresRenderedOnceWithStatus) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out;
    std::string err;
  };
  const std::string tokenHint =
      "Run `tarn auth login add <name> --token \"$TARNHOLD_TOKEN\"` or set TARNHOLD_TOKEN.";
  // Contradictory output flags are refused before the action runs. With "-o json -o table" the
  // failure is still reported as JSON. "--output table --json" is reported as JSON too, although a
  // scan of the bare arguments says no to such words (see WantsJSONErrors), because the parsed
  // flags can ask for it as well.
  const std::vector<Case> cases = {
      {{"issue", "list"}, 0, "ISSUES\n", ""},
      {{"issue", "ls", "--limit", "5"}, 0, "ISSUES\n", ""},
      {{"issue", "list", "a", "b", "c"}, 0, "ISSUES\n", ""},
      {{"issue", "fail"}, 1, "", "Error: boom\n"},
      {{"issue", "fail", "--json-errors=false"}, 1, "", "Error: boom\n"},
      {{"issue", "fail", "--json-errors"}, 1, "",
       "{\n  \"error\": \"boom\",\n  \"kind\": \"validation\",\n  \"command\": \"issue fail\"\n}\n"},
      {{"-o", "json", "issue", "fail"}, 1, "",
       "{\n  \"error\": \"boom\",\n  \"kind\": \"validation\",\n  \"command\": \"issue fail\"\n}\n"},
      {{"issue", "fail", "-o", "json", "-o", "table"}, 1, "",
       "{\n  \"error\": \"boom\",\n  \"kind\": \"validation\",\n  \"command\": \"issue fail\"\n}\n"},
      {{"issue", "token"}, 1, "", "Error: missing Tarnhold token\n" + tokenHint + "\n"},
      {{"issue", "list", "--json", "--json-compact"}, 1, "",
       "{\n  \"error\": \"--json and --json-compact are mutually exclusive\",\n  \"kind\": \"validation\",\n"
       "  \"command\": \"issue list\"\n}\n"},
      {{"--output", "table", "--json", "issue", "list"}, 1, "",
       "{\n  \"error\": \"--json conflicts with --output table\",\n  \"kind\": \"validation\",\n"
       "  \"command\": \"issue list\"\n}\n"},
      {{"issue", "list", "--json-compact", "-o", "json"}, 1, "",
       "{\n  \"error\": \"--json-compact conflicts with --output json\",\n  \"kind\": \"validation\",\n"
       "  \"command\": \"issue list\"\n}\n"},
      {{"issue", "list", "-o", "yaml"}, 1, "", "Error: unsupported output format \"yaml\"\n"},
      {{"-R", "o/r", "issue", "list", "--jq", ".x"}, 1, "",
       "Error: --jq requires JSON output; use --json, --json-compact, or --output json\n"},
      {{"issue", "list", "--jq", " ", "--json"}, 1, "",
       "{\n  \"error\": \"--jq expression is required\",\n  \"kind\": \"validation\",\n"
       "  \"command\": \"issue list\"\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(run(c.words), c.status);
    EXPECT_EQ(out_.str(), c.out);
    EXPECT_EQ(err_.str(), c.err);
  }
  // Only the first three cases reach the action. The later ones that name list have bad output
  // flags and fail before it.
  EXPECT_EQ(listRuns_, 3);
}

// What the framework lets through (a thrown object that is no std::exception) still ends the
// run as its one error, reported against the words the alias expanded to.
TEST_F(EntryTree, ThrownObjectIsTheRunsError) {
  app_.root->find("issue")->add(command("throw", [](Command& c) -> platform::Result<> {
    // Written before the throw to show that output already produced is kept and the error goes to
    // the other stream.
    c.outWriter() << "partial\n";
    // An int carries no message, hence the fixed text "unknown error" in the report.
    throw 42;
  }));
  const std::string path = writeUserConfig(R"({"aliases": {"it": "issue throw"}})");
  EXPECT_EQ(run({"it"}), 1);
  EXPECT_EQ(out_.str(), "partial\n");
  EXPECT_EQ(err_.str(), "Error: unknown error\n");
  // The flag typed after the alias survives the expansion, and "command" shows "issue throw"
  // instead of the alias "it".
  EXPECT_EQ(run({"it", "--json"}), 1);
  EXPECT_EQ(err_.str(), "{\n  \"error\": \"unknown error\",\n  \"kind\": \"validation\",\n  \"command\": \"issue throw\"\n}\n");
  std::filesystem::remove(path);
}

TEST_F(EntryTree, ErrorWithItsOwnStatusIsPrintedByTheFrameworkOnly) {
  // The error's own status takes precedence over the request for JSON: the message appears once,
  // as plain text.
  EXPECT_EQ(run({"issue", "exit", "--json-errors"}), 1);
  EXPECT_EQ(err_.str(), "command not found in capabilities: x\n");
}

TEST_F(EntryTree, BadCommandLinesFailWithOneErrorLineAfterTheNotice) {
  // Each line fails before the action: an unknown flag, a value that is no number, one too large
  // for 64 bits, a missing value, a boolean that is neither true nor false, and an argument that
  // is not valid UTF-8.
  const std::vector<std::vector<std::string>> cases = {
      {"issue", "list", "--nosuch"},
      {"issue", "list", "--page", "x"},
      {"issue", "list", "--page", "99999999999999999999"},
      {"issue", "list", "--repo"},
      {"issue", "list", "--json-errors=maybe"},
      {"issue", "list", "\xff\xfe"},
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    EXPECT_EQ(run(words), 1);
    EXPECT_EQ(out_.str(), "");
    const std::string err = err_.str();
    const size_t last = err.rfind("Error: ");
    // Fatal, because the lines below index the text at this position.
    ASSERT_NE(last, std::string::npos) << err;
    // First and last occurrence being the same proves that there is one "Error: "; the next check
    // proves that it starts a line, whatever notice comes before it.
    EXPECT_EQ(err.find("Error: "), last) << err;
    EXPECT_TRUE(last == 0 || err[last - 1] == '\n') << err;
    EXPECT_EQ(err.back(), '\n');
  }
  EXPECT_EQ(listRuns_, 0);
}

// Alias expansion reads the configuration file first, so a damaged one stops every start
// that has arguments, the version and help included; a missing one is no error.
TEST_F(EntryTree, DamagedConfigurationStopsEveryStartWithArguments) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string outStart;
    std::string errStart;
  };
  const std::string versionLine = version::Format(version::Build()) + "\n";
  const std::string rootHelp = "Work with Tarnhold from the command line.\n";
  // Only the start of each report is compared, since what follows "parse config: " is the parser's
  // own wording.
  const std::vector<Case> damaged = {
      {{"--version"}, 1, "", "Error: parse config: "},
      {{"--help"}, 1, "", "Error: parse config: "},
      {{"completion", "bash"}, 1, "", "Error: parse config: "},
      {{"--json-errors", "--version"}, 1, "", "{\n  \"error\": \"parse config: "},
      {{}, 0, rootHelp, ""},  // nothing to expand: the file is not read
  };
  // The object is cut off after its first key, so it cannot be parsed.
  const std::string path = writeUserConfig("{\"aliases\": ");
  for (const auto& c : damaged) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(run(c.words), c.status);
    EXPECT_THAT(out_.str(), StartsWith(c.outStart));
    EXPECT_THAT(err_.str(), StartsWith(c.errStart));
    // StartsWith("") matches any text, so an expected empty stream needs an exact comparison.
    if (c.errStart.empty()) {
      EXPECT_EQ(err_.str(), "");
    }
  }
  std::filesystem::remove(path);
  // With the file gone the same command line works, which shows that the damage and not the
  // absence of a file stopped it.
  EXPECT_EQ(run({"--version"}), 0);
  EXPECT_EQ(out_.str(), versionLine);
  EXPECT_EQ(err_.str(), "");
}

TEST_F(EntryTree, UnknownWordsAreSoughtInTheExpandedArguments) {
  const std::string path =
      writeUserConfig(R"({"aliases": {"il": "issue lst", "zz": "nosuch list", "ok": "issue list"}})");
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string errStart;
  };
  // The word reported is the one in the expansion: "il" becomes "issue lst" and the complaint is
  // about "lst" under "tarn issue". A flag in front of the alias does not prevent the expansion.
  const std::vector<Case> cases = {
      {{"zz"}, 1, "unknown command \"nosuch\" for \"tarn\"\n"},
      {{"il"}, 1, "unknown command \"lst\" for \"tarn issue\"\n\nDid you mean this?\n  list\n"},
      {{"--json", "il"}, 1, "{\n  \"error\": \"unknown command \\\"lst\\\" for \\\"tarn issue\\\"\",\n"},
      {{"ok"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(run(c.words), c.status);
    EXPECT_THAT(err_.str(), StartsWith(c.errStart));
  }
  // Only "ok" reaches the action. Its empty errStart matches anything, so this count and the
  // status are what check that case.
  EXPECT_EQ(listRuns_, 1);
  std::filesystem::remove(path);
}

TEST_F(EntryTree, NonUTF8CommandWordIsReportedQuoted) {
  // A byte that is not valid UTF-8 is printed as the escape \xff, so the message itself stays
  // readable text.
  EXPECT_EQ(run({"\xff"}), 1);
  EXPECT_THAT(err_.str(), StartsWith("unknown command \"\\xff\" for \"tarn\"\n"));
}

TEST_F(EntryTree, RunWithoutErrorStreamUsesTheRootsWriter) {
  std::ostringstream own;
  app_.root->err = &own;
  // Called directly because run() would pass err_ as the error stream.
  EXPECT_EQ(runApplication(app_, {"tarn", "issue", "fail"}, nullptr), 1);
  EXPECT_EQ(own.str(), "Error: boom\n");
}

struct WalkCase {
  std::vector<std::string> words;
  std::optional<std::string> name;  // the unknown word reported, if any
  std::string parent = "tarn";
};

// The walk goes down the tree word by word, skipping flags and the values they take. It ends
// without a finding at a command that is no group, whose further words are arguments, at "--", and
// at a help or version request. "h" means help only directly under the root, and names must match
// in case: "Issue" is unknown.
TEST_F(EntryTree, FindUnknownCommandWalksWordsAndFlags) {
  // An unknown flag is assumed to take a value. In "--no-such-flag issue list" it swallows
  // "issue", so "list" is looked up at the root and reported there.
  const std::vector<WalkCase> cases = {
      {{}, std::nullopt},
      {{"isue", "list"}, "isue"},
      {{"issue", "lst"}, "lst", "tarn issue"},
      {{"issue", "list", "a", "b", "c"}, std::nullopt},
      {{"issue", "ls", "nosuch"}, std::nullopt},
      {{"issue", "secret", "x"}, std::nullopt},
      {{"-R", "owner/repo", "isue"}, "isue"},
      {{"--repo=owner/repo", "isue"}, "isue"},
      {{"-o", "json", "isue"}, "isue"},
      {{"--json", "isue"}, "isue"},
      {{"--no-such-flag", "issue", "list"}, "list"},
      {{"help", "nosuch"}, std::nullopt},
      {{"h", "nosuch"}, std::nullopt},
      {{"issue", "h"}, "h", "tarn issue"},
      {{"--help", "isue"}, std::nullopt},
      {{"-h", "isue"}, std::nullopt},
      {{"--version", "isue"}, std::nullopt},
      {{"-v"}, std::nullopt},
      {{"--", "isue"}, std::nullopt},
      {{"issue", "--", "lst"}, std::nullopt},
      {{"completion", "bash"}, std::nullopt},
      {{"issue", "completion"}, "completion", "tarn issue"},
      {{"Issue"}, "Issue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    auto words = c.words;
    words.insert(words.begin(), "tarn");
    auto unknown = findUnknownCommand(app_.root.get(), words);
    ASSERT_EQ(unknown.has_value(), c.name.has_value());
    // The assertion above has made both sides agree, so there is nothing left to compare.
    if (!unknown) continue;
    EXPECT_EQ(unknown->name, *c.name);
    EXPECT_EQ(unknown->parentName, c.parent);
  }
  // A missing tree or an empty argument list, without even the program name, gives no finding
  // instead of failing.
  EXPECT_FALSE(findUnknownCommand(nullptr, {"tarn", "isue"}));
  EXPECT_FALSE(findUnknownCommand(app_.root.get(), {}));
}

TEST(FindUnknownCommand, EmptyRootStillReportsTheWord) {
  Command root;
  root.name = "tarn";
  auto unknown = findUnknownCommand(&root, {"tarn", "isue"});
  ASSERT_TRUE(unknown);
  // With no commands to draw on, both lists are empty, and the rendered text leaves out the
  // suggestion and "Available commands" blocks.
  EXPECT_TRUE(unknown->suggestions.empty());
  EXPECT_TRUE(unknown->commands.empty());
  std::ostringstream out;
  ASSERT_TRUE(renderUnknownCommand(out, *unknown));
  EXPECT_EQ(out.str(), "unknown command \"isue\" for \"tarn\"\n\nUsage:  tarn <command> <subcommand> [flags]\n");
}

TEST_F(EntryTree, SuggestionsOverTheRootCommands) {
  std::vector<const platform::cli::Subcommand*> roots;
  // Bound by reference so that the pointers lead to the tree's own elements; they hold only while
  // the command list is not changed.
  for (const auto& c : app_.root->commands) roots.push_back(&c);
  struct Case {
    std::string word;
    std::vector<std::string> suggestions;
  };
  // A distance of 2 still counts: "ise" is two edits from both "issue" and "user", and the tie is
  // listed by name. The empty word gets "pr" because adding two letters costs 2, and the longer
  // names are further away.
  const std::vector<Case> cases = {
      {"isue", {"issue"}}, {"rpo", {"repo"}}, {"ise", {"issue", "user"}}, {"lst", {}},
      {"ISUE", {"issue"}}, {"issue", {"issue"}}, {"", {"pr"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(commandSuggestions(roots, c.word), c.suggestions);
  }
  const auto names = availableCommandNames(roots);
  // The sizes agree only while no root command is hidden, since rootNames counts hidden ones and
  // availableCommandNames leaves them out.
  EXPECT_EQ(names.size(), rootNames().size());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(CommandSuggestions, AtMostThreeNearestFirstTiesByNameHiddenLeftOut) {
  // Listed ones and a made one: suggestions read either alike.
  static constexpr std::string_view rm[] = {"rm"};
  static constexpr platform::cli::Listing listings[] = {
      {.name = "ad"}, {.name = "ab"}, {.name = "abc"}, {.name = "aa", .hidden = true}, {.name = "delete", .aliases = rm}};
  std::vector<platform::cli::Subcommand> owned;
  // The index matches the position in listings, so owned[3] is the hidden "aa" and owned[4] is
  // "delete"; the made command "ac" becomes owned[5].
  for (size_t i = 0; i < std::size(listings); ++i) owned.emplace_back(listings[i], i);
  owned.emplace_back(command("ac"));
  // Pointers are taken only after the last insertion, because growth of the vector would move its
  // elements. The order is neither by name nor by distance, so sorted results cannot come from the
  // input by chance.
  const std::vector<const platform::cli::Subcommand*> list = {&owned[0], &owned[1], &owned[2], &owned[5],
                                                              &owned[3], &owned[4]};
  // "ab" is at 0, and "abc", "ac" and "ad" are all at 1. Ordered by name, "ad" is the fourth and
  // falls off. "aa" is also at 1 and would come before "abc" if it were not hidden.
  EXPECT_EQ(commandSuggestions(list, "ab"), (std::vector<std::string>{"ab", "abc", "ac"}));
  // The word is one edit from the alias "rm", but the suggestion is the command's name.
  EXPECT_EQ(commandSuggestions(list, "rn"), (std::vector<std::string>{"delete"}));
  // list[5] is "delete"; the word is compared without regard to case and matches the alias
  // exactly.
  EXPECT_EQ(commandDistance(*list[5], "RM"), 0);
  EXPECT_EQ(availableCommandNames(list), (std::vector<std::string>{"ab", "abc", "ac", "ad", "delete"}));
}

TEST(Distances, LevenshteinAndTheUnrelatedRule) {
  struct Case {
    std::string a, b;
    int distance;
  };
  // Distances count bytes, not characters: the accented letter takes two bytes in UTF-8, so
  // turning it into "e" costs one replacement and one removal, 2 in all.
  const std::vector<Case> lev = {
      {"", "", 0}, {"", "abc", 3}, {"abc", "", 3}, {"same", "same", 0},
      {"kitten", "sitting", 3}, {"issue", "ise", 2}, {"\xc3\xa9", "e", 2},
  };
  for (const auto& c : lev) {
    EXPECT_EQ(levenshtein(c.a, c.b), c.distance) << c.a << " / " << c.b;
  }
  // When the plain distance reaches the longer length, nothing is shared, and the sum of both
  // lengths is used instead. "ab" and "cd" differ by 2 edits but count as 2 + 2 = 4, which keeps
  // short unrelated names from looking close.
  const std::vector<Case> suggestion = {
      {"Issue", "isue", 1},  // the name is lower-cased too
      {"user", "ise", 2},
      {"ab", "cd", 4},       // everything differs: the lengths' sum
      {"x", "y", 2},
      {"repo", "rpo", 1},
  };
  for (const auto& c : suggestion) {
    EXPECT_EQ(suggestionDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
  }
}

TEST_F(EntryTree, FlagTakesValueConsultsRootThenCurrent) {
  const Command& root = *app_.root;
  const Command& list = *root.find("issue")->find("list");
  Command shadow;
  // Clashes with the root's --repo, which takes a value. The root is asked first, so the expected
  // answer for this command is still true.
  shadow.flags.push_back(platform::cli::boolFlag("repo", "a bool named like a global"));
  shadow.flags.push_back(platform::cli::boolFlag("web", "open the browser"));
  struct Case {
    const Command* current;
    std::string word;
    bool takes;
  };
  // True means that the next word is the flag's value and must be skipped. A flag neither command
  // knows counts as taking one, which is why --page gives true on the root as well as on list.
  // "-o=json" is also counted as taking the next word.
  const std::vector<Case> cases = {
      {&root, "--json", false},       {&root, "--repo", true},   {&root, "-R", true},
      {&root, "--json-errors=true", false}, {&root, "---json", false}, {&root, "--", false},
      {&root, "-", false},            {&root, "--nosuch", true}, {&list, "--page", true},
      {&list, "--page-info", false},  {&root, "--page", true},   {&shadow, "--repo", true},
      {&shadow, "--web", false},      {&root, "-o=json", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flagTakesValue(*c.current, root, c.word), c.takes) << c.word;
  }
}

TEST(WantsJSONErrors, ScansTheArguments) {
  struct Case {
    std::vector<std::string> words;
    bool json;
  };
  // The first output flag that is read settles the matter: "-o json -o table" is true, the reverse
  // is false, and "-o table" overrules --json. An explicit --json-errors=false also overrules
  // --json. The joined short forms "-ojson" and "-o=json" are not read, and "--" ends the scan. In
  // "--title --json" the second word counts, since the scan does not treat it as the value of the
  // first.
  const std::vector<Case> cases = {
      {{}, false},
      {{"--json-errors", "issue"}, true},
      {{"issue", "--json"}, true},
      {{"--json-compact"}, true},
      {{"--output=json"}, true},
      {{"--output=json-compact"}, true},
      {{"--output=table", "--json"}, false},
      {{"--output=yaml", "--json"}, false},
      {{"-o", "json"}, true},
      {{"--output", "json-compact"}, true},
      {{"-o", "json", "-o", "table"}, true},
      {{"-o", "table", "-o", "json"}, false},
      {{"-o", "table", "--json"}, false},
      {{"-o"}, false},
      {{"--json-errors=false"}, false},
      {{"--json-errors=false", "--json"}, false},
      {{"--json-errors=1"}, true},
      {{"--json-errors=True"}, true},
      {{"--json-errors=yes"}, false},
      {{"--", "--json"}, false},
      {{"-ojson"}, false},
      {{"-o=json"}, false},
      {{"--title", "--json"}, true},
  };
  for (const auto& c : cases) {
    auto words = c.words;
    words.insert(words.begin(), "tarn");
    // Without a tree there are no parsed flags to consult, so the arguments alone decide.
    EXPECT_EQ(wantsJSONErrors(nullptr, words), c.json) << ::testing::PrintToString(c.words);
  }
}

TEST_F(EntryTree, WantsJSONErrorsReadsParsedFlagsAfterTheRun) {
  EXPECT_EQ(run({"issue", "fail", "--json-errors"}), 1);
  // The arguments hold nothing but the program name, so the answer can come only from the flags
  // parsed in the run before.
  EXPECT_TRUE(wantsJSONErrors(app_.root.get(), {"tarn"}));
  EXPECT_EQ(run({"issue", "fail"}), 1);
  // The second run on the same tree must not keep the first one's --json-errors.
  EXPECT_FALSE(wantsJSONErrors(app_.root.get(), {"tarn"}));
}

TEST_F(EntryTree, CommandNameForReports) {
  struct Case {
    std::vector<std::string> words;
    std::string name;
  };
  // An alias is reported under the command's real name, and the name stops at a leaf command, at
  // "--" or at an unknown word. Unlike the search for unknown words, this one does not let an
  // unfamiliar flag take a value: after "--owner" the word "acme" is no command and the result is
  // empty, where skipping it would have given "issue list".
  const std::vector<Case> cases = {
      {{}, ""},
      {{"issue", "list"}, "issue list"},
      {{"issue", "ls"}, "issue list"},
      {{"-R", "o/r", "--jq", ".x", "issue", "list"}, "issue list"},
      {{"--config", "c.json", "-l", "work", "--base-url", "u", "-o", "json", "-q", ".", "--repo", "o/r",
        "--login", "x", "--output", "json", "issue"},
       "issue"},
      {{"--json", "issue", "--page-info", "list"}, "issue list"},
      {{"--owner", "acme", "issue", "list"}, ""},
      {{"issue", "--", "list"}, "issue"},
      {{"issue", "list", "extra"}, "issue list"},
      {{"nosuch", "issue"}, ""},
  };
  for (const auto& c : cases) {
    auto words = c.words;
    words.insert(words.begin(), "tarn");
    EXPECT_EQ(commandName(app_.root.get(), words), c.name) << ::testing::PrintToString(c.words);
  }
  EXPECT_EQ(commandName(nullptr, {"tarn", "issue"}), "");
}

TEST(RenderUnknownCommand, StopsAtTheFirstFailedWrite) {
  std::ostringstream broken;
  // With badbit set beforehand every write to the stream fails, so the result must be false.
  broken.setstate(std::ios::badbit);
  EXPECT_FALSE(renderUnknownCommand(broken, {"isue", "tarn", {"issue"}, {"issue"}}));
}

TEST(ErrorWriter, RootsOwnThenGivenThenProcessStream) {
  Command root;
  std::ostringstream own, given;
  // Addresses are compared because what matters is which stream is chosen, not what it holds. With
  // neither a root nor a given stream, the process's own standard error is used.
  EXPECT_EQ(&errorWriter(nullptr, nullptr), &std::cerr);
  EXPECT_EQ(&errorWriter(&root, &given), &given);
  // Once the root has a stream of its own, it is preferred to the one given by the caller.
  root.err = &own;
  EXPECT_EQ(&errorWriter(&root, &given), &own);
}

}  // namespace
}  // namespace tarn::entry
