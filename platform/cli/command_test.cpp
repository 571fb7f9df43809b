/*
 * Checks how a command tree describes its flags, finds its subcommands, passes flags down to them
 * and makes them on demand. The first two tests use loose flags, the next ones a fresh tree each,
 * so no state passes between tests. Within a test the order does matter: the later ones count how
 * many commands have been made so far, and any lookup may make one. Flag expectations are compared
 * as ordered lists of names, so a change in order fails as surely as a missing flag.
 */
#include "platform/cli/command.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "platform/cli/test_tree.hpp"

namespace platform::cli {
namespace {

using testing::TestTree;

// Keeps the order and any duplicates of the input, and dereferences every pointer, so none may be
// null.
std::vector<std::string> namesOf(const std::vector<const Flag*>& flags) {
  std::vector<std::string> names;
  for (const Flag* f : flags) names.push_back(f->name);
  return names;
}

// Works on its own copy of the flag, so it can wrap a temporary and nest with withDefault.
Flag withEnv(Flag f, std::vector<std::string> vars) {
  f.envVars = std::move(vars);
  return f;
}

TEST(FlagHelpLine, NamesPlaceholderTabThenUsageDefaultAndEnvironment) {
  struct Case {
    Flag flag;
    std::string want;
  };
  // A default that equals the zero value is left out: "0" and "false" add nothing, while "1" and
  // "true" are shown. The tab stays even with an empty usage, and a default then follows it
  // directly. A one-letter name gets a single dash.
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
  // These texts differ from the help placeholders: Int64 reads "int64" here but "int" in a help
  // line, and a string list reads "string list" rather than "strings".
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
  // Compares addresses: the walk up must end at the same object, not at an equal copy. The alias
  // lookup below likewise has to give the very node that the full name gives.
  EXPECT_EQ(&list.root(), t.root.get());
  EXPECT_EQ(t.at("issue").find("ls"), &list);
  EXPECT_EQ(t.root->find("secret-thing")->name, "secret-thing");  // hidden ones are found
  EXPECT_EQ(t.root->find("Issue"), nullptr);                      // exact match only
  EXPECT_EQ(t.root->find("iss"), nullptr);

  std::vector<std::string> visible;
  for (const Subcommand* c : t.root->visibleCommands()) visible.emplace_back(c->name());
  EXPECT_EQ(visible, (std::vector<std::string>{"issue", "repo"}));

  EXPECT_EQ(&list.outWriter(), &t.out);  // the root's writers serve the whole tree
  std::ostringstream own;
  // Overrides one writer on one command. The error writer is not touched by it and still comes
  // from the root.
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
  // One shared spelling drops the whole flag: "issue create" uses -l for label, so login goes
  // missing there under its long name too. In the last row the clash is with bulk, an ancestor in
  // between: its query comes first and keeps jq from reaching update.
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
  // Lookup by name still reaches login although create does not inherit it, since only the short
  // name "l" is taken on the way up.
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
  // The reads are wrapped in lambdas so that none happens while the table is built. In a build
  // that stops at an undeclared name, each must run inside its own death test.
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
  // This style starts the test program anew for each death test instead of carrying on from a
  // fork, which matters if other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    // The comma after the flag makes the match cover the end of its name, not just a prefix.
    EXPECT_DEATH(c.readsZero(), "\"tarn issue list\" reads the flag " + c.flag + ",") << c.read;
  }
#endif
}

// Listed subcommands: reading the list makes none, find makes the one it names (with the
// listing's fields, under its holder), makeAll the rest, each once.
TEST(Listed, FindMakesOneAndMakeAllTheRestEachOnce) {
  TestTree t(true);
  std::vector<std::string_view> visible;
  for (const Subcommand* c : t.root->visibleCommands()) visible.push_back(c->name());
  EXPECT_EQ(visible, (std::vector<std::string_view>{"issue", "repo"}));
  EXPECT_EQ(t.root->commands.begin()->usage(), "work with issue");
  EXPECT_EQ(t.root->find("nosuch"), nullptr);
  // Must stay ahead of the first successful lookup: it shows that listing names, reading a usage
  // and a failed find all leave the count at zero.
  EXPECT_EQ(t.makes, 0);

  Command& get = t.at("repo refs get");
  // Three levels deep, yet one make: only repo counts, and refs and get come without adding to it.
  EXPECT_EQ(t.makes, 1);
  EXPECT_EQ(get.fullName(), "tarn repo refs get");
  EXPECT_EQ(&get.root(), t.root.get());
  EXPECT_EQ(t.root->commands.begin()->made(), nullptr);  // "issue", not reached

  std::vector<std::string> names;
  for (const Command* c : t.root->makeAll()) names.push_back(c->name);
  EXPECT_EQ(names, (std::vector<std::string>{"issue", "repo", "secret-thing"}));
  // One for repo and one for issue; secret-thing is among the names but adds nothing to the count.
  EXPECT_EQ(t.makes, 2);
  EXPECT_EQ(t.at("issue list").lookupFlag("login")->name, "login");
  EXPECT_EQ(namesOf(t.at("issue create").visibleInheritedFlags()),
            (std::vector<std::string>{"json", "output", "repo", "jq"}));
  // Asking again for what is already made must not run a maker a second time.
  t.root->find("issue");
  t.root->makeAll();
  EXPECT_EQ(t.makes, 2);
}

// A made command takes its listing's fields, whatever its maker wrote; the list goes with its
// command when that is moved (specs are passed by value), and one made after a run gets the
// framework's help command as the run gave the others.
TEST(Listed, MadeWithTheListingUnderWhoeverHoldsThem) {
  static constexpr std::string_view ls[] = {"ls"};
  static constexpr Listing listings[] = {
      {.name = "list", .aliases = ls, .usage = "List them", .category = "GENERAL", .hidden = true},
      {.name = "bulk", .usage = "Many at once"}};
  Command spec;
  spec.name = "issue";
  // The index is the position in listings, so 1 is bulk, the only one given a child. The names
  // written here are wrong on purpose, to show that the listing's fields win.
  spec.commands.addListed(std::span(listings), [](size_t i) {
    auto made = std::make_unique<Command>();
    made->name = "other";
    made->usage = "other usage";
    if (i == 1) made->add(std::make_unique<Command>()).name = "update";
    return made;
  });
  // Moves the holder before anything is made, so the parent check below fails if the list still
  // points at spec.
  auto issue = std::make_unique<Command>(std::move(spec));
  Command* list = issue->find("ls");
  // Stops the test here, as the lines below dereference the pointer.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->name, "list");
  EXPECT_EQ(list->aliases, std::vector<std::string>{"ls"});
  EXPECT_EQ(list->usage, "List them");
  EXPECT_EQ(list->category, "GENERAL");
  EXPECT_TRUE(list->hidden);
  EXPECT_EQ(list->parent, issue.get());
  EXPECT_EQ(issue->find("other"), nullptr);

  Command root;
  root.name = "tarn";
  std::ostringstream out;
  root.out = &out;
  root.add(std::move(issue));
  ASSERT_TRUE(platform::cli::Run(root, {"tarn", "issue", "list"}, {}));
  // First request for bulk, and only after the run, which went to its sibling list.
  Command* bulk = root.find("issue")->find("bulk");
  ASSERT_NE(bulk, nullptr);
  EXPECT_NE(bulk->find("help"), nullptr);
  // The path uses the listing's "bulk", not the maker's "other", and reaches the root that took
  // over issue after the list was set up.
  EXPECT_EQ(bulk->find("update")->fullName(), "tarn issue bulk update");
}

}  // namespace
}  // namespace platform::cli
