// What hangs off one issue: its comments, reactions to comments, a reaction to the issue
// itself, its labels and its timeline. All but react build the client first, so a missing
// token is reported before a bad id, a missing --body or a missing --yes.
#include <fmt/format.h>

#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/commands/issue/shared.hpp"
#include "internal/flags/flags.hpp"

namespace tarn::commands::issue {

namespace cli = platform::cli;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

// What a comment deletion prints as JSON. It is filled from the command's argument, because the
// reply to the deletion is not used.
struct deletedComment {
  int64_t CommentID = 0;
};

// The unnamed pointer parameter carries no data; its type alone selects this overload, so each
// printable record has its own jsonFields.
constexpr auto jsonFields(const deletedComment*) {
  using namespace platform::json;
  return fields("deletedComment", field("comment_id", &deletedComment::CommentID, Written::Always));
}

// Names just the reaction that was removed, not the comment it belonged to.
struct deletedReaction {
  int64_t ReactionID = 0;
};

constexpr auto jsonFields(const deletedReaction*) {
  using namespace platform::json;
  return fields("deletedReaction", field("reaction_id", &deletedReaction::ReactionID, Written::Always));
}

// Built on the first call and then shared by reference, so the list and the single-comment tables
// cannot drift apart in their columns.
const std::vector<std::string>& commentHeader() {
  static const std::vector<std::string> header{"ID", "AUTHOR", "BODY"};
  return header;
}

// The cells must stay in the order of commentHeader, since nothing else ties a value to its
// column.
std::vector<std::string> commentRow(const tarnhold::Comment& comment) {
  return {std::to_string(comment.ID), userLogin(comment.User), comment.Body};
}

// Used for a whole list; the header is included even when there are no comments.
common::Rows commentRows(const platform::json::List<tarnhold::Comment>& comments) {
  return common::rowsOf(commentHeader(), comments, commentRow);
}

// The overload for one comment gives a table of one row, so view, create and edit print in the
// same shape as list.
common::Rows commentRows(const tarnhold::Comment& comment) { return {commentHeader(), commentRow(comment)}; }

// The comment id follows the issue number.
Result<int64_t> commentIDArg(const cli::Command& cmd) { return positiveArg(cmd, 1, "comment id"); }

// Sends one request with the two time bounds as given and asks for no page; runTimeline is the
// paged counterpart.
Result<> runCommentsList(cli::Command& cmd) {
  auto target = TRY(repoSDKAndNumber(cmd, 1));
  tarnhold::ListIssueCommentsOptions opts{.Since = cmd.String("since"), .Before = cmd.String("before")};
  auto reply = TRY(tarnhold::ListIssueComments(target.Client, target.Repo.Owner, target.Repo.Name, target.Number, &opts));
  return common::RenderList(cmd, commentRows(reply.Value), common::itemsOf(reply.Value));
}

// Takes the comment id as its first argument, with no issue number before it, and so reads index 0
// where edit and delete use commentIDArg with index 1.
Result<> runCommentView(cli::Command& cmd) {
  auto target = TRY(repoAndSDK(cmd));
  const int64_t id = TRY(positiveArg(cmd, 0, "comment id"));
  auto reply = TRY(tarnhold::GetIssueComment(target.Client, target.Repo.Owner, target.Repo.Name, id));
  return common::RenderList(cmd, commentRows(reply.Value), reply.Value);
}

Result<> runCommentCreate(cli::Command& cmd) {
  auto target = TRY(repoSDKAndNumber(cmd, 1));
  // Checked before the request, so a missing body never reaches the service.
  const std::string body = TRY(common::requiredValue(cmd.String("body"), "--body"));
  auto reply = TRY(tarnhold::CreateIssueComment(target.Client, target.Repo.Owner, target.Repo.Name, target.Number,
                                                tarnhold::CreateIssueCommentOption{.Body = body}));
  return common::RenderList(cmd, commentRows(reply.Value), reply.Value);
}

// Both the issue number and the comment id go into the request. The id is checked before the body,
// so with both wrong the id is what gets reported.
Result<> runCommentUpdate(cli::Command& cmd) {
  auto target = TRY(repoSDKAndNumber(cmd, 1));
  const int64_t id = TRY(commentIDArg(cmd));
  const std::string body = TRY(common::requiredValue(cmd.String("body"), "--body"));
  auto reply = TRY(tarnhold::UpdateIssueComment(target.Client, target.Repo.Owner, target.Repo.Name, target.Number, id,
                                                tarnhold::UpdateIssueCommentOption{.Body = body}));
  return common::RenderList(cmd, commentRows(reply.Value), reply.Value);
}

// The id is parsed before the confirmation is checked: a malformed id is reported even without
// --yes, and neither case sends a request.
Result<> runCommentDelete(cli::Command& cmd) {
  auto target = TRY(repoSDKAndNumber(cmd, 1));
  const int64_t id = TRY(commentIDArg(cmd));
  if (!cmd.Bool("yes")) return fail("comment deletion requires --yes");
  TRY(tarnhold::DeleteIssueComment(target.Client, target.Repo.Owner, target.Repo.Name, target.Number, id));
  // Reached after the service has accepted the deletion, since TRY returns on an error; the record
  // therefore never names a comment whose deletion was refused.
  return common::Success(cmd, "Deleted issue comment", deletedComment{id});
}

// Needs the issue number, the comment id and --content, checked in that order before the request
// is sent.
Result<> runReactionCreate(cli::Command& cmd) {
  auto target = TRY(repoSDKAndNumber(cmd, 1));
  const int64_t id = TRY(commentIDArg(cmd));
  const std::string content = TRY(common::requiredValue(cmd.String("content"), "--content"));
  auto reply = TRY(tarnhold::CreateIssueCommentReaction(target.Client, target.Repo.Owner, target.Repo.Name,
                                                        target.Number, id,
                                                        tarnhold::CreateIssueCommentReactionOption{.Content = content}));
  // A reaction has no table form: JSON whatever the format.
  return common::JSON(cmd, reply.Value);
}

Result<> runReactionDelete(cli::Command& cmd) {
  auto target = TRY(repoSDKAndNumber(cmd, 1));
  const int64_t commentID = TRY(commentIDArg(cmd));
  // The third argument, after the issue number and the comment id. Both ids are plain integers, so
  // swapping them on the command line would not be noticed here.
  const int64_t reactionID = TRY(positiveArg(cmd, 2, "reaction id"));
  if (!cmd.Bool("yes")) return fail("reaction deletion requires --yes");
  TRY(tarnhold::DeleteIssueCommentReaction(target.Client, target.Repo.Owner, target.Repo.Name, target.Number,
                                           commentID, reactionID));
  return common::Success(cmd, "Deleted issue comment reaction", deletedReaction{reactionID});
}

// Resolves just the repository and the number at first and leaves the client for later, so that
// --dry-run works without a token. The issue number and --content are checked in both modes.
Result<> runIssueReaction(cli::Command& cmd) {
  auto ref = TRY(issueRefAndNumber(cmd));
  const std::string content = TRY(common::requiredValue(cmd.String("content"), "--content"));
  // One option object feeds both the preview and the request, which keeps the printed body equal
  // to the one sent.
  tarnhold::CreateIssueReactionOption opt{.Content = content};
  if (common::DryRun(cmd)) {
    return common::RenderDryRun(cmd, {.DryRun = true,
                                      .Command = "issue react",
                                      .Method = "POST",
                                      .Path = issueItemPath(ref.Repo, ref.Number) + "/reactions",
                                      .Body = TRY(common::dryRunBody(opt)),
                                      .Repo = common::DryRunRepoFromRef(ref.Repo)});
  }
  // From here on a token is needed; a missing one is reported after a bad number or a missing
  // --content, the reverse of the other commands here.
  auto client = TRY(common::SDK(cmd));
  auto reply = TRY(tarnhold::CreateIssueReaction(client, ref.Repo.Owner, ref.Repo.Name, ref.Number, opt));
  const auto& reaction = reply.Value;
  common::Rows rows = {{"ID", "CONTENT", "USER"},
                       {std::to_string(reaction.ID), reaction.Content, userLogin(reaction.User)}};
  return common::RenderList(cmd, rows, reaction);
}

// Prints the table from the decoded labels; an absent list leaves just the header row.
Result<> runLabels(cli::Command& cmd) {
  auto target = TRY(repoSDKAndNumber(cmd, 1));
  auto reply = TRY(tarnhold::ListIssueLabels(target.Client, target.Repo.Owner, target.Repo.Name, target.Number));
  common::Rows rows = {{"ID", "NAME", "COLOR"}};
  for (const auto& label : platform::json::present(reply.Value)) {
    rows.push_back({std::to_string(label.ID), label.Name, label.Color});
  }
  return common::RenderList(cmd, rows, common::itemsOf(reply.Value));
}

// Hands a fetch function to RenderFetchedList, which decides on the paging and calls it, so this
// function holds no loop of its own.
Result<> runTimeline(cli::Command& cmd) {
  auto target = TRY(repoSDKAndNumber(cmd, 1));
  // Captures by reference, which is sound because it is used within the call below while cmd and
  // target are alive. The keep argument is passed through to the list call untouched.
  auto fetch = [&](tarnhold::ListOptions paging, const auto& keep) {
    tarnhold::ListIssueTimelineOptions opts;
    opts.Page = paging.Page;
    opts.PerPage = paging.PerPage;
    // The time bounds are set on each call, so every page is taken from the same filtered
    // timeline.
    opts.Since = cmd.String("since");
    opts.Before = cmd.String("before");
    return common::pageOf(
        tarnhold::ListIssueTimeline(target.Client, target.Repo.Owner, target.Repo.Name, target.Number, &opts, keep));
  };
  // Turns one entry into cells in the order of the three column names given just before it.
  return common::RenderFetchedList(cmd, fetch, {"ID", "TYPE", "BODY"}, [](const tarnhold::TimelineComment& entry) {
    return std::vector<std::string>{std::to_string(entry.ID), entry.Type, entry.Body};
  });
}

}  // namespace

// Ties the subcommands to their actions. The argsUsage text is help for the user, while the
// actions read arguments by position, so the two must be changed together.
std::unique_ptr<cli::Command> commentsCommand() {
  auto group = NewCommand({.description = "List, view, create, edit, and delete comments on issues."});
  group->add(NewCommand({.name = "list",
                         .usage = "List comments",
                         .argsUsage = "<number>",
                         .flags = {cli::stringFlag("since", ""), cli::stringFlag("before", "")},
                         .action = runCommentsList}));
  group->add(NewCommand(
      {.name = "view", .usage = "View comment", .argsUsage = "<comment-id>", .action = runCommentView}));
  group->add(NewCommand({.name = "create",
                         .usage = "Create comment",
                         .argsUsage = "<number>",
                         .flags = {cli::stringFlag("body", "")},
                         .action = runCommentCreate}));
  group->add(NewCommand({.name = "edit",
                         .usage = "Edit comment",
                         .argsUsage = "<number> <comment-id>",
                         .flags = {cli::stringFlag("body", "")},
                         .action = runCommentUpdate}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete comment",
                         .argsUsage = "<number> <comment-id>",
                         .flags = {cli::boolFlag("yes", "", {"y"})},
                         .action = runCommentDelete}));
  // Nests the attachment commands under comments; the flag passed is what tells attachmentsCommand
  // which use this is.
  group->add(attachmentsCommand(true));
  return group;
}

// Delete takes three positional arguments, and their order here is the order in which
// runReactionDelete reads them.
std::unique_ptr<cli::Command> reactionsCommand() {
  auto group = NewCommand({});
  group->add(NewCommand({.name = "create",
                         .usage = "Create comment reaction",
                         .argsUsage = "<number> <comment-id>",
                         .flags = {cli::stringFlag("content", "")},
                         .action = runReactionCreate}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete comment reaction",
                         .argsUsage = "<number> <comment-id> <reaction-id>",
                         .flags = {cli::boolFlag("yes", "", {"y"})},
                         .action = runReactionDelete}));
  return group;
}

// The one command in this group of builders that offers --dry-run, matching runIssueReaction,
// which checks for it before building the client.
std::unique_ptr<cli::Command> reactCommand() {
  return NewCommand({.argsUsage = "<number>",
                     .flags = {cli::stringFlag("content", ""), flags::DryRun()},
                     .action = runIssueReaction});
}

std::unique_ptr<cli::Command> labelsCommand() {
  return NewCommand({.argsUsage = "<number>", .action = runLabels});
}

// Starts from the shared pagination flags and adds the two time bounds that the fetch function
// reads by name; renaming one here means renaming it there.
std::unique_ptr<cli::Command> timelineCommand() {
  std::vector<cli::Flag> list = flags::PaginationFlags();
  list.push_back(cli::stringFlag("since", ""));
  list.push_back(cli::stringFlag("before", ""));
  return NewCommand({.argsUsage = "<number>",
                     .flags = std::move(list),
                     .action = runTimeline});
}

}  // namespace tarn::commands::issue
