/*
 * Checks the command tree from three sides: the fields New sets on the root, the pass that makes
 * groups print help, and whole runs through the framework with the output caught in string
 * streams. Counters raised by the test commands' actions tell whether an action ran. The last test
 * compares a tree made on demand with one made in full before the run, so that making commands
 * late can't change what the user sees.
 */
#include "internal/app/app.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "internal/version/version.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::app {
namespace {

using platform::cli::Command;

// The counter is held by pointer and can be shared by several nodes, so it has to outlive the
// tree.
std::unique_ptr<Command> node(std::string name, int* runs) {
  auto c = std::make_unique<Command>();
  c->name = std::move(name);
  c->usage = "Usage of " + c->name;
  c->action = [runs](Command&) -> platform::Result<> {
    ++*runs;
    return {};
  };
  return c;
}

TEST(New, RootSettings) {
  Application app = New();
  const Command& root = *app.root;
  EXPECT_EQ(root.name, "tarn");
  EXPECT_EQ(root.usage, "Work with Tarnhold from the command line.");
  EXPECT_THAT(root.description,
              ::testing::StartsWith("tarn is a token-authenticated command line tool for Tarnhold.\n\n"));
  ASSERT_EQ(root.flags.size(), 11u);
  EXPECT_EQ(root.flags.front().name, "config");
  EXPECT_TRUE(root.before);
  // Without an action of its own, the root answers a bare `tarn` with help.
  EXPECT_FALSE(root.action);
  EXPECT_TRUE(app.settings.enableCompletion);
  EXPECT_EQ(app.settings.version, version::Format(version::Build()));
}

// Made commands lose their action at once; a listed one when it is made.
TEST(HelpFirst, GroupsAtAnyDepthLoseTheirActionLeavesKeepIt) {
  int runs = 0;
  // The maker below gives run a subcommand, which makes it a group; cache stays a leaf.
  static constexpr platform::cli::Listing listed[] = {{.name = "run"}, {.name = "cache"}};
  commands::CommandList list;
  auto group = node("artifact", &runs);
  auto inner = node("runs", &runs);
  inner->add(node("list", &runs));
  group->add(std::move(inner));
  group->add(node("delete", &runs));
  list.push_back(std::move(group));
  list.push_back(node("version", &runs));
  list.addListed(std::span(listed), [&runs](size_t i) {
    auto made = node("", &runs);
    if (i == 0) made->add(node("view", &runs));
    return made;
  });
  // Called while run and cache are still unmade, so what is expected of them below can only come
  // from the wrapped maker.
  helpFirst(list);
  Command root;
  root.commands = std::move(list);
  EXPECT_FALSE(root.find("artifact")->action);
  EXPECT_FALSE(root.find("artifact")->find("runs")->action);
  EXPECT_TRUE(root.find("artifact")->find("runs")->find("list")->action);
  EXPECT_TRUE(root.find("artifact")->find("delete")->action);
  EXPECT_TRUE(root.find("version")->action);
  EXPECT_FALSE(root.find("run")->action);
  EXPECT_TRUE(root.find("run")->find("view")->action);
  EXPECT_TRUE(root.find("cache")->action);
}

// The root of New with groups of a test's own, run as the entry runs it.
class AppRun : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = New();
    // sample starts with an action although it gets a subcommand, so the pass below has something
    // to clear.
    auto sample = node("sample", &groupRuns_);
    sample->add(node("list", &leafRuns_));
    app_.root->add(std::move(sample));
    // New made its pass before sample existed, so a second one is needed to reach it. Groups
    // cleared earlier stay as they are.
    helpFirst(app_.root->commands);
    app_.root->out = &out_;
    app_.root->err = &err_;
  }

  platform::Result<> run(std::vector<std::string> words) {
    // The first word is the program name, as in argv.
    words.insert(words.begin(), "tarn");
    return platform::cli::Run(*app_.root, words, app_.settings);
  }

  Application app_;
  std::ostringstream out_, err_;
  int groupRuns_ = 0, leafRuns_ = 0;
};

TEST_F(AppRun, GroupWithoutSubcommandPrintsHelpInsteadOfItsAction) {
  ASSERT_TRUE(run({"sample"}));
  // A count of 1 would mean that the group's own action ran.
  EXPECT_EQ(groupRuns_, 0);
  EXPECT_THAT(out_.str(), ::testing::StartsWith("Usage of sample\n\nUSAGE\n  tarn sample <command> [flags]"));
}

TEST_F(AppRun, VersionFlagPrintsTheVersionText) {
  ASSERT_TRUE(run({"--version"}));
  EXPECT_EQ(out_.str(), version::Format(version::Build()) + "\n");
}

TEST_F(AppRun, BeforeHookStopsBadOutputFlagsBeforeTheAction) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // The flags stand before the subcommand in some cases and after it in others, as the check must
  // see them in either place.
  const std::vector<Case> cases = {
      {{"sample", "list", "--json", "--json-compact"}, "--json and --json-compact are mutually exclusive"},
      {{"--output", "table", "--json", "sample", "list"}, "--json conflicts with --output table"},
      {{"sample", "list", "-o", "yaml"}, "unsupported output format \"yaml\""},
      {{"--jq", ".x", "sample", "list"}, "--jq requires JSON output; use --json, --json-compact, or --output json"},
      {{"sample", "list", "--jq", " ", "--json"}, "--jq expression is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    auto result = run(c.words);
    // An assertion, not an expectation, because the error is read on the next line.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.error);
  }
  // One zero covers all five cases. The valid call after it shows that the action can be reached,
  // so the zero is the work of the check.
  EXPECT_EQ(leafRuns_, 0);
  ASSERT_TRUE(run({"sample", "list", "--json", "--jq", ".x"}));
  EXPECT_EQ(leafRuns_, 1);
}

// The root groups that are made: those of the tree New makes, not what a run adds to it.
std::vector<std::string> madeGroups(const Command& root) {
  // A run adds commands of its own to the root, such as completion and help. The names in a new
  // tree decide which entries count.
  const Application fresh = New();
  std::vector<std::string> names;
  for (const platform::cli::Subcommand& sub : root.commands) {
    const bool group = std::ranges::any_of(fresh.root->commands, [&](const platform::cli::Subcommand& g) {
      return g.name() == sub.name();
    });
    if (group && sub.made() != nullptr) names.emplace_back(sub.name());
  }
  return names;
}

platform::Result<> runWords(Application& app, std::vector<std::string> words) {
  words.insert(words.begin(), "tarn");
  return platform::cli::Run(*app.root, words, app.settings);
}

// The real tree: a run makes only the groups it reaches, and whatever shows the tree (help,
// completion, the command reference, capabilities) shows it as the fully made one does.
TEST(New, GroupsAreMadeWhenReachedAndShowAsTheFullyMadeTree) {
  testsupport::TempHome home;
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> made;  // root groups made by the run; "*" for all
  };
  // With an unknown flag, `repo list --nosuch` must still make repo and no other group, and end
  // the same way in both trees.
  const std::vector<Case> cases = {
      {{"--version"}, {}},
      {{"-v"}, {}},
      {{"version"}, {"version"}},
      {{"--help"}, {}},
      {{}, {}},
      {{"issue"}, {"issue"}},
      {{"issue", "help", "list"}, {"issue"}},
      {{"help", "pr", "list"}, {"pr"}},
      {{"run", "--help"}, {"run"}},
      {{"repo", "list", "--nosuch"}, {"repo"}},
      {{"completion", "bash"}, {"*"}},
      {{"completion", "zsh"}, {"*"}},
      {{"completion", "fish"}, {"*"}},
      {{"completion", "pwsh"}, {"*"}},
      {{"reference"}, {"*"}},
      {{"reference", "--json"}, {"*"}},
      {{"meta", "capabilities", "--json"}, {"*"}},
      {{"meta", "capabilities", "--command", "issue list", "--json"}, {"*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Application lazy = New();
    Application full = New();
    // Made in full before the run, so that this tree is the standard for the lazy one.
    full.root->makeAll();
    std::ostringstream lazyOut, lazyErr, fullOut, fullErr;
    lazy.root->out = &lazyOut;
    lazy.root->err = &lazyErr;
    full.root->out = &fullOut;
    full.root->err = &fullErr;
    auto want = runWords(full, c.words);
    auto got = runWords(lazy, c.words);
    // Success is compared and not required, so a case may also be a run that fails.
    EXPECT_EQ(got.has_value(), want.has_value());
    EXPECT_EQ(lazyOut.str(), fullOut.str());
    EXPECT_EQ(lazyErr.str(), fullErr.str());
    // Two empty outputs would be equal as well, so at least one stream must hold text.
    EXPECT_FALSE(lazyOut.str().empty() && lazyErr.str().empty());
    if (c.made == std::vector<std::string>{"*"}) {
      // The names are taken from the full tree, so a new root group needs no change here.
      EXPECT_EQ(madeGroups(*lazy.root), madeGroups(*full.root));
    } else {
      EXPECT_EQ(madeGroups(*lazy.root), c.made);
    }
  }
}

}  // namespace
}  // namespace tarn::app
