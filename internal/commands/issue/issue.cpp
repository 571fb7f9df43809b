/*
 * Builds the `issue` command group and carries out listing, viewing, creating, closing and
 * reopening issues. Command() registers a table of listings and makers, and a subcommand is built
 * when the group asks for it. The run functions check their flags, resolve the repository, call
 * the service through a client and hand the answer to a shared renderer; TRY passes the first
 * error up. Creating and state changes branch off to a dry-run preview before a client exists.
 * They can send several requests, so a failure after the first change is reported together with
 * what was already done.
 */
#include "internal/commands/issue/issue.hpp"

#include <fmt/format.h>

#include <string_view>

#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/commands/issue/bulk.hpp"
#include "internal/commands/issue/shared.hpp"
#include "internal/flags/flags.hpp"
#include "internal/output/output.hpp"
#include "platform/text/text.hpp"

namespace tarn::commands::issue {

namespace cli = platform::cli;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

// What close and reopen print under a JSON format; keys in sorted order.
struct stateChange {
  bool Changed = false;
  // Stays unset when the issue already had the wanted state, which differs from false: the state
  // changed and no comment was given. It is also the one field not marked Written::Always.
  std::optional<bool> CommentAdded;
  int64_t Number = 0;
  std::string State;
};

// The unnamed pointer is there to select the overload by type; its value is not used.
constexpr auto jsonFields(const stateChange*) {
  using namespace platform::json;
  return fields("stateChange", field("changed", &stateChange::Changed, Written::Always),
                field("comment_added", &stateChange::CommentAdded),
                field("number", &stateChange::Number, Written::Always),
                field("state", &stateChange::State, Written::Always));
}

// The second step of the create preview: the number is only known after the first.
struct subIssuePlaceholder {
  // A string stands where the real request has a number, so a preview can't be mistaken for a link
  // to an existing issue.
  std::string SubIssueNumber = "<created issue number>";
};

constexpr auto jsonFields(const subIssuePlaceholder*) {
  using namespace platform::json;
  return fields("subIssuePlaceholder",
                field("sub_issue_number", &subIssuePlaceholder::SubIssueNumber, Written::Always));
}

// Lists issues page by page, with the same filters for each page.
Result<> runList(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  const std::string direction = cmd.String("direction");
  // An empty direction is accepted and passed on as it is. A wrong value such as "up" is refused
  // here, before the repository and client are resolved.
  if (!direction.empty() && direction != "asc" && direction != "desc") {
    return fail(fmt::format("invalid --direction value {}; expected asc or desc", platform::text::quote(direction)));
  }
  auto target = TRY(repoAndSDK(cmd));
  // RenderFetchedList drives the paging through this function. It captures the command, target and
  // direction by reference, so it must not be kept after runList returns.
  auto fetch = [&](tarnhold::ListOptions paging, const auto& keep) -> Result<common::Page<tarnhold::Issue>> {
    // The options are built anew on each call; the page and page size come from the caller, and
    // the remaining values from the flags.
    tarnhold::ListIssuesOptions opts;
    opts.Page = paging.Page;
    opts.PerPage = paging.PerPage;
    opts.State = cmd.String("state");
    opts.Query = cmd.String("query");
    opts.Labels = cmd.String("labels");
    opts.Milestones = cmd.String("milestones");
    opts.CreatedBy = cmd.String("created-by");
    opts.AssignedBy = cmd.String("assigned-by");
    opts.MentionedBy = cmd.String("mentioned-by");
    opts.Type = cmd.String("type");
    opts.Sort = cmd.String("sort");
    opts.Since = cmd.String("since");
    opts.Before = cmd.String("before");
    opts.Direction = direction;
    auto reply = TRY(tarnhold::ListIssues(target.Client, target.Repo.Owner, target.Repo.Name, &opts, keep));
    return common::Page<tarnhold::Issue>{std::move(reply.Value), std::move(reply.Response)};
  };
  return common::RenderFetchedList(cmd, fetch, issueHeader(), issueRow);
}

Result<> runView(cli::Command& cmd) {
  auto target = TRY(repoSDKAndNumber(cmd, 1));
  auto reply = TRY(tarnhold::GetIssue(target.Client, target.Repo.Owner, target.Repo.Name, target.Number));
  // The renderer gets both the table rows and the issue itself, so an output format isn't limited
  // to the table's columns.
  return common::RenderList(cmd, issueRows(reply.Value), reply.Value);
}

// The parent comes back as an ordinary issue, so it is printed just as runView prints one.
Result<> runParent(cli::Command& cmd) {
  auto target = TRY(repoSDKAndNumber(cmd, 1));
  auto reply = TRY(tarnhold::GetIssueParent(target.Client, target.Repo.Owner, target.Repo.Name, target.Number));
  return common::RenderList(cmd, issueRows(reply.Value), reply.Value);
}

Result<> runSubIssues(cli::Command& cmd) {
  auto target = TRY(repoSDKAndNumber(cmd, 1));
  auto reply = TRY(tarnhold::ListIssueSubIssues(target.Client, target.Repo.Owner, target.Repo.Name, target.Number));
  // No paging options are sent, so what is printed is the content of this one answer.
  return common::RenderList(cmd, issueRows(reply.Value), common::itemsOf(reply.Value));
}

// Creates an issue and, with --parent, links it in a second request. All flag checks stand before
// the first request, because a bad value found later would leave an issue behind.
Result<> runCreate(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  const std::string title = cmd.String("title");
  // Trimming serves this test alone. A title of blanks is refused, while " Fix " passes and is
  // sent with its blanks.
  if (platform::text::trimSpace(title).empty()) return fail("--title is required");
  auto repo = TRY(flags::ResolveRepo(cmd)).Repo;

  tarnhold::CreateIssueOption opt;
  opt.Title = title;
  opt.Body = cmd.String("body");
  // The option is assigned only if names are left, so an absent flag leaves it at its default
  // instead of setting an empty list. Labels work the same way.
  if (auto assignees = uniqueStrings(cmd.StringList("assignee")); !assignees.empty()) opt.Assignees = assignees;
  if (auto labels = uniqueStrings(cmd.StringList("label")); !labels.empty()) opt.Labels = labels;
  opt.DueDate = cmd.String("due-date");
  opt.Type = cmd.String("type");
  opt.ProjectID = optionalIssueID(cmd, "project-id");
  opt.ProjectStatusID = optionalIssueID(cmd, "project-status-id");

  // IsSet tells a missing flag from `--parent 0`, which is refused. Past the check below, a given
  // parent is at least 1, so the later tests for parent > 0 hold for it.
  const bool parentGiven = cmd.IsSet("parent");
  const int64_t parent = cmd.Int64("parent");
  if (parentGiven && parent < 1) return fail("--parent must be a positive issue number");

  if (common::DryRun(cmd)) {
    // The body comes from the same option object that the real request sends, so a new field set
    // above shows up in the preview too.
    auto body = TRY(common::dryRunBody(opt));
    common::DryRunPreview preview{.DryRun = true,
                                  .Command = "issue create",
                                  .Method = "POST",
                                  .Path = issueCollectionPath(repo),
                                  .Body = body,
                                  .Repo = common::DryRunRepoFromRef(repo)};
    std::vector<common::DryRunStep> steps = {{.Order = 1, .Method = "POST", .Path = preview.Path, .Body = body}};
    // With `--parent 12` the second step posts to the sub_issues path of issue 12, the parent, and
    // waits for step 1 to supply the new issue's number.
    if (parent > 0) {
      steps.push_back({.Order = 2,
                       .Method = "POST",
                       .Path = issueItemPath(repo, parent) + "/sub_issues",
                       .Body = TRY(common::dryRunBody(subIssuePlaceholder{})),
                       .RequiresResponseFromStep = 1});
    }
    preview.Steps = std::move(steps);
    return common::RenderDryRun(cmd, std::move(preview));
  }

  // The client is made after the preview branch, so neither a flag error nor a dry run needs one.
  auto client = TRY(common::SDK(cmd));
  auto created = TRY(tarnhold::CreateIssue(client, repo.Owner, repo.Name, opt));
  if (parent > 0) {
    const int64_t number = created.Value.Number;
    // The link can't be made without a number. The issue has been created by now, so the message
    // says so; a plain failure would invite a second, duplicate create.
    if (number <= 0) {
      return fail(fmt::format("issue created, but response has no issue number required to link parent #{}", parent));
    }
    tarnhold::CreateIssueSubIssueOption link{.SubIssueNumber = number};
    // Set explicitly: linking from create doesn't ask to replace a parent.
    link.ReplaceParent = false;
    if (auto linked = tarnhold::CreateIssueSubIssue(client, repo.Owner, repo.Name, parent, link); !linked) {
      // The issue exists now: the report keeps saying so, also for the service's errors.
      return fail(output::partialSuccess(
          fmt::format("issue #{} created, but linking to parent #{} failed", number, parent), std::move(linked).error()));
    }
  }
  // This prints the answer to the create request, received before the link was made, so it doesn't
  // reflect the link.
  return common::RenderList(cmd, issueRows(created.Value), created.Value);
}

// Shared by close and reopen: reads the issue, changes its state if it differs from the target,
// then adds the optional comment. commandText is used in the preview alone.
Result<> runStateChange(cli::Command& cmd, const std::string& target, const std::string& commandText) {
  auto ref = TRY(issueRefAndNumber(cmd));
  const std::string path = issueItemPath(ref.Repo, ref.Number);
  const std::string comment = cmd.String("comment");

  tarnhold::UpdateIssueOption update;
  // State is the only field set, so the update asks for no other change.
  update.State = target;
  if (common::DryRun(cmd)) {
    auto body = TRY(common::dryRunBody(update));
    common::DryRunPreview preview{.DryRun = true,
                                  .Command = commandText,
                                  .Method = "PATCH",
                                  .Path = path,
                                  .Body = body,
                                  .Repo = common::DryRunRepoFromRef(ref.Repo)};
    // The preview can't know the current state, so it lists the PATCH in any case; a real run
    // stops after the GET when the state already matches.
    std::vector<common::DryRunStep> steps = {
        {.Order = 1, .Method = "GET", .Path = path},
        {.Order = 2, .Method = "PATCH", .Path = path, .Body = body, .RequiresResponseFromStep = 1}};
    // `issue close 5 -c done` previews three steps, GET, PATCH and POST. The comment depends on
    // step 2 because it is sent after the state has changed.
    if (!comment.empty()) {
      steps.push_back({.Order = 3,
                       .Method = "POST",
                       .Path = path + "/comments",
                       .Body = TRY(common::dryRunBody(tarnhold::CreateIssueCommentOption{.Body = comment})),
                       .RequiresResponseFromStep = 2});
    }
    preview.Steps = std::move(steps);
    return common::RenderDryRun(cmd, std::move(preview));
  }

  auto client = TRY(common::SDK(cmd));
  auto current = TRY(tarnhold::GetIssue(client, ref.Repo.Owner, ref.Repo.Name, ref.Number));
  // An issue already in the target state is a success, not an error. The return comes before both
  // writes, so a given comment is not posted either.
  if (current.Value.State == target) {
    return common::Success(cmd, fmt::format("Issue #{} is already {}", ref.Number, target),
                           stateChange{.Changed = false, .Number = ref.Number, .State = target});
  }
  TRY(tarnhold::UpdateIssue(client, ref.Repo.Owner, ref.Repo.Name, ref.Number, update));
  // The state change is not undone if the comment fails. The error names the state that was
  // reached along with the service's own error, so a user can add just the comment.
  if (!comment.empty()) {
    auto commented = tarnhold::CreateIssueComment(client, ref.Repo.Owner, ref.Repo.Name, ref.Number,
                                                  tarnhold::CreateIssueCommentOption{.Body = comment});
    if (!commented) {
      return fail(output::partialSuccess(fmt::format("issue state changed to {}, but adding comment failed", target),
                                         std::move(commented).error()));
    }
  }
  return common::Success(
      cmd, fmt::format("Issue #{} changed to {}", ref.Number, target),
      stateChange{.Changed = true, .CommentAdded = !comment.empty(), .Number = ref.Number, .State = target});
}

// The two strings differ: name is the command word and target the state to send, as in "close" and
// "closed".
std::unique_ptr<cli::Command> issueStateCommand(const std::string& name, const std::string& target) {
  return NewCommand({.argsUsage = "<number>",
                     .flags = {cli::stringFlag("comment", "add a state-change comment", {"c"}), flags::DryRun()},
                     .action = [name, target](cli::Command& cmd) {
                       return runStateChange(cmd, target, "issue " + name);
                     }});
}

std::vector<cli::Flag> issueListFlags() {
  std::vector<cli::Flag> list = flags::PaginationFlags();
  std::vector<cli::Flag> filters = issueFilterFlags("issues");
  // The extra two are sort and direction, added below; runList checks the direction's value
  // itself.
  list.reserve(list.size() + filters.size() + 2);
  for (auto& f : filters) list.push_back(std::move(f));
  list.push_back(cli::stringFlag("sort", ""));
  list.push_back(cli::stringFlag("direction", ""));
  return list;
}

// The title is not marked as required here. runCreate enforces it, which also catches a title made
// of blanks.
std::unique_ptr<cli::Command> issueCreateCommand() {
  return NewCommand(
      {.metadata = common::Examples(
           R"(tarn issue create -R owner/repo --title "Login fails on Safari" --body "Steps to reproduce: ...")",
           R"(tarn issue create -R owner/repo --title "Update docs" --assignee alice --assignee bob --label docs)"),
       .flags = {cli::stringFlag("title", "issue title", {"t"}), cli::stringFlag("body", "issue body", {"b"}),
                 cli::stringListFlag("assignee", "assign a user by login; repeat for multiple users", {"a"}),
                 cli::stringListFlag("label", "add a label by name; repeat for multiple labels", {"l"}),
                 cli::stringFlag("due-date", "issue due date"), cli::stringFlag("type", "Tarnhold issue type"),
                 cli::int64Flag("project-id", "project ID"),
                 cli::int64Flag("project-status-id", "project status ID"),
                 cli::int64Flag("parent", "parent issue number"), flags::DryRun()},
       .action = runCreate});
}

}  // namespace

// The caller chooses the default type, so a command that shares these filters can start from
// another kind; the list command passes "issues".
std::vector<cli::Flag> issueFilterFlags(const std::string& typeDefault) {
  std::vector<cli::Flag> list = flags::FilterFlags();
  // Eight are added below: the five names in the loop, then type, since and before.
  list.reserve(list.size() + 8);
  // These names must match the strings runList reads with cmd.String, since nothing ties the two
  // together at compile time.
  for (const char* name : {"labels", "milestones", "created-by", "assigned-by", "mentioned-by"}) {
    list.push_back(cli::stringFlag(name, ""));
  }
  list.push_back(withDefault(cli::stringFlag("type", "filter by type (issues, pulls, or issues+pulls)"), typeDefault));
  list.push_back(cli::stringFlag("since", ""));
  list.push_back(cli::stringFlag("before", ""));
  return list;
}

namespace {

// What the group's help lists of each command, and how to make it; the made command gets
// the listing's name, aliases and usage. A run makes only the commands it reaches: `issue
// list --help` pays for list, not for the forty-odd commands below issue.
struct Row {
  cli::Listing listing;
  // A plain function pointer, so a lambda in the table must capture nothing; this also lets the
  // table be constexpr. Makers that take arguments, such as attachmentsCommand, are wrapped for
  // that reason.
  std::unique_ptr<cli::Command> (*make)();
};

constexpr std::string_view createAliases[] = {"new"};

// For close and reopen the word passed to issueStateCommand has to equal the listing's name,
// because the preview's command text is built from it. A new subcommand needs just a row here.
constexpr Row rows[] = {
    {{.name = "list", .usage = "List issues"},
     [] { return NewCommand({.flags = issueListFlags(), .action = runList}); }},
    {{.name = "view", .usage = "View issue"}, [] { return NewCommand({.argsUsage = "<number>", .action = runView}); }},
    {{.name = "create", .aliases = createAliases, .usage = "Create an issue"}, issueCreateCommand},
    {{.name = "edit", .usage = "Edit an issue"}, issueEditCommand},
    {{.name = "close", .usage = "Close issue"}, [] { return issueStateCommand("close", "closed"); }},
    {{.name = "reopen", .usage = "Reopen issue"}, [] { return issueStateCommand("reopen", "open"); }},
    {{.name = "parent", .usage = "View the parent issue"},
     [] { return NewCommand({.argsUsage = "<number>", .action = runParent}); }},
    {{.name = "sub-issues", .usage = "List sub-issues"},
     [] { return NewCommand({.argsUsage = "<number>", .action = runSubIssues}); }},
    {{.name = "react", .usage = "React directly to an issue"}, reactCommand},
    {{.name = "comments", .usage = "Work with issue comments"}, commentsCommand},
    {{.name = "attachments", .usage = "Work with issue attachments (issues only, not pull requests)"},
     [] { return attachmentsCommand(false); }},
    {{.name = "development", .usage = "Work with issue branch and PR links (issues only)"}, developmentCommand},
    {{.name = "bulk", .usage = "Work with multiple issues in one request"}, bulkCommand},
    {{.name = "reactions", .usage = "Work with issue comment reactions"}, reactionsCommand},
    {{.name = "labels", .usage = "List issue labels"}, labelsCommand},
    {{.name = "timeline", .usage = "List issue timeline"}, timelineCommand},
};

}  // namespace

std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {.description = "List, create, inspect, edit, close, and reopen issues, and manage issue "
                                          "comments, reactions, labels, and timelines."});
  // The group gets the listings at once and calls back with a row's index when it needs that
  // command. The table has static storage, so the callback needs no capture and stays valid after
  // this function returns.
  group->commands.addListed(std::span(rows), [](size_t i) { return rows[i].make(); });
  return group;
}

}  // namespace tarn::commands::issue
