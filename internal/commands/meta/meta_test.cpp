/*
 * Runs the meta commands end to end on a small command tree and compares their exact output,
 * covering the capabilities report, the context report and its optional login check. The fixture
 * swaps two process-wide hooks, the git runner and the repository detector, for fakes in SetUp and
 * puts the saved ones back in TearDown, so no test depends on the directory it runs in. Command
 * tests go through run(), which builds a new tree, empties both output buffers and returns the
 * error text. Tests that need credentials write a config file first, and the login check talks to
 * a local fake service.
 */
#include "internal/commands/meta/meta.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/commands/common/common.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "platform/text/text.hpp"
#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::meta {
namespace {

namespace cli = platform::cli;
using ::testing::HasSubstr;
using ::testing::Not;
using Args = std::vector<std::string>;

// A small tree: an issue group with a listed and an unlisted command, a hidden command,
// and the meta group; the framework adds help and completion (made visible, as the program does).
std::unique_ptr<cli::Command> tree() {
  // The order of the add calls matters, because the capabilities tests compare lists and indexes
  // in tree order: issue comes first, then meta, with the framework's completion after them.
  auto root = testfixture::testRoot();
  auto issue = common::NewCommand({.name = "issue", .usage = "Work with issues", .category = "CORE COMMANDS"});
  // This flag fills the optional fields of a flag's report: the alias s joins "names", and the
  // default and the environment variable appear as "default" and "env_vars".
  cli::Flag state = cli::stringFlag("state", "filter by state", {"s"});
  state.defaultValue = "open";
  state.envVars = {"ISSUE_STATE"};
  // The opposite case: with no usage, default or variable, those keys are left out of the report,
  // while "required" appears because it is true.
  cli::Flag title = cli::stringFlag("title", "");
  title.required = true;
  issue->add(common::NewCommand({.name = "list",
                                 .aliases = {"ls"},
                                 .usage = "List issues",
                                 .argsUsage = "[<query>]",
                                 .flags = {state, title},
                                 .action = [](cli::Command&) -> platform::Result<> { return {}; }}));
  // A group without an action of its own. Its child carries the dry-run flag, and the expected
  // reports mark only that child with supports_dry_run and destructive, not the group.
  auto bulk = common::NewCommand({.name = "bulk", .usage = "Bulk operations"});
  bulk->add(common::NewCommand({.name = "update", .usage = "Update issues", .flags = {flags::DryRun()},
                                .action = [](cli::Command&) -> platform::Result<> { return {}; }}));
  issue->add(std::move(bulk));
  // Hidden inside a visible group, while hidden-root below is hidden at the top level, so the walk
  // has to skip hidden commands at both depths.
  issue->add(common::NewCommand({.name = "secret-thing", .hidden = true}));
  root->add(std::move(issue));
  root->add(common::NewCommand({.name = "hidden-root", .hidden = true}));
  root->add(Command());
  return root;
}

// Fixture that replaces the git and repository lookups and runs commands on the small tree. Tests
// set origin_ and branch_ before run() to choose what git answers, and read ran_ or gitCalls_
// afterwards.
class MetaTest : public testfixture::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Both hooks are shared by the whole process, so the originals must be saved before they are
    // overwritten below; TearDown has nothing else to restore them from.
    savedGit_ = gitOutput;
    savedDetector_ = flags::defaultRepositoryDetector;
    // Stands in for git by looking only at the first argument. An empty origin_ or branch_ means
    // that lookup fails, so a test that sets neither behaves as if it ran outside a working copy.
    gitOutput = [this](const Args& args) -> platform::Result<std::string> {
      gitCalls_.push_back(platform::text::join(args, " "));
      if (args.front() == "config" && !origin_.empty()) return origin_;
      if (args.front() == "branch" && !branch_.empty()) return branch_;
      return platform::fail("exit status 1");
    };
    // Detection fails for each test here, so a repository resolves only when it is named
    // explicitly, as with -R. The text is compared word for word in the context test.
    flags::defaultRepositoryDetector = []() -> platform::Result<flags::RepoRef> {
      return platform::fail(
          "repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git repository with remote origin");
    };
  }
  void TearDown() override {
    // The fake git lambda captures this fixture, so leaving it installed would let a later call
    // reach a destroyed object.
    gitOutput = savedGit_;
    flags::defaultRepositoryDetector = savedDetector_;
    CommandTest::TearDown();
  }

  // Runs `tarn <args>` on the small tree; the error text, or "" on success.
  std::string run(Args args) {
    // A test may call run() several times, so each call gets a new tree and empty buffers, and
    // nothing printed or parsed by an earlier run shows up in the next.
    root_ = tree();
    out_.str("");
    err_.str("");
    root_->out = &out_;
    root_->err = &err_;
    // The first element is the program name, so callers pass only what follows it: {"meta",
    // "context"} is run as tarn meta context.
    args.insert(args.begin(), "tarn");
    cli::RunSettings settings;
    // Without this the completion command would stay hidden and be missing from the walk; the
    // tests expect it as the last top-level entry.
    settings.adjustCompletion = [](cli::Command& c) {
      c.hidden = false;
      c.category = "CORE COMMANDS";
    };
    // The result is kept as well as its text, because a test may need the error's type, which the
    // returned string cannot carry.
    ran_ = cli::Run(*root_, args, settings);
    return ran_ ? "" : ran_.error().message();
  }

  std::unique_ptr<cli::Command> root_;
  platform::Result<> ran_;
  // Empty stands for a git lookup that fails, not for one that succeeds with empty output.
  std::string origin_, branch_;
  Args gitCalls_;
  decltype(gitOutput) savedGit_;
  flags::GitRepositoryResolver savedDetector_;
};

TEST_F(MetaTest, CapabilitiesOfOneCommandPath) {
  struct Case {
    std::string name;
    Args args;
    std::string want;
  };
  // The first path has stray blanks and a tab, yet selects "issue bulk update". A leaf has no
  // "subcommands" key, while the group nests its child's full entry before its own three marks.
  // The completion case uses --jq to pick one mark and expects false, unlike the other commands.
  const std::vector<Case> cases = {
      {"BlanksBetweenWords",
       {"meta", "capabilities", "--command", "  issue   bulk \t update ", "--json-compact"},
       R"({"commands":[{"name":"update","path":"issue bulk update","usage":"Update issues",)"
       R"("flags":[{"names":["dry-run"],"usage":"preview without making an API request","type":"bool",)"
       R"("takes_value":false}],"supports_json":true,"supports_dry_run":true,"destructive":true}]})"},
      {"FlagDetailsAndNoMarks",
       {"meta", "capabilities", "--command", "issue list", "-o", "json-compact"},
       R"({"commands":[{"name":"list","path":"issue list","aliases":["ls"],"usage":"List issues",)"
       R"("args_usage":"[\u003cquery\u003e]","flags":[{"names":["state","s"],"usage":"filter by state",)"
       R"("type":"string","takes_value":true,"default":"open","env_vars":["ISSUE_STATE"]},)"
       R"({"names":["title"],"type":"string","takes_value":true,"required":true}],)"
       R"("supports_json":true,"supports_dry_run":false,"destructive":false}]})"},
      {"AGroupWithItsSubcommands",
       {"meta", "capabilities", "--command", "issue bulk", "--json-compact"},
       R"({"commands":[{"name":"bulk","path":"issue bulk","usage":"Bulk operations","subcommands":[)"
       R"({"name":"update","path":"issue bulk update","usage":"Update issues","flags":[{"names":["dry-run"],)"
       R"("usage":"preview without making an API request","type":"bool","takes_value":false}],)"
       R"("supports_json":true,"supports_dry_run":true,"destructive":true}],)"
       R"("supports_json":true,"supports_dry_run":false,"destructive":false}]})"},
      {"CompletionHasNoJSON",
       {"meta", "capabilities", "--command", "completion", "--jq", ".commands[0].supports_json", "--json"},
       "false"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.args), "") << c.name;
    // The wanted text leaves out the final newline that ends the printed document, so it is added
    // here once for all cases.
    EXPECT_EQ(out_.str(), c.want + "\n") << c.name;
  }
}

TEST_F(MetaTest, CapabilitiesWalkSkipsHiddenAndHelp) {
  ASSERT_EQ(run({"meta", "capabilities"}), "");
  auto doc = nlohmann::json::parse(out_.str());
  std::vector<std::string> roots;
  // Paths of top-level commands are just their names, so they can be compared with a plain list;
  // neither hidden-root nor the framework's help may appear in it.
  for (const auto& c : doc["commands"]) roots.push_back(c["path"]);
  EXPECT_EQ(roots, (Args{"issue", "meta", "completion"}));
  std::vector<std::string> issueSubs;
  // Index 0 is issue, as the check above established. Its hidden child secret-thing must be
  // absent, which leaves list and bulk in the order they were added.
  for (const auto& c : doc["commands"][0]["subcommands"]) issueSubs.push_back(c["name"]);
  EXPECT_EQ(issueSubs, (Args{"list", "bulk"}));
  EXPECT_EQ(doc["commands"][0]["category"], "CORE COMMANDS");
  // The framework's --help is not reported as a flag.
  EXPECT_THAT(out_.str(), Not(HasSubstr("\"help\"")));
  // Index 1 is meta. The first flag of its first subcommand is --command itself, which shows that
  // the report describes the meta group too.
  EXPECT_EQ(doc["commands"][1]["subcommands"][0]["flags"][0]["names"], nlohmann::json::array({"command"}));
}

// With no output flag the report is already indented JSON rather than a table, so plain output and
// --json must match byte for byte.
TEST_F(MetaTest, CapabilitiesPrintJSONInEveryFormat) {
  ASSERT_EQ(run({"meta", "capabilities", "--command", "meta context"}), "");
  EXPECT_EQ(out_.str(),
            "{\n"
            "  \"commands\": [\n"
            "    {\n"
            "      \"name\": \"context\",\n"
            "      \"path\": \"meta context\",\n"
            "      \"usage\": \"Print local Tarnhold CLI context\",\n"
            "      \"flags\": [\n"
            "        {\n"
            "          \"names\": [\n"
            "            \"verify\"\n"
            "          ],\n"
            "          \"usage\": \"verify authentication with a read-only API request\",\n"
            "          \"type\": \"bool\",\n"
            "          \"takes_value\": false\n"
            "        }\n"
            "      ],\n"
            "      \"supports_json\": true,\n"
            "      \"supports_dry_run\": false,\n"
            "      \"destructive\": false\n"
            "    }\n"
            "  ]\n"
            "}\n");
  const std::string indented = out_.str();
  ASSERT_EQ(run({"meta", "capabilities", "--command", "meta context", "--json"}), "");
  EXPECT_EQ(out_.str(), indented);
  ASSERT_EQ(run({"meta", "capabilities", "--command", "meta context", "-o", "json-compact"}), "");
  const std::string compact = out_.str();
  // Compact output holds a single newline, the one that ends the document.
  EXPECT_EQ(std::count(compact.begin(), compact.end(), '\n'), 1);
}

TEST_F(MetaTest, UnknownCommandPathEndsWithItsOwnStatus) {
  // Runs the same failing path with no flag, with --json-errors and with --json, because the
  // outcome must not change with the output mode.
  for (const Args& extra : {Args{}, Args{"--json-errors"}, Args{"--json"}}) {
    Args args = {"meta", "capabilities", "--command", "  issue  nosuch "};
    args.insert(args.end(), extra.begin(), extra.end());
    // The message shows the path trimmed at the ends only: the two blanks between issue and nosuch
    // remain, so it is not the normalised form used for lookup.
    EXPECT_EQ(run(args), "command not found in capabilities: issue  nosuch");
    // The pointer must be checked before the next line reads the status through it. An Exited
    // error carries its own exit status, here 1.
    ASSERT_NE(ran_.error().as<cli::Exited>(), nullptr);
    EXPECT_EQ(ran_.error().as<cli::Exited>()->status, 1);
    // Printed by the framework as plain text, whatever the JSON flags say.
    EXPECT_EQ(err_.str(), "command not found in capabilities: issue  nosuch\n");
    EXPECT_EQ(out_.str(), "");
  }
}

TEST_F(MetaTest, NormalizeCommandPath) {
  // Runs of blanks, tabs and newlines each become one space and the ends are dropped; empty input
  // gives an empty path.
  EXPECT_EQ(normalizeCommandPath("  issue \t bulk\n update "), "issue bulk update");
  EXPECT_EQ(normalizeCommandPath(""), "");
}

TEST_F(MetaTest, ContextOutsideAGitWorkingCopy) {
  ASSERT_EQ(run({"meta", "context", "--json-compact"}), "");
  // A failed repository lookup is data, not a command failure: the run succeeds with the error
  // text inside "repo". Both git lookups failed as well, so "git" is an empty object.
  EXPECT_EQ(out_.str(),
            R"({"config_path":")" + configFileJSON() +
                R"(","auth":{"authenticated":false,"base_url":"https://api.tarnhold.com","token_source":"none"},)"
                R"("repo":{"resolved":false,"error":"repository is required; use -R owner/repo, set TARNHOLD_REPO, )"
                R"(or run in a git repository with remote origin"},"git":{}})" "\n");
  // The branch is still asked for after the origin lookup has failed, so one missing value does
  // not suppress the other.
  EXPECT_EQ(gitCalls_, (Args{"config --get remote.origin.url", "branch --show-current"}));
}

TEST_F(MetaTest, ContextReportsWhereTheCredentialsComeFromWithoutTheToken) {
  // Both stored tokens matter: "work-secret" contains a word that can be searched for in the
  // output, and the second one is only blanks, which must count as no token.
  writeConfig(R"({"logins": [
    {"name": "work", "base_url": "https://work.example/api", "token": "work-secret", "default": true},
    {"name": "blank", "base_url": "https://blank.example", "token": "   "}]})");
  // Surrounding blanks and newlines imitate raw command output; the report is expected to hold
  // both values trimmed.
  origin_ = "  git@example.com:acme/tools.git \n";
  branch_ = " main\n";
  struct Case {
    std::string name;
    Args args;
    const char* envToken;
    std::string auth, repo;
  };
  const std::vector<Case> cases = {
      {"DefaultLogin", {}, nullptr,
       R"({"authenticated":true,"login":"work","base_url":"https://work.example/api","token_source":"config"})",
       R"({"resolved":true,"owner":"acme","name":"web","full_name":"acme/web"})"},
      {"EnvTokenAndBaseURLFlag", {"--base-url", " https://x.example/v1// "}, " env-secret ",
       R"({"authenticated":true,"login":"work","base_url":"https://x.example/v1","token_source":"env"})",
       R"({"resolved":true,"owner":"acme","name":"web","full_name":"acme/web"})"},
      {"BlankStoredToken", {"--login", " blank "}, "  ",
       R"({"authenticated":false,"login":"blank","base_url":"https://blank.example","token_source":"none"})",
       R"({"resolved":true,"owner":"acme","name":"web","full_name":"acme/web"})"},
      {"UnknownLoginKeptAsGiven", {"-l", "nosuch"}, nullptr,
       R"({"authenticated":false,"login":"nosuch","base_url":"https://api.tarnhold.com","token_source":"none"})",
       R"({"resolved":true,"owner":"acme","name":"web","full_name":"acme/web"})"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so its scope ends with each case. The expected token_source
    // depends on this variable, and a value left over from another case would change it.
    testsupport::EnvGuard token("TARNHOLD_TOKEN");
    if (c.envToken) ::setenv("TARNHOLD_TOKEN", c.envToken, 1);
    // The explicit acme/web differs from the origin's acme/tools, so the expected "repo" can only
    // come from -R, while "git" still reports the origin.
    Args args = {"meta", "context", "--json-compact", "-R", "acme/web"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(run(args), "") << c.name;
    // The ordered variant keeps the keys as printed, so comparing the dumps below also checks the
    // order of the fields.
    auto doc = nlohmann::ordered_json::parse(out_.str());
    EXPECT_EQ(doc["auth"].dump(), c.auth) << c.name;
    EXPECT_EQ(doc["repo"].dump(), c.repo) << c.name;
    EXPECT_EQ(doc["git"].dump(), R"({"remote_origin":"git@example.com:acme/tools.git","branch":"main"})") << c.name;
    // The stored work token and the environment token both contain this word, so one search covers
    // either leaking.
    EXPECT_THAT(out_.str(), Not(HasSubstr("secret"))) << c.name;
    // Without --verify neither outcome key may be present, not even as null.
    EXPECT_FALSE(doc.contains("verified") || doc.contains("verify_error")) << c.name;
  }
}

TEST_F(MetaTest, ContextFailsOnlyOnTheConfiguration) {
  // An unreadable configuration is the one failure here that ends the command, and it must leave
  // standard output empty.
  writeConfig("{not json");
  EXPECT_THAT(run({"meta", "context"}), ::testing::StartsWith("parse config: "));
  EXPECT_EQ(out_.str(), "");
  // A bad repository value is reported inside the payload.
  writeConfig("");
  ASSERT_EQ(run({"meta", "context", "-R", "a/b/c"}), "");
  EXPECT_EQ(nlohmann::json::parse(out_.str())["repo"]["error"], "repository must be in owner/repo form");
}

TEST_F(MetaTest, VerifyMakesOneReadOnlyRequestAndReportsItsOutcomeInside) {
  int status = 200;
  testsupport::FakeService api;
  // The hook captures status by reference, so assigning 401 later changes the answers without
  // installing a new hook.
  api.hook([&](const testsupport::Seen&) -> std::optional<testsupport::Answer> {
    if (status == 200) return testsupport::Answer{200, R"({"id":42,"login":"octo","name":"Octo"})"};
    return testsupport::Answer{status, R"({"message":"Bad credentials"})", {{"X-Request-ID", "req-9"}}};
  });
  const std::string base = api.server().baseURL();
  writeConfig(R"({"logins": [{"name": "work", "base_url": ")" + base + R"(", "token": "tok"}]})");

  // A key that is absent reads as null in jq, so the pair shows that just one outcome is present.
  // The service also sends a name, but only id and login are reported.
  ASSERT_EQ(run({"meta", "context", "--verify", "-o", "json-compact", "--jq", "[.verified, .verify_error]"}), "");
  EXPECT_EQ(out_.str(), R"([{"id":42,"login":"octo"},null])" "\n");
  auto seen = api.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/user");
  EXPECT_EQ(seen[0].authorization, "Bearer tok");

  // Forgetting the first run's request makes the count below cover the second run alone.
  api.forgetRequests();
  status = 401;
  // A rejected token still lets the command succeed. The failure is described inside verify_error,
  // with the request id taken from the answer's X-Request-ID header.
  ASSERT_EQ(run({"meta", "context", "--verify", "--json-compact", "--jq", "[.verified, .verify_error]"}), "");
  EXPECT_EQ(out_.str(), R"([null,{"error":"Bad credentials","kind":"api","request_id":"req-9","status":401}])" "\n");
  EXPECT_EQ(api.requests().size(), 1u);

  // No token: the builder's error, and nothing sent.
  api.forgetRequests();
  // The login keeps the fake service's address, so the empty request list shows that the missing
  // token stopped the call, not an unreachable host.
  writeConfig(R"({"logins": [{"name": "work", "base_url": ")" + base + R"("}]})");
  ASSERT_EQ(run({"meta", "context", "--verify", "--json-compact", "--jq", ".verify_error"}), "");
  EXPECT_EQ(out_.str(), R"({"error":"missing Tarnhold token","kind":"auth"})" "\n");
  EXPECT_TRUE(api.requests().empty());
}

}  // namespace
}  // namespace tarn::commands::meta
