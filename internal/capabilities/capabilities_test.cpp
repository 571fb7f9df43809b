#include "internal/capabilities/capabilities.hpp"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/app/app.hpp"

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

// The tables against the whole tree: every listed path names a real command by its names (not
// aliases), and a command offers --dry-run exactly when it is listed as previewing, so a group
// that renames, drops or adds such a command cannot leave the tables behind.
TEST(Tables, MatchTheCommandTree) {
  const app::Application app = app::New();
  std::map<std::string, const platform::cli::Command*> tree;
  std::function<void(const platform::cli::Command&, const std::string&)> walk =
      [&](const platform::cli::Command& command, const std::string& path) {
        tree[path] = &command;
        for (const platform::cli::Command* sub : command.makeAll()) walk(*sub, path + " " + sub->name);
      };
  for (const platform::cli::Command* c : app.root->makeAll()) walk(*c, c->name);
  for (const auto* table : {&DryRunPaths(), &DestructivePaths()}) {
    for (const auto& path : *table) EXPECT_TRUE(tree.contains(path)) << "no command for listed path: " << path;
  }
  for (const auto& [path, command] : tree) {
    bool previews = false;
    for (const auto& flag : command->flags) previews = previews || flag.name == "dry-run";
    EXPECT_EQ(previews, SupportsDryRun(path)) << path;
  }
}

}  // namespace
}  // namespace tarn::capabilities
