#include "internal/capabilities/capabilities.hpp"

#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/commands/commands.hpp"

namespace tarn::capabilities {
namespace {

std::vector<std::string> words(const std::string& path) {
  std::istringstream in(path);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(Tables, HoldEachPathOnceInSingleBlankForm) {
  for (const auto* table : {&DryRunPaths(), &DestructivePaths()}) {
    std::set<std::string> seen;
    for (const auto& path : *table) {
      EXPECT_TRUE(seen.insert(path).second) << "listed twice: " << path;
      std::string joined;
      for (const auto& w : words(path)) joined += (joined.empty() ? "" : " ") + w;
      EXPECT_EQ(joined, path) << "not in single-blank form";
    }
  }
  EXPECT_EQ(DryRunPaths().size(), 37u);
  EXPECT_EQ(DestructivePaths().size(), 73u);
  EXPECT_EQ(DryRunPaths().front(), "project create");
  EXPECT_EQ(DryRunPaths().back(), "repo migrate");
  EXPECT_EQ(DestructivePaths().back(), "pages deploy");
}

TEST(Tables, Lookups) {
  struct Case {
    std::string path;
    bool dryRun, destructive;
  };
  const std::vector<Case> cases = {
      {"issue bulk update", true, true},
      {"team create", true, true},
      {"webhook delete", true, true},
      {"email delete", false, true},
      {"email add", false, false},
      {"favorite add", false, true},
      {"team repo-permission", false, true},
      {"issue list", false, false},
      {"issue", false, false},
      {"issue bulk", false, false},
      {"issue  bulk update", false, false},  // callers normalise first
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SupportsDryRun(c.path), c.dryRun) << c.path;
    EXPECT_EQ(Destructive(c.path), c.destructive) << c.path;
  }
  // A preview only makes sense for a command that changes something.
  for (const auto& path : DryRunPaths()) EXPECT_TRUE(Destructive(path)) << path;
}

// Every listed path whose group (the command that would hold it) is already in the tree must
// name a real command of that group, so a group that renames or drops a command cannot leave
// its marks behind, while groups and subtrees that have not landed yet are skipped.
TEST(Tables, NameRealCommandsOfTheGroupsInTheTree) {
  auto list = commands::NewWithFactory(std::make_shared<cmdutil::Factory>());
  auto findRoot = [&](const std::string& name) -> const platform::cli::Command* {
    for (const auto& c : list) {
      if (c && c->name == name) return c.get();
    }
    return nullptr;
  };
  for (const auto* table : {&DryRunPaths(), &DestructivePaths()}) {
    for (const auto& path : *table) {
      const auto parts = words(path);
      const platform::cli::Command* group = findRoot(parts.front());
      for (size_t i = 1; i + 1 < parts.size() && group != nullptr; ++i) group = group->find(parts[i]);
      if (group == nullptr || parts.size() == 1) continue;
      const platform::cli::Command* command = group->find(parts.back());
      ASSERT_NE(command, nullptr) << "no command for listed path: " << path;
      EXPECT_EQ(command->name, parts.back()) << "paths use names, not aliases: " << path;
    }
  }
}

}  // namespace
}  // namespace tarn::capabilities
