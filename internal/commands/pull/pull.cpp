/*
 * Builds the pull request command group and carries out its actions. An action on one pull request
 * gets repository, client and number from repoSDKAndNumber, makes its service call and hands the
 * result to a renderer in common; list and create take no number and resolve what they need
 * themselves. A failed step inside TRY ends the action at once, so the order of the TRY lines
 * decides which error the user sees. Results are passed on twice, as table cells and as the record
 * or payload that JSON output is written from.
 */
#include "internal/commands/pull/pull.hpp"

#include <utility>
#include <vector>

#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/commands/pull/checkout.hpp"
#include "internal/commands/pull/diff.hpp"
#include "internal/commands/pull/reviews.hpp"
#include "internal/flags/flags.hpp"
#include "platform/json/record.hpp"
#include "platform/text/text.hpp"

namespace tarn::commands::pull {

namespace cli = platform::cli;
using common::NewCommand;
using common::repoAndSDK;
using platform::fail;
using platform::Result;

// Resolves repository and client before it parses the argument, so a missing token is reported
// even when the number is bad as well. The number is the first positional argument; further
// arguments are not looked at here.
Result<repoClientAndNumber> repoSDKAndNumber(const cli::Command& command) {
  auto rc = TRY(repoAndSDK(command));
  int64_t number = TRY(common::positiveArg(command, 0, "pull request number"));
  return repoClientAndNumber{std::move(rc.Repo), std::move(rc.Client), number};
}

// With owner acme, name tools and number 7 this gives "/repos/acme/tools/pulls/7".
std::string pullItemPath(const flags::RepoRef& repo, int64_t number) {
  return "/repos/" + repo.Owner + "/" + repo.Name + "/pulls/" + std::to_string(number);
}

namespace {

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The order of the names must match the cells in pullRow.
const std::vector<std::string>& pullHeader() {
  static const std::vector<std::string> header{"NUMBER", "STATE", "TITLE", "AUTHOR"};
  return header;
}

// Cells follow the order of pullHeader. A pull request may come without a user, and the check then
// gives an empty AUTHOR cell instead of reading through an absent value.
std::vector<std::string> pullRow(const tarnhold::PullRequest& p) {
  return {std::to_string(p.Number), p.State, p.Title, p.User ? p.User->Login : ""};
}

}  // namespace

common::Rows pullRows(const platform::json::List<tarnhold::PullRequest>& pulls) {
  return common::rowsOf(pullHeader(), pulls, pullRow);
}

// A single pull request gets the same columns as the list, so view, create and edit print a table
// of one row.
common::Rows pullRows(const tarnhold::PullRequest& pull) { return {pullHeader(), pullRow(pull)}; }

namespace {

struct mergedPayload {
  bool Merged = false;
};

// Written::Always keeps the key when the value is false, so an unmerged pull request still prints
// {"merged":false}. The pointer parameter is unnamed because its type alone picks the overload.
constexpr auto jsonFields(const mergedPayload*) {
  using namespace platform::json;
  return fields("mergedPayload", field("merged", &mergedPayload::Merged, Written::Always));
}

struct numberPayload {
  int64_t Number = 0;
};

constexpr auto jsonFields(const numberPayload*) {
  using namespace platform::json;
  return fields("numberPayload", field("number", &numberPayload::Number, Written::Always));
}

// Positional arguments are refused before the repository is resolved, so "pr list closed"
// complains about the argument even where no repository can be found.
Result<> runList(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto [repo, client] = TRY(repoAndSDK(cmd));
  const std::string state = cmd.String("state");
  // RenderFetchedList gets this callable and supplies the page and page size; the callable adds
  // the state filter and passes keep through to the service call. The explicit return type fixes
  // the page's record type.
  auto fetch = [&](tarnhold::ListOptions o, const auto& keep) -> Result<common::Page<tarnhold::PullRequest>> {
    tarnhold::ListPullRequestsOptions opts;
    opts.Page = o.Page;
    opts.PerPage = o.PerPage;
    // The text goes on unchecked and unchanged. With the flag's default, the empty string, the
    // query carries no state parameter.
    opts.State = state;
    return common::pageOf(tarnhold::ListPullRequests(client, repo.Owner, repo.Name, &opts, keep));
  };
  return common::RenderFetchedList(cmd, fetch, pullHeader(), pullRow);
}

Result<> runView(cli::Command& cmd) {
  auto [repo, client, number] = TRY(repoSDKAndNumber(cmd));
  auto pull = TRY(tarnhold::GetPullRequest(client, repo.Owner, repo.Name, number)).Value;
  return common::RenderList(cmd, pullRows(pull), pull);
}

// The checks run from cheap to costly: stray arguments, repository, required flags, preview, and
// the client last. Only the repository is resolved at first, because repoAndSDK would demand a
// client and with it a token.
Result<> runCreate(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto repo = TRY(flags::ResolveRepo(cmd)).Repo;
  tarnhold::CreatePullRequestOption opt;
  opt.Title = cmd.String("title");
  opt.Head = cmd.String("head");
  opt.Base = cmd.String("base");
  opt.Body = cmd.String("body");
  // Blanks count as given: the service judges them.
  if (opt.Title.empty() || opt.Head.empty() || opt.Base.empty()) {
    return fail("--title, --head, and --base are required");
  }
  // The preview body is made from the same opt that the real call sends, so the two stay in step
  // when a field is added. Returning here means that no client is built and nothing is sent.
  if (common::DryRun(cmd)) {
    return common::RenderDryRun(cmd, {.DryRun = true,
                                      .Command = "pr create",
                                      .Method = "POST",
                                      .Path = "/repos/" + repo.Owner + "/" + repo.Name + "/pulls",
                                      .Body = TRY(common::dryRunBody(opt)),
                                      .Repo = common::DryRunRepoFromRef(repo)});
  }
  auto client = TRY(common::SDK(cmd));
  auto created = TRY(tarnhold::CreatePullRequest(client, repo.Owner, repo.Name, opt)).Value;
  return common::RenderList(cmd, pullRows(created), created);
}

// Fields whose flag was not given keep their initial state and are left out of the request. With
// no flags at all the call is still made, with the body {}.
Result<> runUpdate(cli::Command& cmd) {
  auto [repo, client, number] = TRY(repoSDKAndNumber(cmd));
  tarnhold::UpdatePullRequestOption opt;
  // Only the flags given are sent, an empty text included.
  if (cmd.IsSet("title")) opt.Title = cmd.String("title");
  if (cmd.IsSet("body")) opt.Body = cmd.String("body");
  if (cmd.IsSet("base")) opt.Base = cmd.String("base");
  if (cmd.IsSet("state")) opt.State = cmd.String("state");
  auto updated = TRY(tarnhold::UpdatePullRequest(client, repo.Owner, repo.Name, number, opt)).Value;
  return common::RenderList(cmd, pullRows(updated), updated);
}

Result<> runCommits(cli::Command& cmd) {
  auto [repo, client, number] = TRY(repoSDKAndNumber(cmd));
  // The parameter o is the lambda's own copy of the options, so its address is good for the length
  // of the service call.
  auto fetch = [&](tarnhold::ListOptions o, const auto& keep) {
    return common::pageOf(tarnhold::ListPullRequestCommits(client, repo.Owner, repo.Name, number, &o, keep));
  };
  return common::RenderFetchedList(cmd, fetch, {"SHA", "MESSAGE"}, [](const tarnhold::Commit& c) {
    return std::vector<std::string>{c.SHA, c.Message};
  });
}

Result<> runFiles(cli::Command& cmd) {
  auto [repo, client, number] = TRY(repoSDKAndNumber(cmd));
  auto fetch = [&](tarnhold::ListOptions o, const auto& keep) {
    return common::pageOf(tarnhold::ListPullRequestFiles(client, repo.Owner, repo.Name, number, &o, keep));
  };
  // The change count becomes text for the table cell only; JSON output keeps it as a number.
  return common::RenderFetchedList(cmd, fetch, {"FILE", "STATUS", "CHANGES"}, [](const tarnhold::ChangedFile& f) {
    return std::vector<std::string>{f.Filename, f.Status, std::to_string(f.Changes)};
  });
}

// Not merged is an answer, not an error: a 404 from the service arrives here as false and the
// command still succeeds. Other failures, such as a 500, leave through TRY.
Result<> runMergedStatus(cli::Command& cmd) {
  auto [repo, client, number] = TRY(repoSDKAndNumber(cmd));
  bool merged = TRY(tarnhold::IsPullRequestMerged(client, repo.Owner, repo.Name, number)).Value;
  return common::Success(cmd, merged ? "true" : "false", mergedPayload{merged});
}

Result<> runUpdateBranch(cli::Command& cmd) {
  auto [repo, client, number] = TRY(repoSDKAndNumber(cmd));
  // Only success or failure matters here. The output is a fixed message, or the number the user
  // gave in the JSON payload.
  TRY(tarnhold::UpdatePullRequestBranch(client, repo.Owner, repo.Name, number));
  return common::Success(cmd, "Updated pull request branch", numberPayload{number});
}

}  // namespace

// Both lists are taken by value, so the elements of the second can be moved to the end of the
// first. The result holds the flags of first, then those of then, each in their old order.
std::vector<cli::Flag> joinFlags(std::vector<cli::Flag> first, std::vector<cli::Flag> then) {
  first.insert(first.end(), std::make_move_iterator(then.begin()), std::make_move_iterator(then.end()));
  return first;
}

// The order of the add calls is the order of the subcommands in the tree, which a test compares
// name by name.
std::unique_ptr<cli::Command> CommandWithFactory(std::shared_ptr<cmdutil::Factory> factory) {
  auto group = NewCommand(listing, {.description = "List, view, create, edit, and inspect pull requests."});
  group->add(NewCommand({.name = "list",
                         .usage = "List pull requests",
                         .flags = joinFlags(flags::PaginationFlags(), {cli::stringFlag("state", "")}),
                         .action = runList}));
  group->add(NewCommand({.name = "view", .usage = "View pull request", .argsUsage = "<number>", .action = runView}));
  group->add(NewCommand({.name = "create",
                         .usage = "Create pull request",
                         .flags = {cli::stringFlag("title", ""), cli::stringFlag("head", ""),
                                   cli::stringFlag("base", ""), cli::stringFlag("body", ""), flags::DryRun()},
                         .action = runCreate}));
  group->add(NewCommand({.name = "edit",
                         .usage = "Edit pull request",
                         .argsUsage = "<number>",
                         .flags = {cli::stringFlag("title", ""), cli::stringFlag("body", ""),
                                   cli::stringFlag("base", ""), cli::stringFlag("state", "")},
                         .action = runUpdate}));
  group->add(NewCommand({.name = "commits",
                         .usage = "List pull request commits",
                         .argsUsage = "<number>",
                         .flags = flags::PaginationFlags(),
                         .action = runCommits}));
  group->add(NewCommand({.name = "files",
                         .usage = "List pull request files",
                         .argsUsage = "<number>",
                         .flags = flags::PaginationFlags(),
                         .action = runFiles}));
  // The factory is needed again on the next line, so it is passed here without std::move.
  group->add(checkoutCommand(factory));
  group->add(diffCommand(factory));
  group->add(NewCommand({.name = "merged-status",
                         .usage = "Check whether pull request is merged",
                         .argsUsage = "<number>",
                         .action = runMergedStatus}));
  group->add(NewCommand({.name = "update-branch",
                         .usage = "Update pull request branch",
                         .argsUsage = "<number>",
                         .action = runUpdateBranch}));
  group->add(reviewCommand());
  group->add(reviewsCommand());
  group->add(pullCommentsCommand());
  return group;
}

}  // namespace tarn::commands::pull
