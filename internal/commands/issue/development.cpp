// The branches and pull requests linked to an issue: view, link and unlink. The service may
// apply part of a change; then what was applied is printed and the run still fails, so that
// scripts see a nonzero exit status.
#include <set>
#include <utility>

#include <fmt/format.h>

#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/issue/shared.hpp"
#include "internal/flags/flags.hpp"
#include "platform/text/text.hpp"

namespace tarn::commands::issue {

namespace cli = platform::cli;
namespace text = platform::text;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

struct linkValue {
  std::string Owner;
  std::string Repo;
  std::string After;  // the text after the first ":"
};

// owner/repo:rest, with exactly two non-blank pieces before the first ":" and a non-blank rest.
Result<linkValue> splitLinkValue(std::string_view value, std::string_view flag) {
  // The flag name doubles as the placeholder after the colon, so a bad pull value reads "--pull
  // requires owner/repo:pull".
  const auto bad = [&] { return fail(fmt::format("--{} requires owner/repo:{}", flag, flag)); };
  // Splitting at the first colon lets a branch name contain more of them: "o/r:x:y" gives "x:y".
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) return bad();
  const std::string after(value.substr(colon + 1));
  // Trimming serves the blank test alone. The returned pieces keep their spaces, so " o/r:main"
  // has the owner " o".
  if (text::trimSpace(after).empty()) return bad();
  const auto pieces = text::split(value.substr(0, colon), "/");
  if (pieces.size() != 2 || text::trimSpace(pieces[0]).empty() || text::trimSpace(pieces[1]).empty()) return bad();
  return linkValue{pieces[0], pieces[1], after};
}

}  // namespace

// Turns the repeated flag values into one request body, keeping their order and dropping repeats.
// All branches are parsed before the first pull, so with errors in both the branch error is
// reported.
Result<tarnhold::IssueDevelopmentOption> developmentOptions(const std::vector<std::string>& branches,
                                                            const std::vector<std::string>& pulls) {
  tarnhold::IssueDevelopmentOption opt;
  std::set<std::string> seenBranches;
  for (const auto& value : branches) {
    auto link = TRY(splitLinkValue(value, "branch"));
    // Repeats are found on the raw text, which makes "o/r:main" and " o/r:main" two different
    // branches.
    if (!seenBranches.insert(value).second) continue;
    // The list is created with its first entry, so an unused flag leaves it unset rather than
    // empty; the final check depends on that.
    if (!opt.Branches) opt.Branches.emplace();
    opt.Branches->push_back(tarnhold::IssueDevelopmentBranch{std::move(link.Owner), std::move(link.Repo), std::move(link.After)});
  }
  std::set<std::pair<std::string, int64_t>> seenPulls;
  for (const auto& value : pulls) {
    auto link = TRY(splitLinkValue(value, "pull"));
    const auto number = text::parseInt64(link.After);
    if (!number || *number < 1) return fail("--pull requires a positive pull request number");
    // Pulls are compared by parsed number, so "o/r:7", "o/r:07" and "o/r:+7" count as one. The key
    // must be built before Owner and Repo are moved from below.
    if (!seenPulls.insert({link.Owner + "/" + link.Repo, *number}).second) continue;
    if (!opt.Pulls) opt.Pulls.emplace();
    opt.Pulls->push_back(tarnhold::IssueDevelopmentPull{std::move(link.Owner), std::move(link.Repo), *number});
  }
  if (!opt.Branches && !opt.Pulls) return fail("at least one --branch or --pull is required");
  return opt;
}

// An item may fail without any detail, hence the fixed text for null. Trimming removes the stray
// space when either the code or the message is empty.
std::string developmentErrorText(const platform::json::Box<tarnhold::DevelopmentError>& error) {
  if (!error) return "unspecified error";
  return text::trimSpace(error->Code + " " + error->Message);
}

namespace {

// One action serves all three subcommands and tells them apart by the command name. Whatever is
// neither "view" nor "link" is handled as an unlink, so a new subcommand needs its own branch in
// each choice below.
Result<> runDevelopment(cli::Command& cmd) {
  auto ref = TRY(issueRefAndNumber(cmd));
  const std::string& action = cmd.name;
  tarnhold::IssueDevelopmentOption opt;
  // The view command has no --branch or --pull, and developmentOptions would reject the empty
  // lists.
  if (action != "view") opt = TRY(developmentOptions(cmd.StringList("branch"), cmd.StringList("pull")));
  const std::string method = action == "view" ? "GET" : action == "link" ? "POST" : "DELETE";

  // The preview returns before the client is built, so it needs no token, yet its values have
  // already been validated.
  if (action != "view" && common::DryRun(cmd)) {
    return common::RenderDryRun(cmd, {.DryRun = true,
                                      .Command = "issue development " + action,
                                      .Method = method,
                                      .Path = issueItemPath(ref.Repo, ref.Number) + "/development",
                                      .Body = TRY(common::dryRunBody(opt)),
                                      .Repo = common::DryRunRepoFromRef(ref.Repo)});
  }

  auto client = TRY(common::SDK(cmd));
  const auto& owner = ref.Repo.Owner;
  const auto& name = ref.Repo.Name;
  // A failed request returns from here, before anything is printed. Item errors arrive inside a
  // successful answer and are dealt with further down.
  tarnhold::IssueDevelopment answer =
      action == "view"   ? TRY(tarnhold::GetIssueDevelopment(client, owner, name, ref.Number)).Value
      : action == "link" ? TRY(tarnhold::LinkIssueDevelopment(client, owner, name, ref.Number, opt)).Value
                         : TRY(tarnhold::UnlinkIssueDevelopment(client, owner, name, ref.Number, opt)).Value;

  common::Rows rows = {{"TYPE", "RESOURCE", "DETAIL"}};
  for (const auto& branch : platform::json::present(answer.Branches)) {
    rows.push_back({"branch", branch.Repository ? branch.Repository->FullName : "", branch.Name});
  }
  for (const auto& pull : platform::json::present(answer.Pulls)) {
    rows.push_back({"pull", pull.HTMLURL, std::to_string(pull.Number)});
  }
  // Each item error is kept twice: as a table row, and as text for the final message, which is
  // also there when the output is JSON.
  std::vector<std::string> itemErrors;
  auto errorRow = [&](std::string resource, std::string detail) {
    // Has to run before the next line, which moves both strings away.
    itemErrors.push_back(resource + " " + detail);
    rows.push_back({"error", std::move(resource), std::move(detail)});
  };
  if (answer.Errors) {
    for (const auto& e : platform::json::present(answer.Errors->Branches)) {
      errorRow(e.OwnerName + "/" + e.RepoName + ":" + e.Name, developmentErrorText(e.Error));
    }
    for (const auto& e : platform::json::present(answer.Errors->Pulls)) {
      errorRow(e.OwnerName + "/" + e.RepoName + ":" + std::to_string(e.Number), developmentErrorText(e.Error));
    }
  }
  // Rendering comes before the failure below, so the applied part is shown even though the run
  // exits nonzero.
  TRY(common::RenderList(cmd, rows, answer));
  if (!itemErrors.empty()) {
    return fail(fmt::format("development operation returned {} item errors (applied results are shown): {}",
                            itemErrors.size(), text::join(itemErrors, "; ")));
  }
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> developmentCommand() {
  auto group = NewCommand({.description = "Only accessible linked repositories are returned. Mutations may "
                                          "partially succeed; item errors return a nonzero exit status."});
  // The names double as the action values that runDevelopment compares, and as the usage text:
  // "view" becomes "View issue development links".
  for (const std::string name : {"view", "link", "unlink"}) {
    std::vector<cli::Flag> list;
    if (name != "view") {
      list = {cli::stringListFlag("branch", "owner/repo:branch; repeat for multiple branches"),
              cli::stringListFlag("pull", "owner/repo:number; repeat for multiple pull requests"), flags::DryRun()};
    }
    // List splitting is off because a branch name may contain a comma: "o/r:a,b" must stay one
    // value.
    group->add(NewCommand({.name = name,
                           .usage = text::toUpper(name.substr(0, 1)) + name.substr(1) + " issue development links",
                           .argsUsage = "<number>",
                           .noListSplitting = true,
                           .flags = std::move(list),
                           .action = runDevelopment}));
  }
  return group;
}

}  // namespace tarn::commands::issue
