// The command tree the framework's tests run: small, with the shapes the program relies on
// (globals with short names and environment sources, shadowing -l and -q, list flags, a
// required flag, a validator, a command that keeps commas, a hidden flag and command).
// Made with `listed`, the root lists issue and repo and makes each when asked for it.
#pragma once

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cli/command.hpp"

namespace platform::cli::testing {

// Builds a command tree in its constructor and records what running it does, so a test can drive
// `root` and then inspect the members. A leaf's action appends to `ran` and overwrites `lastArgs`,
// while the validator of `state` bumps `validatorCalls`. The issue and repo groups are built in
// full either way, then added to the root at once or parked in `held_` until the listing's
// callback hands them over. Nothing here resets the counters, so a test that needs them at zero
// takes a fresh tree.
struct TestTree {
  std::unique_ptr<Command> root = std::make_unique<Command>();
  std::ostringstream out;
  std::ostringstream err;
  std::vector<std::string> ran;  // full names of the actions that ran, in order
  std::vector<std::string> lastArgs;
  int validatorCalls = 0;

  explicit TestTree(bool listed = false) {
    root->name = "tarn";
    root->usage = "Work with Tarnhold from the command line.";
    root->out = &out;
    root->err = &err;
    Flag output = stringFlag("output", "output format", {"o"});
    output.defaultValue = "table";
    Flag repo = stringFlag("repo", "select another repository", {"R"});
    repo.envVars = {"TARN_CLI_TEST_REPO"};
    Flag login = stringFlag("login", "login to use", {"l"});
    login.envVars = {"TARN_CLI_TEST_LOGIN"};
    Flag owner = stringFlag("owner", "owner");
    owner.hidden = true;
    root->flags = {boolFlag("json", "output JSON"),
                   output,
                   repo,
                   login,
                   stringFlag("jq", "filter JSON output", {"q"}),
                   owner};

    std::unique_ptr<Command> issueGroup = node("issue");
    Command& issue = *issueGroup;
    Command& list = leaf(issue, "list");
    list.aliases = {"ls"};
    Flag state = stringFlag("state", "issue state (open, closed)");
    state.envVars = {"TARN_CLI_TEST_STATE"};
    // Counts before it checks, so a refused value such as "done" raises the count just as "open"
    // does.
    state.validator = [this](std::string_view v) -> Result<> {
      ++validatorCalls;
      if (v == "open" || v == "closed") return {};
      return fail("--state must be one of open, closed");
    };
    Flag page = intFlag("page", "page number");
    page.defaultValue = "1";
    page.envVars = {"TARN_CLI_TEST_PAGE"};
    Flag limit = int64Flag("limit", "maximum number of issues");
    limit.defaultValue = "0";
    Flag active = boolFlag("active", "only active ones");
    active.defaultValue = "true";
    // The short name `q` is also that of the root's `jq`, so -q has two candidates under `issue
    // list`.
    list.flags = {stringFlag("query", "search query", {"q"}),
                  state,
                  stringListFlag("label", "labels"),
                  int64ListFlag("issue-id", "issue ids"),
                  page,
                  limit,
                  active};

    leaf(issue, "view").argsUsage = "<number>";
    Command& create = leaf(issue, "create");
    Flag title = stringFlag("title", "issue title");
    title.required = true;
    create.flags = {stringListFlag("label", "labels", {"l"}), title};

    Command& bulk = group(issue, "bulk");
    bulk.flags = {stringFlag("query", "search query", {"q"})};
    Flag input = stringFlag("input", "request file");
    input.required = true;
    input.envVars = {"TARN_CLI_TEST_INPUT"};
    leaf(bulk, "update").flags = {input};

    Command& link = leaf(group(issue, "development"), "link");
    link.noListSplitting = true;
    link.flags = {stringListFlag("branch", "branches")};

    std::unique_ptr<Command> repoGroup = node("repo");
    leaf(group(*repoGroup, "refs"), "get");

    if (listed) {
      held_[0] = std::move(issueGroup);
      held_[1] = std::move(repoGroup);
      // The callback uses a row's index on `held_`, so slot 0 has to stay issue and slot 1 repo,
      // as in `rows`.
      root->commands.addListed(std::span(rows), [this](size_t i) {
        ++makes;
        // Ownership leaves the slot, so a row can be made once: a second call with the same index
        // would return null.
        return std::move(held_[i]);
      });
    } else {
      root->add(std::move(issueGroup));
      root->add(std::move(repoGroup));
    }
    // Added directly in both modes, so it needs no row and does not raise `makes`.
    leaf(*root, "secret-thing").hidden = true;
  }
  // The lambdas hold `this` and the root points at `out` and `err`, so a copied or moved tree
  // would still refer to the old object.
  TestTree(const TestTree&) = delete;
  TestTree& operator=(const TestTree&) = delete;

  static std::unique_ptr<Command> node(std::string name) {
    auto c = std::make_unique<Command>();
    c->name = std::move(name);
    c->usage = "work with " + c->name;
    return c;
  }

  Command& group(Command& parent, std::string name) { return parent.add(node(std::move(name))); }

  Command& leaf(Command& parent, std::string name) {
    Command& c = group(parent, std::move(name));
    c.action = [this](Command& self) -> Result<> {
      ran.push_back(self.fullName());
      lastArgs = self.args();
      return {};
    };
    return c;
  }

  // The usage texts have to match what `node` builds, "work with " plus the name, for both modes
  // to describe the groups alike.
  static constexpr Listing rows[] = {{.name = "issue", .usage = "work with issue"},
                                     {.name = "repo", .usage = "work with repo"}};
  std::unique_ptr<Command> held_[2];
  int makes = 0;  // of the listed groups

  // "issue list" -> that command; "" -> the root.
  Command& at(std::string_view path) {
    Command* c = root.get();
    std::istringstream words{std::string(path)};
    // Goes down one level per word; the result of `find` is dereferenced unchecked, so each word
    // has to name an existing command.
    for (std::string w; words >> w;) c = c->find(w);
    return *c;
  }
};

}  // namespace platform::cli::testing
