#include "platform/cli/command.hpp"

#include <gtest/gtest.h>

#include "platform/cli/test_tree.hpp"

namespace platform::cli {
namespace {

using testing::TestTree;

std::vector<std::string> namesOf(const std::vector<const Flag*>& flags) {
  std::vector<std::string> names;
  for (const Flag* f : flags) names.push_back(f->name);
  return names;
}

Flag withDefault(Flag f, std::string value) {
  f.defaultValue = std::move(value);
  return f;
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

  Command& list = t.at("issue list");
  EXPECT_FALSE(list.Bool("nosuch"));
  EXPECT_EQ(list.String("nosuch"), "");
  EXPECT_EQ(list.Int("nosuch"), 0);
  EXPECT_TRUE(list.StringList("nosuch").empty());
  EXPECT_TRUE(list.Int64List("nosuch").empty());
  EXPECT_FALSE(list.IsSet("nosuch"));
}

}  // namespace
}  // namespace platform::cli
