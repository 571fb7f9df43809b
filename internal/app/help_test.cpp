/*
 * Pins the help output character by character. The first group of tests runs the program's root
 * with two small groups in place of its own, and compares whole pages, spacing and columns
 * included. The colour tests ask which streams get coloured headings: a file, a character device,
 * a memory stream, a console with replaced system calls and, outside Windows, a pseudo-terminal.
 * The last tests call the category and example functions directly with null, hidden and mixed
 * entries that the pages don't show.
 */
#include "internal/app/help.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <any>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "internal/app/app.hpp"
#include "internal/flags/flags.hpp"
#include "platform/fs/console.hpp"
#include "platform/fs/fs.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::app {
namespace {

using platform::cli::Command;

// The action does nothing and succeeds, so a run that should have printed help shows up as empty
// output. An empty category means uncategorised.
std::unique_ptr<Command> leaf(std::string name, std::string usage, std::string category = "") {
  auto c = std::make_unique<Command>();
  c->name = std::move(name);
  c->usage = std::move(usage);
  c->category = std::move(category);
  c->action = [](Command&) -> platform::Result<> { return {}; };
  return c;
}

// The program's root with two groups: issue (categorised subcommands, a hidden one, a leaf
// with examples and its own -q) and label (no categories).
class HelpTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("NO_COLOR");
    // New brings the global flags, the help printer and the run settings, so the pages below are
    // made as in the program.
    app_ = New();
    app_.root->commands.clear();  // the layout is shown on two stand-in groups alone
    auto issue = leaf("issue", "Work with issues", "CORE COMMANDS");
    issue->description = "Create, view and change issues.";
    // Cleared by hand because New made its help-first pass before this group was added.
    issue->action = nullptr;
    auto list = leaf("list", "List issues", "GENERAL COMMANDS");
    list->aliases = {"ls"};
    // The page lists the flags in the order they are added: pagination first, then the filters,
    // whose --query takes the short name -q.
    for (auto& f : flags::PaginationFlags()) list->flags.push_back(f);
    for (auto& f : flags::FilterFlags()) list->flags.push_back(f);
    // commandExamples looks for this exact type, so the texts are wrapped in a vector of
    // std::string and not left as literals.
    list->metadata["examples"] =
        std::vector<std::string>{"tarn issue list -R owner/repo", "tarn issue list --state closed"};
    issue->add(std::move(list));
    issue->add(leaf("create", "Create an issue", "MUTATING COMMANDS"));
    auto view = leaf("view", "View an issue");
    view->argsUsage = "<number>";
    issue->add(std::move(view));
    auto secret = leaf("secret", "Not shown", "GENERAL COMMANDS");
    // It shares its category with list, so a page that ignored the mark would show it under
    // GENERAL COMMANDS.
    secret->hidden = true;
    issue->add(std::move(secret));
    app_.root->add(std::move(issue));

    // Without a category, label belongs under ADDITIONAL COMMANDS on the root page.
    auto label = leaf("label", "Work with labels");
    label->action = nullptr;
    label->add(leaf("list", "List labels"));
    label->add(leaf("delete", "Delete a label"));
    app_.root->add(std::move(label));
    // A memory stream is never coloured, so the expected pages need no escape sequences.
    app_.root->out = &out_;
    app_.root->err = &err_;
  }

  std::string help(std::vector<std::string> words) {
    words.insert(words.begin(), "tarn");
    // The text of the call before is dropped. err_ is not cleared, so an error message from one
    // call also fails the calls after it.
    out_.str("");
    auto result = platform::cli::Run(*app_.root, words, app_.settings);
    EXPECT_OK(result);
    EXPECT_EQ(err_.str(), "");
    return out_.str();
  }

  Application app_;
  std::ostringstream out_, err_;
};

// The column is set by the widest entry, `--output string, -o string`: 26 characters and a gap of
// 2. The same lines serve the root's FLAGS section and the INHERITED FLAGS of other commands,
// because the entries the root page adds are narrower and do not move the column.
const std::string globalFlagLines =
    "  --config string             path to tarn config file\n"
    "  --login string, -l string   named Tarnhold login to use [$TARNHOLD_LOGIN]\n"
    "  --base-url string           Tarnhold API base URL [$TARNHOLD_BASE_URL]\n"
    "  --output string, -o string  output format: table, json, or json-compact (default: table)\n"
    "  --json                      output pretty JSON\n"
    "  --json-compact              output compact JSON\n"
    "  --jq string, -q string      filter JSON output using a jq expression\n"
    "  --json-errors               print command errors as JSON\n"
    "  --quiet                     suppress human success messages\n"
    "  --repo string, -R string    select another repository using the owner/repo format "
    "[$TARNHOLD_REPO]\n";

// Holds the heading as well as the text, unlike the constant of the same name in the code under
// test.
const std::string learnMore =
    "LEARN MORE\n"
    "  Use `tarn <command> <subcommand> --help` for more information about a command.\n";

// The end of the help of a command that declares no flags of its own.
const std::string onlyHelpFlagAndGlobals =
    "\nFLAGS\n  --help, -h  show help\n\n\nINHERITED FLAGS\n" + globalFlagLines + "\n\n" + learnMore;

// The run adds completion and help after the tree's own commands. completion lands among the core
// commands through the adjustment in the settings, while help has no category and falls under the
// additional ones. Each category has its own column: `completion:` is 11 characters wide, so
// `issue:` is followed by 7 spaces.
TEST_F(HelpTree, RootLayoutListsCategoriesWithCompletionAndHelpLast) {
  const std::string expected =
      "Work with Tarnhold from the command line.\n"
      "\n"
      "USAGE\n"
      "  tarn <command> <subcommand> [flags]\n"
      "\n"
      "CORE COMMANDS\n"
      "  issue:       Work with issues\n"
      "  completion:  Print the shell completion script for bash, zsh, fish or pwsh\n"
      "\n"
      "ADDITIONAL COMMANDS\n"
      "  label:    Work with labels\n"
      "  help, h:  Shows a list of commands or help for one command\n"
      "\n"
      "FLAGS\n" +
      globalFlagLines +
      "  --help, -h                  show help\n"
      "  --version, -v               print the version\n"
      "\n"
      "EXAMPLES\n"
      "  tarn repo view owner/repo\n"
      "  tarn pr list -R owner/repo --state open\n"
      "  tarn issue list -R owner/repo --state open\n"
      "\n" +
      learnMore;
  // The four ways to ask for the root page must give the same text.
  EXPECT_EQ(help({}), expected);
  EXPECT_EQ(help({"--help"}), expected);
  EXPECT_EQ(help({"help"}), expected);
  EXPECT_EQ(help({"h"}), expected);
}

TEST_F(HelpTree, GroupWithCategoriesListsUncategorisedLastWithoutHeading) {
  // view has no category and so follows create without a heading, and the two share a column: 2
  // spaces after `create:` and 4 after `view:`. `list, ls:` stands in a block of its own and gets
  // 2. The hidden secret must not appear.
  const std::string expected =
      "Create, view and change issues.\n"
      "\n"
      "USAGE\n"
      "  tarn issue <command> [flags]\n"
      "\n"
      "COMMANDS\n"
      "GENERAL COMMANDS\n"
      "  list, ls:  List issues\n"
      "MUTATING COMMANDS\n"
      "  create:  Create an issue\n"
      "  view:    View an issue\n"
      "\n" + onlyHelpFlagAndGlobals;
  EXPECT_EQ(help({"issue"}), expected);
  EXPECT_EQ(help({"issue", "--help"}), expected);
  EXPECT_EQ(help({"help", "issue"}), expected);
}

TEST_F(HelpTree, GroupWithoutCategoriesListsPlainLines) {
  // label has no description, so its usage text opens the page. Its two subcommands make one
  // block, without category headings.
  const std::string expected =
      "Work with labels\n"
      "\n"
      "USAGE\n"
      "  tarn label <command> [flags]\n"
      "\n"
      "COMMANDS\n"
      "  list:    List labels\n"
      "  delete:  Delete a label\n"
      "\n" + onlyHelpFlagAndGlobals;
  EXPECT_EQ(help({"label"}), expected);
}

TEST_F(HelpTree, LeafShowsOwnFlagsExamplesAndUnshadowedInheritedFlags) {
  // The column of the inherited flags stays where it is without --jq, since the wider --output
  // still sets it.
  std::string inherited = globalFlagLines;
  // Its own -q (the search query) hides --jq.
  const std::string jqLine = "  --jq string, -q string      filter JSON output using a jq expression\n";
  // If the wording of the --jq line changes in one place only, find returns npos and erase throws,
  // so the test can't go on with a wrong expectation.
  inherited.erase(inherited.find(jqLine), jqLine.size());
  const std::string expected =
      "List issues\n"
      "\n"
      "USAGE\n"
      "  tarn issue list [flags]\n"
      "\n"
      "FLAGS\n"
      "  --page int                 page number (default: 1)\n"
      "  --per-page int             items per page (default: 30)\n"
      "  --limit int                maximum number of items to print\n"
      "  --page-info                include pagination metadata in output\n"
      "  --state string             resource state filter\n"
      "  --query string, -q string  search query\n"
      "  --help, -h                 show help\n"
      "\n"
      "\n"
      "EXAMPLES\n"
      "  tarn issue list -R owner/repo\n"
      "  tarn issue list --state closed\n"
      "\n"
      "\n"
      "INHERITED FLAGS\n" +
      inherited + "\n\n" + learnMore;
  EXPECT_EQ(help({"issue", "list", "--help"}), expected);
  // Reached through its alias, the command still shows its full name `tarn issue list` in the
  // usage line.
  EXPECT_EQ(help({"issue", "ls", "--help"}), expected);
}

TEST_F(HelpTree, UsageLineCarriesArgumentSynopsisOrOwnUsageText) {
  // The flags come before the arguments in the synopsis.
  EXPECT_THAT(help({"issue", "view", "--help"}),
              ::testing::StartsWith("View an issue\n\nUSAGE\n  tarn issue view [flags] <number>\n\nFLAGS\n"));
  Command* create = app_.root->find("issue")->find("create");
  // Set on the command in the tree, so the next run sees it. The expected line has no indent, as
  // usageText is printed just as given.
  create->usageText = "tarn issue create --title <title> [flags]";
  EXPECT_THAT(help({"issue", "create", "--help"}),
              ::testing::StartsWith("Create an issue\n\nUSAGE\ntarn issue create --title <title> [flags]\n\nFLAGS\n"));
}

TEST_F(HelpTree, CompletionHelpThroughItsArgumentAndFlag) {
  // One blank line above FLAGS, where the groups have two, because the usage line does not end in
  // a newline of its own.
  const std::string expected =
      "Print the shell completion script for bash, zsh, fish or pwsh\n"
      "\n"
      "USAGE\n"
      "  tarn completion [flags] <shell>\n" + onlyHelpFlagAndGlobals;
  for (const char* word : {"--help", "-h", "help"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(help({"completion", word}), expected);
  }
  // Together with the next check, this rules out a completion command that prints its help for any
  // argument.
  EXPECT_THAT(help({"completion", "bash"}), ::testing::HasSubstr("tarn"));
  EXPECT_NE(help({"completion", "bash"}), expected);
}

TEST(Heading, ColouredOnlyWhenAsked) {
  EXPECT_EQ(heading("USAGE", false), "USAGE");
  EXPECT_EQ(heading("USAGE", true), "\x1b[1;37;48;2;88;88;219m USAGE \x1b[0m");
}

TEST(Heading, ColourReachesEveryHeadingOfALayout) {
  Command root;
  root.name = "tarn";
  root.usage = "Work with Tarnhold from the command line.";
  auto group = leaf("issue", "Work with issues");
  group->add(leaf("list", "List issues", "GENERAL COMMANDS"));
  // The root owns the group from here on, and the reference stays usable for the direct calls
  // below.
  Command& issue = root.add(std::move(group));
  const auto coloured = [](std::string_view t) { return heading(t, true); };
  // Called without the printer, so the text is not aligned yet: the list line still has its tab,
  // and the headings can be checked without a terminal.
  const std::string text = commandHelp(issue, coloured);
  EXPECT_THAT(text, ::testing::StartsWith("Work with issues\n\n\x1b[1;37;48;2;88;88;219m USAGE \x1b[0m\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("\x1b[1;37;48;2;88;88;219m COMMANDS \x1b[0m\n"
                                         "\x1b[1;37;48;2;88;88;219m GENERAL COMMANDS \x1b[0m\n"
                                         "  list:\tList issues\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("\x1b[1;37;48;2;88;88;219m LEARN MORE \x1b[0m\n"));
  // The examples of the root page are fixed text, so this heading appears although the small tree
  // declares none.
  EXPECT_THAT(rootHelp(root, coloured), ::testing::HasSubstr("\x1b[1;37;48;2;88;88;219m EXAMPLES \x1b[0m\n"));
}

class ColourTest : public ::testing::Test {
 protected:
  // The tests of this fixture set and unset NO_COLOR, which belongs to the whole process.
  testsupport::EnvGuard noColor_{"NO_COLOR"};
};

TEST_F(ColourTest, OnlyTerminalsAndOnlyWithoutNoColor) {
  auto dir = platform::fs::makeTempDir("tarn-help-*");
  ASSERT_TRUE(dir);
  auto file = platform::fs::OutFile::create(*dir + platform::fs::kSeparator + "help.txt");
  ASSERT_TRUE(file);
#ifdef _WIN32
  // NUL is a character device too, but no console: never coloured. (Wine gives a program
  // started without a terminal no console, so the coloured case cannot be shown here.)
  auto device = platform::fs::OutFile::create("NUL");
  const bool terminal = false;
#else
  // /dev/null is a character device, as a terminal is.
  auto device = platform::fs::OutFile::create("/dev/null");
  // The device counts as a terminal here, so it stands for one without the need to open a real
  // one.
  const bool terminal = true;
#endif
  ASSERT_TRUE(device);
  std::ostringstream memory;

  struct Case {
    std::optional<std::string> noColor;
    bool device, file, memory;
  };
  // An empty value must act like no value at all, while `false` turns colour off like `1`: what
  // counts is that there is text, not what it says.
  const std::vector<Case> cases = {
      {std::nullopt, terminal, false, false},
      {"", terminal, false, false},
      {"1", false, false, false},
      {"false", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.noColor.value_or("<unset>"));
    if (c.noColor) ::setenv("NO_COLOR", c.noColor->c_str(), 1);
    else ::unsetenv("NO_COLOR");
    EXPECT_EQ(helpColorEnabled((*device)->stream()), c.device);
    EXPECT_EQ(helpColorEnabled((*file)->stream()), c.file);
    EXPECT_EQ(helpColorEnabled(memory), c.memory);
    // The heading function must come to the same answer as the question asked directly.
    EXPECT_EQ(helpHeadingFunc((*device)->stream())("FLAGS"), heading("FLAGS", c.device));
  }
  // Closed before the directory goes, since Windows does not remove a file that is still open.
  ASSERT_TRUE((*file)->close());
  std::filesystem::remove_all(platform::fs::nativePath(*dir));
}

// The console's own answer, the system's calls replaced: one that refuses escape processing
// (older Windows) gets plain headings.
TEST_F(ColourTest, HeadingsFollowTheConsolesAnswer) {
  ::unsetenv("NO_COLOR");
  struct Case {
    const char* name;
    // The mode the replaced call reports at the start.
    std::optional<uint32_t> mode;  // none: no console
    // Whether the replaced call takes a new mode. The first case has true here and still stays
    // plain, because there is no console to set a mode on.
    bool accepts;
    bool coloured;
  };
  const Case cases[] = {
      {"not a console", std::nullopt, true, false},
      {"refused", 0x0003, false, false},
      {"accepted", 0x0003, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy for each case, shared by both replaced calls through references, so a mode that was
    // accepted is what the next query reports.
    std::optional<uint32_t> mode = c.mode;
    auto system = platform::fs::replaceConsoleMode({.get = [&](int) { return mode; },
                                                    .set = [&](int, uint32_t m) {
                                                      if (c.accepts) mode = m;
                                                      return c.accepts;
                                                    }});
    // std::cout is used because a string stream gets no colour whatever the console answers.
    EXPECT_EQ(helpHeadingFunc(std::cout)("FLAGS"), heading("FLAGS", c.coloured));
    // Runs while the replaced calls are still in place, so that undoing the mode goes to them and
    // not to the real console. The system's calls must be back before the iteration ends, as the
    // lambdas refer to its locals.
    platform::fs::restoreConsoleModes();
    platform::fs::replaceConsoleMode(std::move(system));
  }
}

#ifndef _WIN32
// On Windows: none; wine gives a program started without a terminal no console, so the
// console's counterpart cannot be run here (OnlyTerminalsAndOnlyWithoutNoColor shows NUL).

TEST_F(ColourTest, HelpOnATerminalIsColouredAndAligned) {
  int master = -1, replica = -1;
  ASSERT_EQ(::openpty(&master, &replica, nullptr, nullptr, nullptr), 0);
  // Raw mode turns off the terminal's output processing, which would otherwise send each newline
  // as a carriage return and a newline and break the comparison below.
  termios raw{};
  ASSERT_EQ(::tcgetattr(replica, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(replica, TCSANOW, &raw), 0);
  // Opened a second time by name, so the program's own file type writes to it. The first
  // descriptor stays open until the reading is done, which keeps the terminal from hanging up when
  // this one closes.
  auto terminal = platform::fs::OutFile::create(::ttyname(replica));
  ASSERT_TRUE(terminal);
  ::setenv("NO_COLOR", "", 1);

  Command root;
  root.name = "tarn";
  // Neither command has flags, and without a run nothing adds --help. The page therefore has no
  // flag sections, and its usage line goes from the name straight to the arguments.
  Command& version = root.add(leaf("version", "Print the tarn version"));
  version.argsUsage = "[<format>]";
  helpPrinter((*terminal)->stream(), version);
  // All output is written before the first read, so the page has to stay small enough for the
  // terminal's buffer.
  ASSERT_TRUE((*terminal)->close());

  std::string got;
  char buf[4096];
  // A read may return part of the page, and one more read after the end would block. The loop
  // therefore stops at the words that end the LEARN MORE section, the last of the page.
  while (got.find("command.\n") == std::string::npos) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(replica);
  ::close(master);
  const std::string on = "\x1b[1;37;48;2;88;88;219m ", off = " \x1b[0m";
  EXPECT_EQ(got, "Print the tarn version\n\n" + on + "USAGE" + off + "\n  tarn version [<format>]\n\n" + on +
                     "LEARN MORE" + off +
                     "\n  Use `tarn <command> <subcommand> --help` for more information about a command.\n");
}
#endif

// On listings alone, as a group holds the subcommands it has not made, and on a made one.
TEST(CategoryFunctions, GroupVisibleCommandsInOrder) {
  using platform::cli::Listing;
  using platform::cli::Subcommand;
  // Two entries are hidden: secret with a category and old without one, so both kinds can be shown
  // to leave no trace.
  static constexpr Listing listings[] = {
      {.name = "issue", .category = "CORE COMMANDS"},
      {.name = "run", .category = "AUTOMATION COMMANDS"},
      {.name = "api", .category = "ADDITIONAL COMMANDS"},
      {.name = "secret", .category = "CORE COMMANDS", .hidden = true},
      {.name = "list", .category = "GENERAL COMMANDS"},
      {.name = "create", .category = "MUTATING COMMANDS"},
      {.name = "view", .category = "GENERAL COMMANDS"},
      {.name = "old", .hidden = true},
  };
  const Subcommand core(listings[0], 0), automation(listings[1], 1), extra(listings[2], 2),
      hidden(listings[3], 3), general(listings[4], 4), mutating(listings[5], 5), general2(listings[6], 6),
      hiddenPlain(listings[7], 7);
  // Built from a command and not from a listing; it has no category.
  const Subcommand plain(leaf("help", ""));

  // The null entry must be passed over, and plain stands before extra to show that the input order
  // is kept.
  const CommandRefs root = {&core, nullptr, &plain, &automation, &hidden, &extra};
  EXPECT_EQ(rootCategories(),
            (std::vector<std::string>{"CORE COMMANDS", "AUTOMATION COMMANDS", "ADDITIONAL COMMANDS"}));
  EXPECT_EQ(rootCommandsInCategory(root, "CORE COMMANDS"), (CommandRefs{&core}));
  // The uncategorised plain is taken in along with the exact match.
  EXPECT_EQ(rootCommandsInCategory(root, "ADDITIONAL COMMANDS"), (CommandRefs{&plain, &extra}));
  EXPECT_EQ(rootCommandsInCategory(root, "AUTOMATION COMMANDS"), (CommandRefs{&automation}));

  const CommandRefs group = {&general, &hiddenPlain, &mutating, &plain, &general2};
  EXPECT_TRUE(commandHasCategories(group));
  // GENERAL COMMANDS appears once for its two commands. The empty name comes last although plain
  // stands before general2.
  EXPECT_EQ(commandCategories(group),
            (std::vector<std::string>{"GENERAL COMMANDS", "MUTATING COMMANDS", ""}));
  EXPECT_EQ(commandsInCategory(group, "GENERAL COMMANDS"), (CommandRefs{&general, &general2}));
  // hiddenPlain has no category either, but hidden commands are left out first.
  EXPECT_EQ(commandsInCategory(group, ""), (CommandRefs{&plain}));

  // The one category in this list belongs to a hidden command and must not count.
  const CommandRefs uncategorised = {&plain, nullptr, &hidden};
  EXPECT_FALSE(commandHasCategories(uncategorised));
  EXPECT_EQ(commandCategories(uncategorised), (std::vector<std::string>{""}));
  // With no visible command at all the result is empty, and not a list holding the empty name.
  EXPECT_TRUE(commandCategories({&hiddenPlain}).empty());
  EXPECT_FALSE(commandHasCategories({&hidden}));
}

TEST(CommandExamples, TextsOrTheNonEmptyTextsOfMixedValues) {
  struct Case {
    std::string name;
    // Without a value the metadata key is not set at all, which is the `absent` case.
    std::optional<std::any> value;
    std::vector<std::string> examples;
  };
  // The list of texts keeps its empty entry, while the mixed list drops it along with the number
  // and the boolean. A single text or a list of another type gives no examples and no error.
  const std::vector<Case> cases = {
      {"absent", std::nullopt, {}},
      {"texts", std::vector<std::string>{"tarn a", "", "tarn b"}, {"tarn a", "", "tarn b"}},
      {"mixed", std::vector<std::any>{std::string("tarn a"), 3, std::string(), true, std::string("tarn b")},
       {"tarn a", "tarn b"}},
      {"single text", std::string("tarn a"), {}},
      {"numbers", std::vector<int>{1, 2}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Command command;
    // The value is already a std::any, so this copies it and does not wrap it in another one,
    // which the casts would not see through.
    if (c.value) command.metadata["examples"] = *c.value;
    EXPECT_EQ(commandExamples(command), c.examples);
  }
}

}  // namespace
}  // namespace tarn::app
