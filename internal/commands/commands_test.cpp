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

// The root listing comes from the table of root groups, everything else from the group
// itself when it is built: the two must name, alias, describe and hide it alike.
TEST(NewWithFactory, EachRootCommandListsWhatItsGroupDeclares) {
  auto list = NewWithFactory(std::make_shared<cmdutil::Factory>());
  for (const auto& stub : list) {
    SCOPED_TRACE(stub->name);
    ASSERT_FALSE(stub->built());
    auto made = stub->builder();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, stub->name);
    EXPECT_EQ(made->aliases, stub->aliases);
    EXPECT_EQ(made->usage, stub->usage);
    EXPECT_EQ(made->hidden, stub->hidden);
  }
}

}  // namespace
}  // namespace tarn::commands
