/*
 * Tests the root command table from two sides: categories written into commands that are already
 * built, and the list that NewWithFactory returns before a group is built. The second test pins
 * the full order of the names, so adding, renaming or moving a root group means changing the
 * expected list here as well.
 */
#include "internal/commands/commands.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarn::commands {
namespace {

// Makes a bare command with a name and a category, so that categorize meets an entry that is
// already built.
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
  // Starts with a real category, so the empty result shows that an unknown name is cleared and not
  // skipped.
  list.push_back(named("nosuch", "CORE COMMANDS"));
  list.push_back(named("Issue"));
  categorize(list);
  std::vector<std::string_view> categories;
  for (const platform::cli::Subcommand& c : list) categories.push_back(c.category());
  EXPECT_EQ(categories, (std::vector<std::string_view>{"CORE COMMANDS", "AUTOMATION COMMANDS", "ADDITIONAL COMMANDS",
                                                       "AUTOMATION COMMANDS", "ADDITIONAL COMMANDS", "", ""}));
}

TEST(NewWithFactory, EveryRootCommandIsCategorisedAndUnique) {
  // A default-made factory is enough, since no group is built and so no maker receives it.
  const CommandList list = NewWithFactory(std::make_shared<cmdutil::Factory>());
  std::vector<std::string_view> names;
  for (const platform::cli::Subcommand& c : list) names.push_back(c.name());
  // The root help lists the groups in tree order.
  EXPECT_EQ(names, (std::vector<std::string_view>{
                       "auth", "config", "alias", "version", "whoami", "browse", "user", "email", "repo",
                       "pr", "issue", "project", "label", "release", "run", "workflow", "artifact", "secret",
                       "variable", "runner", "org", "team", "favorite", "pages", "webhook", "lectoria",
                       "reference", "meta", "api"}));
  std::set<std::string_view> seen;
  for (const platform::cli::Subcommand& c : list) {
    EXPECT_EQ(c.made(), nullptr) << c.name();  // listed until a caller asks
    EXPECT_EQ(c.category(), rootCategory(c.name())) << c.name();
    EXPECT_FALSE(c.category().empty()) << c.name();
    EXPECT_EQ(c.names().size(), 1u) << c.name();
    EXPECT_FALSE(c.hidden()) << c.name();
    // insert() reports false for a name that is already in the set, which is how a duplicate root
    // name would show.
    EXPECT_TRUE(seen.insert(c.name()).second) << c.name();
  }
}

}  // namespace
}  // namespace tarn::commands
