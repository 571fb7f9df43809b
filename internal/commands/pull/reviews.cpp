/*
 * Turns the flags and arguments of the pull request review commands into typed SDK options, then
 * previews them or sends them and prints the result. Each run function gets the repository and
 * numbers from a helper, reads its flags and stops at the first failure, which TRY hands back to
 * the caller. The mutating ones branch on dry-run after their checks and create the client last,
 * while the list action creates its client first. The builders at the end attach flags and run
 * functions to the command tree.
 */
#include "internal/commands/pull/reviews.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/commands/common/common.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/commands/pull/pull.hpp"
#include "internal/flags/flags.hpp"
#include "platform/json/record.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/pulls.hpp"

namespace tarn::commands::pull {

namespace cli = platform::cli;
namespace text = platform::text;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

// Pairs a flag name with the state text sent as the event of a review, so --approve becomes
// APPROVED.
struct choice {
  std::string_view flag;
  std::string_view state;
};

// The flag names must match those the commands register, since selection looks them up by name.
constexpr std::array<choice, 4> reviewChoices = {{
    {"approve", "APPROVED"},
    {"request-changes", "REQUEST_CHANGES"},
    {"comment", "COMMENT"},
    {"pending", "PENDING"},
}};

// The state flags that review and submit share. --pending is missing because only review adds it,
// in step with the allowPending value each action passes to selectedReviewState.
std::vector<cli::Flag> reviewStateFlags() {
  return {cli::boolFlag("approve", "approve the pull request"), cli::boolFlag("request-changes", "request changes"),
          cli::boolFlag("comment", "leave a review comment without approval")};
}

// Counts the state flags that are true and remembers the state of the last one. --approve with
// --comment counts 2 and no flag counts 0, and both fail.
Result<tarnhold::ReviewState> selectedReviewState(const cli::Command& cmd, bool allowPending) {
  int selected = 0;
  tarnhold::ReviewState state;
  for (const auto& c : reviewChoices) {
    // Skipped before the flag is read, because submit does not register --pending.
    if (c.flag == "pending" && !allowPending) continue;
    // A flag counts only when true: --approve=false beside --comment is one state.
    if (cmd.Bool(c.flag)) {
      ++selected;
      state = c.state;
    }
  }
  // Past this check, state has been assigned exactly once in the loop.
  if (selected != 1) return fail("exactly one review state flag is required");
  return state;
}

// Approved and pending reviews may go without a body. The trim serves the test alone: the caller
// sends the body as typed, so " Fix " keeps its spaces while a body of three spaces is refused for
// a change request.
Result<> validateReviewBody(const tarnhold::ReviewState& state, const std::string& body) {
  if ((state == "REQUEST_CHANGES" || state == "COMMENT") && text::trimSpace(body).empty()) {
    return fail("--body is required for comment and request-changes reviews");
  }
  return {};
}

struct pullRef {
  flags::RepoRef Repo;
  int64_t Number = 0;
};

// The order decides which error is reported: an unresolved repository first, then a wrong argument
// count, then a number that is not positive. The count is checked before argument 0 is read.
Result<pullRef> pullRefAndNumber(const cli::Command& cmd) {
  auto repo = TRY(flags::ResolveRepo(cmd)).Repo;
  if (cmd.NArg() != 1) return fail("exactly one pull request number is required");
  int64_t number = TRY(common::positiveArg(cmd, 0, "pull request number"));
  return pullRef{std::move(repo), number};
}

struct reviewRef {
  flags::RepoRef Repo;
  int64_t Number = 0;
  int64_t ReviewID = 0;
};

// Same order as pullRefAndNumber, with the review id checked last. The id is parsed here so that
// text such as x and a number such as 0 give the same message.
Result<reviewRef> pullRefAndReviewID(const cli::Command& cmd) {
  auto repo = TRY(flags::ResolveRepo(cmd)).Repo;
  if (cmd.NArg() != 2) return fail("pull request number and review id are required");
  int64_t number = TRY(common::positiveArg(cmd, 0, "pull request number"));
  auto id = text::parseInt64(cmd.Arg(1));
  if (!id || *id <= 0) return fail("positive review id is required");
  return reviewRef{std::move(repo), number, *id};
}

// The column order must match reviewRow, which fills its cells by position. The vector is static,
// so the returned reference stays valid after the call.
const std::vector<std::string>& reviewHeader() {
  static const std::vector<std::string> header{"ID", "STATE", "USER", "COMMIT", "BODY"};
  return header;
}

// A review without a user gets an empty USER cell, which keeps the later cells under their
// headers.
std::vector<std::string> reviewRow(const tarnhold::PullReview& r) {
  return {std::to_string(r.ID), r.State, r.User ? r.User->Login : "", r.CommitID, r.Body};
}

common::Rows reviewRows(const tarnhold::PullReview& review) { return {reviewHeader(), reviewRow(review)}; }

// The header and the cells are matched by position, so a new column has to be added to both lists
// at the same place.
common::Rows reviewCommentRows(const tarnhold::PullReviewComment& c) {
  return {{"ID", "USER", "PATH", "POSITION", "BODY"},
          {std::to_string(c.ID), c.User ? c.User->Login : "", c.Path, std::to_string(c.Position), c.Body}};
}

// body is a pointer so that null can mean a request without a body. The caller spells out the path
// for the preview alone, while the real call passes the numbers to the SDK, so the two must be
// kept in step.
template <class Body>
Result<> preview(const cli::Command& cmd, std::string command, std::string method, std::string path,
                 const flags::RepoRef& repo, const Body* body) {
  common::DryRunPreview p{.DryRun = true,
                          .Command = std::move(command),
                          .Method = std::move(method),
                          .Path = std::move(path),
                          .Repo = common::DryRunRepoFromRef(repo)};
  if (body != nullptr) p.Body = TRY(common::dryRunBody(*body));
  return common::RenderDryRun(cmd, std::move(p));
}

// The JSON result of a delete, built from the parsed arguments because the result of the delete
// call itself is not used.
struct deletedReviewPayload {
  int64_t Number = 0;
  int64_t ReviewID = 0;
};

// The pointer only selects this overload by its type; its value is not read.
constexpr auto jsonFields(const deletedReviewPayload*) {
  using namespace platform::json;
  return fields("deletedReviewPayload", field("number", &deletedReviewPayload::Number, Written::Always),
                field("review_id", &deletedReviewPayload::ReviewID, Written::Always));
}

// With 5 --comment and no body, the run stops at validateReviewBody, before the dry-run branch and
// before a missing token could be reported.
Result<> runReviewCreate(cli::Command& cmd) {
  auto [repo, number] = TRY(pullRefAndNumber(cmd));
  auto state = TRY(selectedReviewState(cmd, true));
  const std::string body = cmd.String("body");
  TRY(validateReviewBody(state, body));
  tarnhold::CreatePullReviewOption opt;
  opt.Body = body;
  opt.CommitID = cmd.String("commit-id");
  opt.Event = state;
  if (common::DryRun(cmd)) {
    return preview(cmd, "pr review", "POST", pullItemPath(repo, number) + "/reviews", repo, &opt);
  }
  auto client = TRY(common::SDK(cmd));
  auto review = TRY(tarnhold::CreatePullReview(client, repo.Owner, repo.Name, number, opt)).Value;
  return common::RenderList(cmd, reviewRows(review), review);
}

Result<> runReviewsList(cli::Command& cmd) {
  auto [repo, client, number] = TRY(repoSDKAndNumber(cmd));
  // Checked after the client, so that two numbers still report a missing token first.
  if (cmd.NArg() != 1) return fail("exactly one pull request number is required");
  // Maps the common paging options onto the Page and Limit of the SDK and passes keep through to
  // the call. It captures repo, client and number by reference, so it must not outlive this
  // function.
  auto fetch = [&](tarnhold::ListOptions o, const auto& keep) {
    tarnhold::ListPullReviewsOptions opts;
    opts.Page = o.Page;
    opts.Limit = o.PerPage;
    return common::pageOf(tarnhold::ListPullReviews(client, repo.Owner, repo.Name, number, &opts, keep));
  };
  return common::RenderFetchedList(cmd, fetch, reviewHeader(), reviewRow);
}

Result<> runReviewDelete(cli::Command& cmd) {
  auto [repo, number, reviewID] = TRY(pullRefAndReviewID(cmd));
  // Also under --dry-run, so a preview never stands in for the confirmation.
  if (!cmd.Bool("yes")) return fail("review deletion requires --yes");
  if (common::DryRun(cmd)) {
    // nullptr gives no type to deduce Body from, so one has to be named. The null check in preview
    // skips the int at run time, but dryRunBody must still compile for it.
    return preview<int>(cmd, "pr reviews delete", "DELETE",
                        pullItemPath(repo, number) + "/reviews/" + std::to_string(reviewID), repo, nullptr);
  }
  auto client = TRY(common::SDK(cmd));
  // TRY returns on a service error, so the success message is printed only after the delete went
  // through.
  TRY(tarnhold::DeletePullReview(client, repo.Owner, repo.Name, number, reviewID));
  return common::Success(cmd, "Deleted pull request review", deletedReviewPayload{number, reviewID});
}

// Passes false for allowPending, which leaves three of the four states to choose from. The body
// rule is the one used for a new review.
Result<> runReviewSubmit(cli::Command& cmd) {
  auto [repo, number, reviewID] = TRY(pullRefAndReviewID(cmd));
  auto state = TRY(selectedReviewState(cmd, false));
  const std::string body = cmd.String("body");
  TRY(validateReviewBody(state, body));
  tarnhold::SubmitPullReviewOption opt;
  opt.Body = body;
  opt.Event = state;
  if (common::DryRun(cmd)) {
    return preview(cmd, "pr reviews submit", "POST",
                   pullItemPath(repo, number) + "/reviews/" + std::to_string(reviewID) + "/events", repo, &opt);
  }
  auto client = TRY(common::SDK(cmd));
  auto review = TRY(tarnhold::SubmitPullReview(client, repo.Owner, repo.Name, number, reviewID, opt)).Value;
  return common::RenderList(cmd, reviewRows(review), review);
}

// Builds one of two shapes: a reply with a body and the id it answers, or an inline comment with
// body, commit, line, path and side. The body is checked first, as both need it.
Result<tarnhold::CreatePullReviewCommentOption> reviewCommentOption(const cli::Command& cmd) {
  tarnhold::CreatePullReviewCommentOption opt;
  opt.Body = cmd.String("body");
  if (text::trimSpace(opt.Body).empty()) return fail("--body is required");
  // Asks whether the flag was given, not whether it is nonzero, so --reply-to 0 is an error and
  // does not turn into an inline comment.
  if (cmd.IsSet("reply-to")) {
    const int64_t replyTo = cmd.Int64("reply-to");
    if (replyTo <= 0) return fail("--reply-to must be a positive comment id");
    // Given at all counts, an empty --side= included: a reply has no place of its own.
    for (std::string_view inline_ : {"commit-id", "line", "path", "side"}) {
      if (cmd.IsSet(inline_)) return fail("--reply-to cannot be combined with inline comment flags");
    }
    opt.InReplyTo = replyTo;
    return opt;
  }
  const std::string commitID = cmd.String("commit-id");
  const int64_t line = cmd.Int("line");
  const std::string path = cmd.String("path");
  // One message covers the three flags, whichever is missing. Trimming is for the test only; the
  // commit id and path are sent as typed.
  if (text::trimSpace(commitID).empty() || line <= 0 || text::trimSpace(path).empty()) {
    return fail("--commit-id, --line, and --path are required for an inline comment");
  }
  // Cleaned up before the comparison, so " left " is sent as LEFT. There is no default side:
  // leaving the flag out fails the check below.
  std::string side = text::toUpper(text::trimSpace(cmd.String("side")));
  if (side != "LEFT" && side != "RIGHT") return fail("--side must be LEFT or RIGHT");
  opt.CommitID = commitID;
  opt.Line = line;
  opt.Path = path;
  opt.Side = std::move(side);
  return opt;
}

Result<> runReviewCommentCreate(cli::Command& cmd) {
  auto [repo, number] = TRY(pullRefAndNumber(cmd));
  auto opt = TRY(reviewCommentOption(cmd));
  if (common::DryRun(cmd)) {
    return preview(cmd, "pr comments create", "POST", pullItemPath(repo, number) + "/comments", repo, &opt);
  }
  auto client = TRY(common::SDK(cmd));
  auto comment = TRY(tarnhold::CreatePullReviewComment(client, repo.Owner, repo.Name, number, opt)).Value;
  return common::RenderList(cmd, reviewCommentRows(comment), comment);
}

}  // namespace

std::unique_ptr<cli::Command> reviewCommand() {
  return NewCommand({.name = "review",
                     .usage = "Create a pull request review",
                     .argsUsage = "<number>",
                     .flags = joinFlags(reviewStateFlags(),
                                     {cli::boolFlag("pending", "create a pending review"),
                                      cli::stringFlag("body", "", {"b"}), cli::stringFlag("commit-id", ""),
                                      flags::DryRun()}),
                     .action = runReviewCreate});
}

// The argument counts shown in argsUsage are enforced by the run functions, not here.
std::unique_ptr<cli::Command> reviewsCommand() {
  auto group = NewCommand({.name = "reviews", .usage = "Work with pull request reviews"});
  group->add(NewCommand({.name = "list",
                         .usage = "List reviews",
                         .argsUsage = "<number>",
                         .flags = flags::PaginationFlags(),
                         .action = runReviewsList}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete a pending review",
                         .argsUsage = "<number> <review-id>",
                         .flags = {cli::boolFlag("yes", "", {"y"}), flags::DryRun()},
                         .action = runReviewDelete}));
  group->add(NewCommand({.name = "submit",
                         .usage = "Submit a pending review",
                         .argsUsage = "<number> <review-id>",
                         .flags = joinFlags(reviewStateFlags(), {cli::stringFlag("body", "", {"b"}), flags::DryRun()}),
                         .action = runReviewSubmit}));
  return group;
}

// A further inline flag added here also belongs in the list that reviewCommentOption refuses
// beside --reply-to, or a reply would accept it without using it.
std::unique_ptr<cli::Command> pullCommentsCommand() {
  auto group = NewCommand({.name = "comments", .usage = "Work with pull request review comments"});
  group->add(NewCommand({.name = "create",
                         .usage = "Create an inline review comment or reply",
                         .argsUsage = "<number>",
                         .flags = {cli::stringFlag("body", "", {"b"}), cli::stringFlag("commit-id", ""),
                                   cli::int64Flag("reply-to", ""), cli::intFlag("line", ""),
                                   cli::stringFlag("path", ""), cli::stringFlag("side", "diff side: LEFT or RIGHT"),
                                   flags::DryRun()},
                         .action = runReviewCommentCreate}));
  return group;
}

}  // namespace tarn::commands::pull
