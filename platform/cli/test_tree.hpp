// The command tree the framework's tests run: small, with the shapes the program relies on
// (globals with short names and environment sources, shadowing -l and -q, list flags, a
// required flag, a validator, a command that keeps commas, a hidden flag and command).
#pragma once

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cli/command.hpp"

namespace platform::cli::testing {

struct TestTree {
  std::unique_ptr<Command> root = std::make_unique<Command>();
  std::ostringstream out;
  std::ostringstream err;
  std::vector<std::string> ran;  // full names of the actions that ran, in order
  std::vector<std::string> lastArgs;
  int validatorCalls = 0;

  TestTree() {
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

    Command& issue = group(*root, "issue");
    Command& list = leaf(issue, "list");
    list.aliases = {"ls"};
    Flag state = stringFlag("state", "issue state (open, closed)");
    state.envVars = {"TARN_CLI_TEST_STATE"};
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

    leaf(group(group(*root, "repo"), "refs"), "get");
    leaf(*root, "secret-thing").hidden = true;
  }
  TestTree(const TestTree&) = delete;
  TestTree& operator=(const TestTree&) = delete;

  Command& group(Command& parent, std::string name) {
    auto c = std::make_unique<Command>();
    c->name = std::move(name);
    c->usage = "work with " + c->name;
    return parent.add(std::move(c));
  }

  Command& leaf(Command& parent, std::string name) {
    Command& c = group(parent, std::move(name));
    c.action = [this](Command& self) -> Result<> {
      ran.push_back(self.fullName());
      lastArgs = self.args();
      return {};
    };
    return c;
  }

  // Puts a stub in place of the root's child `name`: its listing fields, and a builder that
  // hands the same command over (counted in `builds`).
  void stubOut(std::string_view name) {
    auto& slot = *std::ranges::find_if(
        root->commands.asIs(), [&](const std::unique_ptr<Command>& c) { return c->name == name; });
    auto stub = std::make_unique<Command>();
    stub->name = slot->name;
    stub->aliases = slot->aliases;
    stub->usage = slot->usage;
    stub->category = slot->category;
    stub->hidden = slot->hidden;
    stub->parent = root.get();
    auto held = std::make_shared<std::unique_ptr<Command>>(std::move(slot));
    stub->builder = [this, held] {
      ++builds;
      return std::move(*held);
    };
    slot = std::move(stub);
  }
  int builds = 0;

  // "issue list" -> that command; "" -> the root.
  Command& at(std::string_view path) {
    Command* c = root.get();
    std::istringstream words{std::string(path)};
    for (std::string w; words >> w;) c = c->find(w);
    return *c;
  }
};

}  // namespace platform::cli::testing
