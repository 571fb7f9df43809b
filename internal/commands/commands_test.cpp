#include "internal/commands/commands.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarn::commands {
namespace {

std::unique_ptr<platform::cli::Command> named(std::string name, std::string category = "") {
  auto c = std::make_unique<platform::cli::Command>();
  c->name = std::move(name);
  c->category = std::move(category);
  return c;
}

TEST(Categorize, SetsCategoryByRootNameAndClearsUnknownOnes) {
  CommandList list;
  list.push_back(named("issue"));
  list.push_back(named("run"));
  list.push_back(named("api"));
  list.push_back(named("pages"));
  list.push_back(named("user"));
  list.push_back(named("nosuch", "CORE COMMANDS"));
  list.push_back(named("Issue"));
  list.push_back(nullptr);
  categorize(list);
  EXPECT_EQ(list[0]->category, "CORE COMMANDS");
  EXPECT_EQ(list[1]->category, "AUTOMATION COMMANDS");
  EXPECT_EQ(list[2]->category, "ADDITIONAL COMMANDS");
  EXPECT_EQ(list[3]->category, "AUTOMATION COMMANDS");
  EXPECT_EQ(list[4]->category, "ADDITIONAL COMMANDS");
  EXPECT_EQ(list[5]->category, "");
  EXPECT_EQ(list[6]->category, "");
}

TEST(NewWithFactory, EveryRootCommandIsCategorisedAndUnique) {
  auto list = NewWithFactory(std::make_shared<cmdutil::Factory>());
  std::vector<std::string> names;
  for (const auto& c : list) names.push_back(c->name);
  // The root help lists the groups in tree order.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "auth", "config", "alias", "version", "whoami", "browse", "user", "email", "repo",
                       "pr", "issue", "project", "label", "release", "run", "workflow", "artifact", "secret",
                       "variable", "runner", "org", "team", "favorite", "pages", "webhook", "lectoria",
                       "reference", "meta", "api"}));
  std::set<std::string> seen;
  for (const auto& c : list) {
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->category.empty()) << c->name;
    EXPECT_TRUE(c->aliases.empty()) << c->name;
    EXPECT_FALSE(c->hidden) << c->name;
    EXPECT_TRUE(seen.insert(c->name).second) << c->name;
  }
}

// A stub's listing (a root group's, a group's command's) is written beside its maker, and
// everything else comes from the made command: the two must name, alias, describe and hide
// it alike, at every depth of the tree.
void expectStubsListWhatTheyMake(const platform::cli::Command& parent) {
  for (const auto& sub : parent.commands.asIs()) {
    SCOPED_TRACE(sub->fullName());
    if (!sub->built()) {
      auto made = sub->builder();
      ASSERT_TRUE(made);
      EXPECT_EQ(made->name, sub->name);
      EXPECT_EQ(made->aliases, sub->aliases);
      EXPECT_EQ(made->usage, sub->usage);
      EXPECT_EQ(made->hidden, sub->hidden);
      sub->ensureBuilt();
    }
    expectStubsListWhatTheyMake(*sub);
  }
}

TEST(NewWithFactory, EachStubListsWhatItsCommandDeclares) {
  platform::cli::Command root;
  for (auto& group : NewWithFactory(std::make_shared<cmdutil::Factory>())) {
    ASSERT_FALSE(group->built()) << group->name;
    root.add(std::move(group));
  }
  expectStubsListWhatTheyMake(root);
}

// The root finds a group by a name of its own table: each name must make the stub of that
// name, and a walk must see the same stubs, in the same order, as NewWithFactory makes.
TEST(AddRootCommands, EachNameMakesItsOwnStubAndAWalkSeesThemAll) {
  const auto factory = std::make_shared<cmdutil::Factory>();
  const CommandList want = NewWithFactory(factory);
  static int prepared = 0;
  auto prepare = [](platform::cli::Command&) { ++prepared; };
  for (const auto& stub : want) {
    platform::cli::Command root;
    AddRootCommands(root, factory, prepare);
    prepared = 0;
    const platform::cli::Command* found = root.commands.find(stub->name);
    ASSERT_NE(found, nullptr) << stub->name;
    EXPECT_EQ(found->name, stub->name);
    EXPECT_FALSE(found->built()) << stub->name;
    EXPECT_EQ(prepared, 1) << stub->name;  // this one alone
  }
  platform::cli::Command root;
  AddRootCommands(root, factory, prepare);
  prepared = 0;
  const auto& walked = root.commands.asIs();
  ASSERT_EQ(walked.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(walked[i]->name, want[i]->name);
    EXPECT_EQ(walked[i]->usage, want[i]->usage);
    EXPECT_EQ(walked[i]->category, want[i]->category);
    EXPECT_FALSE(walked[i]->built()) << want[i]->name;
  }
  EXPECT_EQ(prepared, static_cast<int>(want.size()));
}

}  // namespace
}  // namespace tarn::commands
