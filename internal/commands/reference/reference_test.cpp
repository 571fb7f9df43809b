/*
 * Runs the reference command on a small command tree and compares its table and JSON output. The
 * run helper builds the tree, points the root's streams at the fixture's buffers and returns the
 * error message, or an empty string on success. The tree has a hidden command, aliases and two
 * levels of nesting, so the tests can check what is listed, in which order and with which marks.
 */
#include "internal/commands/reference/reference.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/commands/common/common.hpp"
#include "internal/flags/flags.hpp"
#include "testsupport/command_test_fixture.hpp"

namespace tarn::commands::reference {
namespace {

namespace cli = platform::cli;
using Args = std::vector<std::string>;

// The sample commands are described but not run, so one empty action serves them.
platform::Result<> noop(cli::Command&) { return {}; }

class ReferenceTest : public testfixture::CommandTest {
 protected:
  // Builds a new root on each call. The JSON test calls this twice, and adding to a kept root
  // would list the commands a second time.
  std::string run(Args args) {
    root_ = testfixture::testRoot();
    auto issue = common::NewCommand({.name = "issue", .usage = "Work with issues", .category = "CORE COMMANDS"});
    issue->add(common::NewCommand({.name = "list", .aliases = {"ls", "l"}, .usage = "List issues",
                                   .argsUsage = "[<query>]", .flags = {cli::stringFlag("state", "", {"s"})},
                                   .action = noop}));
    auto bulk = common::NewCommand({.name = "bulk", .usage = "Bulk operations"});
    bulk->add(common::NewCommand({.name = "update", .usage = "Update issues", .flags = {flags::DryRun()},
                                  .action = noop}));
    issue->add(std::move(bulk));
    // Hidden, so it must be missing from the output while its siblings list and bulk appear.
    issue->add(common::NewCommand({.name = "secret", .hidden = true, .action = noop}));
    root_->add(std::move(issue));
    root_->add(common::NewCommand({.name = "email", .usage = "Work with emails", .category = "ADDITIONAL COMMANDS"}));
    // back() is the email command only until the next add to the root, so its subcommands have to
    // be attached here.
    root_->commands.back().made()->add(common::NewCommand({.name = "add", .usage = "Add", .action = noop}));
    root_->commands.back().made()->add(common::NewCommand({.name = "delete", .aliases = {"rm"}, .usage = "Delete", .action = noop}));
    root_->add(Command());
    root_->commands.back().made()->category = "ADDITIONAL COMMANDS";
    out_.str("");
    err_.str("");
    // commandWriter prefers the root's stream, so setting it here is enough to capture the output.
    root_->out = &out_;
    root_->err = &err_;
    // The program name goes first, as in argv.
    args.insert(args.begin(), "tarn");
    cli::RunSettings settings;
    // Makes the completion command visible, which is why it closes the table and the JSON list.
    settings.adjustCompletion = [](cli::Command& c) { c.hidden = false; };
    auto r = cli::Run(*root_, args, settings);
    return r ? "" : r.error().message();
  }
  std::unique_ptr<cli::Command> root_;
};

TEST_F(ReferenceTest, TableListsEachCommandBeforeItsSubcommands) {
  ASSERT_EQ(run({"reference"}), "");
  EXPECT_EQ(out_.str(),
            "COMMAND            ALIASES  CATEGORY             DESCRIPTION\n"
            "issue                       CORE COMMANDS        Work with issues\n"
            "issue list         ls, l                         List issues\n"
            "issue bulk                                       Bulk operations\n"
            "issue bulk update                                Update issues\n"
            "email                       ADDITIONAL COMMANDS  Work with emails\n"
            "email add                                        Add\n"
            "email delete       rm                            Delete\n"
            "reference                   ADDITIONAL COMMANDS  Show the tarn command reference\n"
            "completion                                       Print the shell completion script for bash, zsh, fish or pwsh\n");
}

TEST_F(ReferenceTest, JSONIsTheBareListWithMarks) {
  ASSERT_EQ(run({"reference", "--json-compact"}), "");
  // An ordered document keeps the keys as written, so this text comparison also fixes their order.
  // Empty aliases, args_usage and subcommands are left out, while marks that are false are still
  // written.
  EXPECT_EQ(nlohmann::ordered_json::parse(out_.str())[0]["subcommands"].dump() + "\n",
            R"([{"path":"issue list","aliases":["ls","l"],"usage":"List issues","args_usage":"[<query>]",)"
            R"("flags":["--state","--help"],"supports_json":true,"supports_dry_run":false,"destructive":false},)"
            R"({"path":"issue bulk","usage":"Bulk operations","flags":["--help"],"supports_json":true,)"
            R"("supports_dry_run":false,"destructive":false,"subcommands":[{"path":"issue bulk update",)"
            R"("usage":"Update issues","flags":["--dry-run","--help"],"supports_json":true,)"
            R"("supports_dry_run":true,"destructive":true}]}])" "\n");

  ASSERT_EQ(run({"reference", "--json"}), "");
  auto doc = nlohmann::json::parse(out_.str());
  ASSERT_TRUE(doc.is_array());
  EXPECT_EQ(doc[1]["subcommands"][0]["destructive"], false);  // email add
  EXPECT_EQ(doc[1]["subcommands"][1]["destructive"], true);   // email delete
  EXPECT_EQ(doc.back()["path"], "completion");
  EXPECT_EQ(doc.back()["supports_json"], true);
  // Checks that --json breaks and indents its lines, which parsing alone would not show.
  EXPECT_EQ(out_.str().substr(0, 6), "[\n  {\n");
}

}  // namespace
}  // namespace tarn::commands::reference
