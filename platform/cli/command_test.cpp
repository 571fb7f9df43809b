#include "platform/cli/command.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <type_traits>

#include "platform/cli/test_tree.hpp"

namespace platform::cli {
namespace {

using testing::TestTree;

// The list is held, not inherited: no plain vector reference can walk it without building.
static_assert(!std::is_convertible_v<Subcommands&, Subcommands::List&>);

std::vector<std::string> namesOf(const std::vector<const Flag*>& flags) {
  std::vector<std::string> names;
  for (const Flag* f : flags) names.push_back(f->name);
  return names;
}

Flag withEnv(Flag f, std::vector<std::string> vars) {
  f.envVars = std::move(vars);
  return f;
}

TEST(FlagHelpLine, NamesPlaceholderTabThenUsageDefaultAndEnvironment) {
  struct Case {
    Flag flag;
    std::string want;
  };
  const std::vector<Case> cases = {
      {withEnv(stringFlag("repo", "select another repository", {"R"}), {"TARNHOLD_REPO"}),
       "--repo string, -R string\tselect another repository [$TARNHOLD_REPO]"},
      {withDefault(intFlag("page", "page number"), "1"), "--page int\tpage number (default: 1)"},
      {withDefault(intFlag("limit", "maximum"), "0"), "--limit int\tmaximum"},
      {boolFlag("json", "output JSON"), "--json\toutput JSON"},
      {withDefault(boolFlag("active", "active"), "true"), "--active\tactive (default: true)"},
      {withDefault(boolFlag("draft", "draft"), "false"), "--draft\tdraft"},
      {withDefault(stringFlag("output", "", {"o"}), "table"),
       "--output string, -o string\t(default: table)"},
      {int64Flag("artifact-id", ""), "--artifact-id int\t"},
      {stringListFlag("label", "labels", {"l"}), "--label strings, -l strings\tlabels"},
      {int64ListFlag("issue-id", "ids"), "--issue-id ints\tids"},
      {stringFlag("x", "short only"), "-x string\tshort only"},
      {withEnv(withDefault(stringFlag("base-url", "API base URL"), "https://api.example"),
               {"A", "B"}),
       "--base-url string\tAPI base URL (default: https://api.example) [$A, $B]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flagHelpLine(c.flag), c.want);
  }
}

TEST(FlagIntrospection, KindNamesAndDefaultText) {
  const std::vector<std::pair<FlagKind, std::string_view>> kinds = {
      {FlagKind::Bool, "bool"},
      {FlagKind::String, "string"},
      {FlagKind::Int, "int"},
      {FlagKind::Int64, "int64"},
      {FlagKind::StringList, "string list"},
      {FlagKind::Int64List, "int64 list"},
  };
  for (const auto& [kind, name] : kinds) EXPECT_EQ(kindName(kind), name);
  EXPECT_EQ(defaultText(withDefault(boolFlag("active", ""), "true")), "true");
  EXPECT_EQ(defaultText(stringFlag("repo", "")), "");
  EXPECT_FALSE(boolFlag("b", "").takesValue());
  EXPECT_TRUE(int64ListFlag("n", "").takesValue());
}

TEST(CommandTree, NavigationAndWriters) {
  TestTree t;
  Command& list = t.at("issue list");
  EXPECT_EQ(list.fullName(), "tarn issue list");
  EXPECT_EQ(&list.root(), t.root.get());
  EXPECT_EQ(t.at("issue").find("ls"), &list);
  EXPECT_EQ(t.root->find("secret-thing")->name, "secret-thing");  // hidden ones are found
  EXPECT_EQ(t.root->find("Issue"), nullptr);                      // exact match only
  EXPECT_EQ(t.root->find("iss"), nullptr);

  std::vector<std::string> visible;
  for (const Command* c : t.root->visibleCommands()) visible.push_back(c->name);
  EXPECT_EQ(visible, (std::vector<std::string>{"issue", "repo"}));

  EXPECT_EQ(&list.outWriter(), &t.out);  // the root's writers serve the whole tree
  std::ostringstream own;
  list.out = &own;
  EXPECT_EQ(&list.outWriter(), &own);
  EXPECT_EQ(&list.errWriter(), &t.err);
}

TEST(FlagInheritance, ClashingNamesDetachTheAncestorsWholeFlag) {
  TestTree t;
  struct Case {
    std::string path;
    std::vector<std::string> inherited;  // visible ones, nearest ancestor first
  };
  const std::vector<Case> cases = {
      {"issue", {"json", "output", "repo", "login", "jq"}},
      {"issue create", {"json", "output", "repo", "jq"}},                   // -l is --label here
      {"issue list", {"json", "output", "repo", "login"}},                  // -q is --query here
      {"issue bulk update", {"query", "json", "output", "repo", "login"}},  // not jq below bulk
  };
  for (const Case& c : cases) {
    EXPECT_EQ(namesOf(t.at(c.path).visibleInheritedFlags()), c.inherited) << c.path;
  }
  EXPECT_EQ(namesOf(t.root->visibleFlags()),
            (std::vector<std::string>{"json", "output", "repo", "login", "jq"}));
}

TEST(FlagLookup, ReadsTheNearestDeclarationAlongTheLineage) {
  TestTree t;
  Command& create = t.at("issue create");
  EXPECT_EQ(create.lookupFlag("l")->name, "label");
  EXPECT_EQ(create.lookupFlag("login")->name, "login");  // read through the root
  EXPECT_EQ(t.at("issue list").lookupFlag("q")->name, "query");
  EXPECT_EQ(t.at("issue").lookupFlag("q")->name, "jq");
  EXPECT_EQ(t.root->lookupFlag("label"), nullptr);  // declared only below

  // The framework's flags count as declared, also outside a run, where none is attached.
  Command& list = t.at("issue list");
  EXPECT_FALSE(list.Bool("help"));
  EXPECT_FALSE(list.IsSet("version"));
}

// A misspelt name must not read as an unset flag: test builds stop at it, release builds
// read the zero value.
TEST(FlagLookup, UndeclaredNameStopsTestBuildsNamingCommandAndFlag) {
  TestTree t;
  Command& list = t.at("issue list");
  struct Case {
    std::string read;
    std::string flag;  // as the message spells it
    std::function<bool()> readsZero;
  };
  const std::vector<Case> cases = {
      {"Bool", "--nosuch", [&] { return !list.Bool("nosuch"); }},
      {"String", "--nosuch", [&] { return list.String("nosuch").empty(); }},
      {"Int", "--nosuch", [&] { return list.Int("nosuch") == 0; }},
      {"StringList", "--nosuch", [&] { return list.StringList("nosuch").empty(); }},
      {"Int64List", "--nosuch", [&] { return list.Int64List("nosuch").empty(); }},
      {"IsSet", "--nosuch", [&] { return !list.IsSet("nosuch"); }},
      {"a sibling's flag", "--title", [&] { return !list.IsSet("title"); }},
      {"a short name", "-x", [&] { return !list.Bool("x"); }},
  };
#ifdef NDEBUG
  for (const Case& c : cases) EXPECT_TRUE(c.readsZero()) << c.read;
#elif GTEST_HAS_DEATH_TEST
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    EXPECT_DEATH(c.readsZero(), "\"tarn issue list\" reads the flag " + c.flag + ",") << c.read;
  }
#endif
}

TEST(Stubs, ListingsLeaveThemFindingAndWalkingBuildThem) {
  TestTree t;
  t.stubOut("issue");
  t.stubOut("repo");
  std::vector<std::string> visible;
  for (const Command* c : t.root->visibleCommands()) visible.push_back(c->name);
  EXPECT_EQ(visible, (std::vector<std::string>{"issue", "repo"}));
  EXPECT_EQ(t.root->find("nosuch"), nullptr);
  EXPECT_EQ(t.builds, 0);

  Command& get = t.at("repo refs get");  // found: built, its subtree hung under the stub
  EXPECT_EQ(t.builds, 1);
  EXPECT_EQ(get.fullName(), "tarn repo refs get");
  EXPECT_EQ(&get.root(), t.root.get());
  EXPECT_EQ(t.root->find("repo")->find("refs")->parent, t.root->find("repo"));
  EXPECT_EQ(t.at("repo").usage, "work with repo");
  EXPECT_FALSE(t.root->commands.asIs().front()->built());  // "issue", not reached

  std::vector<std::string> names;
  for (const auto& c : t.root->commands) names.push_back(c->name);  // walked: all built
  EXPECT_EQ(names, (std::vector<std::string>{"issue", "repo", "secret-thing"}));
  EXPECT_EQ(t.builds, 2);
  EXPECT_EQ(t.at("issue list").lookupFlag("login")->name, "login");
  EXPECT_EQ(namesOf(t.at("issue create").visibleInheritedFlags()),
            (std::vector<std::string>{"json", "output", "repo", "jq"}));
  t.root->find("issue");
  EXPECT_EQ(t.builds, 2);  // once each
}

// Subcommands known by name alone: a run makes the one it finds (and gives it what the run
// gave the others), a reset leaves the rest unmade, and a walk makes them all, in their
// places before what a run adds. The names go with the list when its command is moved.
TEST(Named, FindMakesOneAndAWalkMakesAllInTheirPlaces) {
  static constexpr std::string_view names[] = {"auth", "issue", "repo"};
  std::vector<std::string> made;
  int runs = 0;
  Command spec;
  spec.name = "tarn";
  spec.commands.addNamed(names, [&](size_t i) {
    made.emplace_back(names[i]);
    auto group = std::make_unique<Command>();
    group->name = std::string(names[i]);
    auto list = std::make_unique<Command>();
    list->name = "list";
    list->action = [&runs](Command&) -> Result<> { ++runs; return {}; };
    group->add(std::move(list));
    return group;
  });
  auto root = std::make_unique<Command>(std::move(spec));
  std::ostringstream out, err;
  root->out = &out;
  root->err = &err;
  EXPECT_EQ(root->commands.size(), 3u);
  EXPECT_EQ(root->find("nosuch"), nullptr);
  EXPECT_TRUE(made.empty());

  for (std::string_view group : {"issue", "repo", "issue"}) {
    ASSERT_TRUE(cli::Run(*root, {"tarn", std::string(group), "list"}, {})) << group;
  }
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(made, (std::vector<std::string>{"issue", "repo"}));
  EXPECT_EQ(root->find("issue")->parent, root.get());
  EXPECT_NE(root->find("repo")->find("help"), nullptr);  // made in a run: the run's help

  std::vector<std::string> walked;
  for (const auto& c : root->commands) walked.push_back(c->name);
  EXPECT_EQ(walked, (std::vector<std::string>{"auth", "issue", "repo", "help", "completion"}));
  EXPECT_EQ(made, (std::vector<std::string>{"issue", "repo", "auth"}));
  EXPECT_EQ(root->find("auth")->parent, root.get());
}

// A stub outside any tree, as a list of root commands holds it before the root takes it.
TEST(Stubs, ReadingAnyPartBeyondTheListingBuildsOnceAndKeepsTheListing) {
  std::vector<std::string> log;
  auto makeStub = [&] {
    auto stub = std::make_unique<Command>();
    stub->name = "issue";
    stub->usage = "Work with issues";
    stub->category = "CORE COMMANDS";
    stub->builder = [&log] {
      log.push_back("build");
      auto full = std::make_unique<Command>();
      full->name = "issue";
      full->usage = "other usage";
      full->argsUsage = "<number>";
      full->description = "Issues of a repository.";
      full->metadata["examples"] = std::vector<std::string>{"tarn issue list"};
      full->flags = {boolFlag("web", "open in the browser")};
      full->action = [](Command&) -> Result<> { return {}; };
      auto list = std::make_unique<Command>();
      list->name = "list";
      full->add(std::move(list));
      return full;
    };
    return stub;
  };
  using Read = std::function<void(Command&)>;
  const std::vector<std::pair<std::string, Read>> reads = {
      {"commands.empty", [](Command& c) { EXPECT_FALSE(c.commands.empty()); }},
      {"commands.size", [](Command& c) { EXPECT_EQ(c.commands.size(), 1u); }},
      {"commands.back", [](Command& c) { EXPECT_EQ(c.commands.back()->parent, &c); }},
      {"find", [](Command& c) { EXPECT_NE(c.find("list"), nullptr); }},
      {"visibleFlags",
       [](Command& c) { EXPECT_EQ(namesOf(c.visibleFlags()), std::vector<std::string>{"web"}); }},
      {"lookupFlag", [](Command& c) { EXPECT_NE(c.lookupFlag("web"), nullptr); }},
      {"Bool", [](Command& c) { EXPECT_FALSE(c.Bool("web")); }},
      {"add", [](Command& c) {
         auto view = std::make_unique<Command>();
         view->name = "view";
         c.add(std::move(view));
         EXPECT_EQ(c.commands.size(), 2u);  // the builder's subcommand kept
       }},
  };
  for (const auto& [name, read] : reads) {
    for (bool moved : {false, true}) {  // specs are passed by value: a moved stub still builds
      const std::string what = name + (moved ? " (moved)" : "");
      log.clear();
      auto stub = makeStub();
      if (moved) stub = std::make_unique<Command>(std::move(*stub));
      stub->whenBuilt([&log](Command& c) { log.push_back("step sees " + c.argsUsage); });
      EXPECT_TRUE(log.empty()) << what;
      read(*stub);
      EXPECT_EQ(log, (std::vector<std::string>{"build", "step sees <number>"})) << what;
      EXPECT_TRUE(stub->built()) << what;
      EXPECT_EQ(stub->usage, "Work with issues") << what;
      EXPECT_EQ(stub->category, "CORE COMMANDS") << what;
      EXPECT_EQ(stub->description, "Issues of a repository.") << what;
      EXPECT_TRUE(stub->action) << what;
      EXPECT_EQ(stub->metadata.count("examples"), 1u) << what;
      EXPECT_EQ(stub->find("list")->fullName(), "issue list") << what;
      stub->commands.size();
      EXPECT_EQ(log.size(), 2u) << what;  // built once
      stub->whenBuilt([&log](Command&) { log.push_back("now"); });
      EXPECT_EQ(log.back(), "now") << what;
    }
  }
}

}  // namespace
}  // namespace platform::cli
