/*
 * Builds the bulk command group, whose three actions turn command-line flags into one service
 * request each. Control runs the same way in each action: refuse positional arguments, resolve the
 * repository, gather filters, check the input, and then build the client and send. Delete and
 * update can stop just before the client and print a preview instead, so a preview needs no token.
 * Filters travel as query parameters, while issue IDs or the update object travel in the body.
 * Delete and update share one renderer, which turns per-issue failures in a successful reply into
 * a failed run.
 */
#include "internal/commands/issue/bulk.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/issue/shared.hpp"
#include "internal/flags/flags.hpp"
#include "platform/fs/fs.hpp"
#include "platform/io.hpp"
#include "platform/json/decode.hpp"
#include "tarnhold/issue_bulk.hpp"

namespace tarn::commands::issue {

namespace cli = platform::cli;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

// The ID half of a selection, filled by bulkSelection. IssueIDs is never non-empty together with
// ExcludeIssueIDs or a filter. Both lists may be empty, in which case the filters alone decide
// what is chosen.
struct Selection {
  std::vector<int64_t> IssueIDs;
  std::vector<int64_t> ExcludeIssueIDs;
};

// An empty vector becomes a default-constructed list rather than a list of no elements, so the
// member is left out of the JSON body: IDs {} with exclusions {5} give {"exclude_issue_ids":[5]},
// without a "data" member.
platform::json::List<int64_t> listOf(const std::vector<int64_t>& ids) {
  return ids.empty() ? platform::json::List<int64_t>() : platform::json::List<int64_t>(ids);
}

// Arguments are checked first so that a stray word such as "3" is reported as such, with the hint
// to use -R, even when the repository would not resolve either.
Result<flags::RepoRef> bulkRepo(const cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  return TRY(flags::ResolveRepo(cmd)).Repo;
}

// Copies the flags without checking them. A flag that was not given and one given as an empty
// string both count as no filter, because Values() yields no entry for an empty one.
tarnhold::IssueBulkFilters bulkFilters(const cli::Command& cmd) {
  return {.State = cmd.String("state"),
          .Query = cmd.String("query"),
          .Labels = cmd.String("labels"),
          .Milestones = cmd.String("milestones"),
          .CreatedBy = cmd.String("created-by"),
          .AssignedBy = cmd.String("assigned-by"),
          .MentionedBy = cmd.String("mentioned-by"),
          .Type = cmd.String("type"),
          .Since = cmd.String("since"),
          .Before = cmd.String("before")};
}

// Decides both whether --issue-id conflicts with the filters and whether a deletion has something
// to select by.
bool anyFilter(const tarnhold::IssueBulkFilters& filters) { return !filters.Values().empty(); }

// Validates each list on its own before looking at how they combine, so "--issue-id 0 --state
// open" is reported as a non-positive ID and not as a conflict. Duplicates collapse and the result
// is in ascending order: 9, 3, 9 becomes 3, 9.
Result<Selection> bulkSelection(const cli::Command& cmd, const tarnhold::IssueBulkFilters& filters) {
  Selection selection;
  selection.IssueIDs = TRY(uniquePositiveNumbers(cmd.Int64List("issue-id"), "--issue-id"));
  selection.ExcludeIssueIDs = TRY(uniquePositiveNumbers(cmd.Int64List("exclude-issue-id"), "--exclude-issue-id"));
  // Explicit IDs stand alone. IDs 3 with exclusion 4 fails, and so does IDs 3 with --state open,
  // but exclusions with or without filters pass here; runBulkDelete adds its own stricter rule.
  if (!selection.IssueIDs.empty() && (!selection.ExcludeIssueIDs.empty() || anyFilter(filters))) {
    return fail("select issues with either --issue-id or query filters with optional --exclude-issue-id");
  }
  return selection;
}

// Describes the request without a client. The name is used for both the command and the last path
// segment, so it must match the service's route, as "delete" and "update" do.
Result<> bulkPreview(const cli::Command& cmd, const flags::RepoRef& repo, const std::string& name,
                     const std::string& method, const tarnhold::IssueBulkFilters& filters,
                     platform::json::RawJSON body) {
  std::map<std::string, std::string> query;
  // Takes the first value of each key, which relies on Values() never yielding a key with an empty
  // value list. The map puts the keys in sorted order.
  for (const auto& [key, values] : filters.Values()) query[key] = values.front();
  return common::RenderDryRun(cmd, common::DryRunPreview{.DryRun = true,
                                                         .Command = "issue bulk " + name,
                                                         .Method = method,
                                                         .Path = issueCollectionPath(repo) + "/bulk/" + name,
                                                         .Query = std::move(query),
                                                         .Body = std::move(body),
                                                         .Repo = common::DryRunRepoFromRef(repo)});
}

// Per-issue failures are printed before the run fails, so a partly failed bulk change is
// both visible and a non-zero exit.
Result<> renderBulkResult(const cli::Command& cmd, const std::string& name, const tarnhold::IssueBulkResult& result) {
  // A null list counts as no failures, so a reply of {} reports completion just as {"data":[]}
  // does.
  const auto failures = platform::json::present(result.Data);
  if (failures.empty()) return common::Success(cmd, "Bulk issue " + name + " completed", result);
  common::Rows rows = {{"ID", "NUMBER", "TITLE", "FIELD", "REASON", "MESSAGE"}};
  // Counts issues and not rows: one issue with two errors and another with none make three rows
  // but a count of 2.
  size_t failed = 0;
  for (const auto& failure : failures) {
    ++failed;
    const auto& issue = failure.Issue;
    const std::string id = std::to_string(issue.ID), number = std::to_string(issue.Number);
    const auto errors = platform::json::present(failure.Errors);
    // An issue listed without errors has still failed, so it gets a row with the last three
    // columns blank; otherwise the count could exceed what the table shows.
    if (errors.empty()) {
      rows.push_back({id, number, issue.Title, "", "", ""});
      continue;
    }
    for (const auto& error : errors) {
      rows.push_back({id, number, issue.Title, error.Field, error.Reason, error.Message});
    }
  }
  // Printing must come before fail, since the returned error carries just the count. The rows
  // serve the table format and the result serves the JSON formats.
  TRY(common::RenderList(cmd, rows, result));
  return fail(fmt::format("bulk issue {} returned failures for {} issue(s)", name, failed));
}

// The input's members with their values as written (raw values keep their digits); none
// for a JSON null.
Result<std::optional<tarnhold::BulkUpdateIssuesOption>> decodeUpdate(std::string_view text) {
  using Update = std::optional<tarnhold::BulkUpdateIssuesOption>;
  // Decoding into an optional lets a JSON null come back as an empty optional instead of a
  // decoding error. The caller has to test for that; arrays, strings, numbers and malformed text
  // fail here with the decoder's reason appended.
  return TRY_WRAP("--input requires a JSON object", platform::json::unmarshal<Update>(text));
}

// The order of checks is what the user sees: selection errors first, then the preview, then the
// confirmation, and a missing token last.
Result<> runBulkDelete(cli::Command& cmd) {
  auto repo = TRY(bulkRepo(cmd));
  const auto filters = bulkFilters(cmd);
  const auto selection = TRY(bulkSelection(cmd, filters));
  // Excluded IDs alone would delete everything but them.
  if (selection.IssueIDs.empty() && !anyFilter(filters)) {
    return fail("bulk deletion requires --issue-id or an explicit query filter such as --state open");
  }
  // Built for the preview alone. The real call below takes the two ID vectors directly, so a
  // change to what is sent has to be made in both places.
  const tarnhold::BulkDeleteIssuesOption body{listOf(selection.IssueIDs), listOf(selection.ExcludeIssueIDs)};
  // Comes before the --yes check, so a deletion can be previewed without confirming it.
  if (common::DryRun(cmd)) return bulkPreview(cmd, repo, "delete", "DELETE", filters, TRY(common::dryRunBody(body)));
  if (!cmd.Bool("yes")) return fail("bulk deletion requires --yes");

  auto client = TRY(common::SDK(cmd));
  auto reply = TRY(tarnhold::BulkDeleteIssues(client, repo.Owner, repo.Name, &filters, selection.IssueIDs,
                                              selection.ExcludeIssueIDs));
  return renderBulkResult(cmd, "delete", reply.Value);
}

// Takes no ID flags: the object given by --input is passed on as decoded, and the flags add
// nothing but query filters.
Result<> runBulkUpdate(cli::Command& cmd) {
  auto repo = TRY(bulkRepo(cmd));
  std::string text;
  {
    // The inner scope releases the input and the standard input wrapper as soon as the text is
    // read, before any request. Standard input is opened up front because OpenInput needs it for
    // the path "-"; its descriptor stays open afterwards.
    auto standardInput = platform::fs::File::stdinStream();
    auto input = TRY(flags::OpenInput(cmd.String("input"), *standardInput));
    text = TRY(flags::ReadInput(*input, "--input"));
  }
  auto update = TRY(decodeUpdate(text));
  // Reached for a JSON null, which decodes without error but holds no object to send.
  if (!update) return fail("--input requires a JSON object");
  const auto filters = bulkFilters(cmd);
  if (common::DryRun(cmd)) return bulkPreview(cmd, repo, "update", "POST", filters, TRY(common::dryRunBody(*update)));

  auto client = TRY(common::SDK(cmd));
  auto reply = TRY(tarnhold::BulkUpdateIssues(client, repo.Owner, repo.Name, &*update, &filters));
  return renderBulkResult(cmd, "update", reply.Value);
}

// Flattens the reply into field and value pairs, one row per value, grouped by field. Null lists
// add no rows, and the column names repeat on each row so that the output can be filtered by line.
common::Rows valueRows(const tarnhold::IssueBulkValues& values) {
  common::Rows rows = {{"FIELD", "VALUE"}};
  for (const auto& state : values.States.value_or(std::vector<tarnhold::StateType>{})) rows.push_back({"state", state});
  for (const auto& user : platform::json::present(values.Assignees)) {
    rows.push_back({"assignee", user.Login});
  }
  for (const auto& due : values.DueDates.value_or(std::vector<std::string>{})) rows.push_back({"due_date", due});
  for (const auto& type : platform::json::present(values.IssueTypes)) {
    rows.push_back({"issue_type", type.Name});
  }
  for (const auto& label : platform::json::present(values.Labels)) rows.push_back({"label", label.Name});
  for (const auto& project : platform::json::present(values.Projects)) {
    rows.push_back({"project", project.Title});
  }
  // The markers come after the real values and do not exclude them: a reply with assignee ann and
  // this flag set gives both an "ann" row and a "(none)" row.
  if (values.HasEmptyAssignees) rows.push_back({"assignee", "(none)"});
  if (values.HasEmptyLabels) rows.push_back({"label", "(none)"});
  if (values.HasEmptyProjects) rows.push_back({"project", "(none)"});
  return rows;
}

// Changes nothing, so unlike deletion it accepts an empty selection and has neither a preview nor
// a confirmation.
Result<> runBulkValues(cli::Command& cmd) {
  auto repo = TRY(bulkRepo(cmd));
  const auto filters = bulkFilters(cmd);
  const auto selection = TRY(bulkSelection(cmd, filters));
  auto client = TRY(common::SDK(cmd));
  auto reply = TRY(tarnhold::GetIssueBulkValues(client, repo.Owner, repo.Name, &filters, selection.IssueIDs,
                                                selection.ExcludeIssueIDs));
  return common::RenderList(cmd, valueRows(reply.Value), reply.Value);
}

// Shared by delete and values, the two actions that call bulkSelection. Update uses the bare
// filter flags, since it does not read the ID lists.
std::vector<cli::Flag> selectionFlags() {
  std::vector<cli::Flag> list = issueFilterFlags("");
  list.push_back(cli::int64ListFlag("issue-id", "internal issue ID; repeat to select multiple issues"));
  list.push_back(cli::int64ListFlag(
      "exclude-issue-id", "internal issue ID to exclude from a filtered selection; repeat for multiple issues"));
  return list;
}

}  // namespace

std::unique_ptr<cli::Command> bulkCommand() {
  auto group = NewCommand({});

  std::vector<cli::Flag> deleteFlags = selectionFlags();
  deleteFlags.push_back(flags::DryRun());
  deleteFlags.push_back(cli::boolFlag("yes", "confirm deletion", {"y"}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete selected issues",
                         .metadata = common::Examples("tarn issue bulk delete -R owner/repo --issue-id 42 --dry-run"),
                         .flags = std::move(deleteFlags),
                         .action = runBulkDelete}));

  std::vector<cli::Flag> updateFlags = issueFilterFlags("");
  updateFlags.push_back(flags::DryRun());
  cli::Flag input = cli::pathFlag("input", "path to the complete JSON request object, or - for stdin");
  // The parser refuses a missing flag before the action runs. An empty value passes that test and
  // is refused later by OpenInput.
  input.required = true;
  updateFlags.push_back(std::move(input));
  group->add(NewCommand(
      {.name = "update",
       .usage = "Update selected issues with a JSON request",
       .description = "Pass the complete request as a JSON object. OpenAPI v1.12 leaves the update object's fields "
                      "unspecified. Query flags select issues when using filter-based updates.",
       .metadata = common::Examples("tarn issue bulk update -R owner/repo --input update.json --dry-run"),
       .flags = std::move(updateFlags),
       .action = runBulkUpdate}));

  group->add(NewCommand(
      {.name = "values",
       .usage = "Get editable field values for selected issues",
       .metadata = common::Examples("tarn issue bulk values -R owner/repo --state open --exclude-issue-id 42"),
       .flags = selectionFlags(),
       .action = runBulkValues}));
  return group;
}

}  // namespace tarn::commands::issue
