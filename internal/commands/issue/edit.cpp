// issue edit: scalar fields, assignee and label changes, and sub-issue links in one run of
// fixed order (GET, PATCH, unlinks, links, re-read), previewed step by step.
#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "internal/commands/common/dry_run.hpp"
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

// These values go into the PATCH as given, without reading the issue first.
constexpr const char* scalarFlags[] = {"title", "body", "due-date", "type", "project-id", "project-status-id"};
// These need the current issue, because the PATCH carries a complete list and not the changes to
// it.
constexpr const char* listFlags[] = {"add-assignee", "remove-assignee", "add-label", "remove-label"};

// The add and remove sets of a preview; both members always written.
struct changeSet {
  platform::json::List<std::string> Add;
  platform::json::List<std::string> Remove;
};

// The pointer parameter is unnamed and unused; it serves to pick the overload for the type.
// Written::Always keeps an empty list in the output, so a reader sees both sides of the change.
constexpr auto jsonFields(const changeSet*) {
  using namespace platform::json;
  return fields("changeSet", field("add", &changeSet::Add, Written::Always),
                field("remove", &changeSet::Remove, Written::Always));
}

// The preview's counterpart of relationNumbers. Here Add comes first, while relationNumbers starts
// with Removals, so positional initialisation has to swap them.
struct subIssueChanges {
  platform::json::List<int64_t> Add;
  platform::json::List<int64_t> Remove;
  bool ReplaceParent = false;
};

constexpr auto jsonFields(const subIssueChanges*) {
  using namespace platform::json;
  return fields("subIssueChanges", field("add", &subIssueChanges::Add, Written::Always),
                field("remove", &subIssueChanges::Remove, Written::Always),
                field("replace_parent", &subIssueChanges::ReplaceParent, Written::Always));
}

// What the preview shows: the given fields and the change sets, not the lists the PATCH
// will carry (those need the current issue).
struct editPreviewBody {
  // An empty optional means that the flag was not given, which differs from a flag given with an
  // empty value.
  std::optional<int64_t> ProjectID;
  std::optional<int64_t> ProjectStatusID;
  std::optional<std::string> Title;
  std::optional<std::string> Body;
  std::optional<std::string> DueDate;
  std::optional<std::string> Type;
  std::optional<changeSet> Assignees;
  std::optional<changeSet> Labels;
  std::optional<subIssueChanges> SubIssues;
};

constexpr auto jsonFields(const editPreviewBody*) {
  using namespace platform::json;
  using B = editPreviewBody;
  return fields("editPreviewBody", field("project_id", &B::ProjectID),
                field("project_status_id", &B::ProjectStatusID), field("title", &B::Title),
                field("body", &B::Body), field("due_date", &B::DueDate), field("type", &B::Type),
                field("assignees", &B::Assignees), field("labels", &B::Labels),
                field("sub_issues", &B::SubIssues));
}

bool anySet(const cli::Command& cmd, std::initializer_list<const char*> names) {
  return std::ranges::any_of(names, [&](const char* name) { return cmd.IsSet(name); });
}

bool issueListEditRequested(const cli::Command& cmd) {
  return std::ranges::any_of(listFlags, [&](const char* name) { return cmd.IsSet(name); });
}

// True when the edit needs a PATCH. Sub-issue flags are left out since they use requests of their
// own.
bool issueFieldEditRequested(const cli::Command& cmd) {
  return std::ranges::any_of(scalarFlags, [&](const char* name) { return cmd.IsSet(name); }) ||
         issueListEditRequested(cmd);
}

// The --replace-parent flag does not count as a change: given alone, it ends in the "at least one
// issue field" error.
bool issueRelationEditRequested(const cli::Command& cmd) {
  return anySet(cmd, {"add-sub-issue", "remove-sub-issue"});
}

// Keeps "not given" apart from "given but empty". With --due-date "" the result is an empty string
// that is sent, which is how the field is cleared; without the flag it is nullopt and the field is
// left alone.
std::optional<std::string> givenText(const cli::Command& cmd, const char* name) {
  if (!cmd.IsSet(name)) return std::nullopt;
  return cmd.String(name);
}

// Leaves Assignees and Labels unset; runEdit fills them in after it has read the current issue.
tarnhold::UpdateIssueOption issueScalarUpdate(const cli::Command& cmd) {
  tarnhold::UpdateIssueOption update;
  update.ProjectID = optionalIssueID(cmd, "project-id");
  update.ProjectStatusID = optionalIssueID(cmd, "project-status-id");
  update.Title = givenText(cmd, "title");
  update.Body = givenText(cmd, "body");
  update.DueDate = givenText(cmd, "due-date");
  update.Type = givenText(cmd, "type");
  return update;
}

// Giving either flag yields both lists, the other one empty. With neither flag the result is
// nullopt, so the preview can tell an untouched list from a changed one.
std::optional<changeSet> changesOf(const cli::Command& cmd, const char* add, const char* remove) {
  if (!cmd.IsSet(add) && !cmd.IsSet(remove)) return std::nullopt;
  return changeSet{uniqueStrings(cmd.StringList(add)), uniqueStrings(cmd.StringList(remove))};
}

// The validated numbers, used by the preview and the real run alike. Removals must be in ascending
// order, because runEdit searches it with binary_search.
struct relationNumbers {
  std::vector<int64_t> Removals;
  std::vector<int64_t> Additions;
};

// Collects the whole edit in one body for the top level of the preview. The individual steps get
// their parts in issueEditDryRunSteps.
editPreviewBody issueEditPreviewBody(const cli::Command& cmd, const relationNumbers& relations) {
  editPreviewBody body{.ProjectID = optionalIssueID(cmd, "project-id"),
                       .ProjectStatusID = optionalIssueID(cmd, "project-status-id"),
                       .Title = givenText(cmd, "title"),
                       .Body = givenText(cmd, "body"),
                       .DueDate = givenText(cmd, "due-date"),
                       .Type = givenText(cmd, "type"),
                       .Assignees = changesOf(cmd, "add-assignee", "remove-assignee"),
                       .Labels = changesOf(cmd, "add-label", "remove-label")};
  if (issueRelationEditRequested(cmd)) {
    body.SubIssues = subIssueChanges{relations.Additions, relations.Removals, cmd.Bool("replace-parent")};
  }
  return body;
}

// Lists the requests in the order runEdit sends them. With --add-label bug --remove-sub-issue 4
// --add-sub-issue 7 the steps are 1 GET, 2 PATCH requiring step 1, 3 DELETE for issue 4 and 4 POST
// for issue 7. With --title alone there is a single PATCH that requires nothing.
Result<std::vector<common::DryRunStep>> issueEditDryRunSteps(const cli::Command& cmd, const std::string& path,
                                                             editPreviewBody body,
                                                             const relationNumbers& relations) {
  std::vector<common::DryRunStep> steps;
  // Order is the list size before the push plus one, so numbering starts at 1 and 0 is free to
  // mean that no earlier response is required.
  auto next = [&](std::string method, std::string stepPath, platform::json::RawJSON stepBody, int64_t requires_) {
    steps.push_back({.Order = static_cast<int64_t>(steps.size()) + 1,
                     .Method = std::move(method),
                     .Path = std::move(stepPath),
                     .Body = std::move(stepBody),
                     .RequiresResponseFromStep = requires_});
  };
  if (issueFieldEditRequested(cmd)) {
    const bool read = issueListEditRequested(cmd);
    if (read) next("GET", path, {}, 0);
    // Sub-issues are not part of the PATCH. The body was passed by value, so the caller's copy
    // still has them for the preview's top level.
    body.SubIssues.reset();
    next("PATCH", path, TRY(common::dryRunBody(body)), read ? 1 : 0);
  }
  // Each number gets a request of its own, removals before additions, matching the two loops in
  // runEdit.
  for (int64_t number : relations.Removals) {
    next("DELETE", path + "/sub_issues",
         TRY(common::dryRunBody(tarnhold::DeleteIssueSubIssueOption{.SubIssueNumber = number})), 0);
  }
  for (int64_t number : relations.Additions) {
    tarnhold::CreateIssueSubIssueOption link;
    link.SubIssueNumber = number;
    link.ReplaceParent = cmd.Bool("replace-parent");
    next("POST", path + "/sub_issues", TRY(common::dryRunBody(link)), 0);
  }
  return steps;
}

// Validates everything, then either previews or sends the requests. All argument errors are
// returned before the first request, so a bad flag cannot leave a half-applied edit. Once
// sub-issue changes begin, a failure is reported together with how far the run got.
Result<> runEdit(cli::Command& cmd) {
  auto ref = TRY(issueRefAndNumber(cmd));
  if (!issueFieldEditRequested(cmd) && !issueRelationEditRequested(cmd)) {
    return fail("at least one issue field or add/remove flag is required");
  }
  relationNumbers relations;
  // The flag name is passed along so that an error can say which of the two lists held the bad
  // number.
  relations.Removals = TRY(uniquePositiveNumbers(cmd.Int64List("remove-sub-issue"), "--remove-sub-issue"));
  relations.Additions = TRY(uniquePositiveNumbers(cmd.Int64List("add-sub-issue"), "--add-sub-issue"));
  for (int64_t number : relations.Additions) {
    // Asking for both is refused because removals run first: the issue would be unlinked and then
    // linked again. The search is correct only on a sorted list.
    if (std::ranges::binary_search(relations.Removals, number)) {
      return fail(fmt::format("issue #{} cannot be both added and removed as a sub-issue", number));
    }
  }
  // What counts is that the flag was given, not its value.
  if (cmd.IsSet("replace-parent") && relations.Additions.empty()) {
    return fail("--replace-parent requires --add-sub-issue");
  }

  const std::string path = issueItemPath(ref.Repo, ref.Number);
  // Previews return before the client is built, so they send nothing and need no login.
  if (common::DryRun(cmd)) {
    auto body = issueEditPreviewBody(cmd, relations);
    auto steps = TRY(issueEditDryRunSteps(cmd, path, body, relations));
    // The members are initialised in the order written, so steps.front() is read before Steps
    // moves the list away. Keep Method ahead of Steps.
    common::DryRunPreview preview{.DryRun = true,
                                  .Command = "issue edit",
                                  .Method = steps.front().Method,
                                  .Path = path,
                                  .Body = TRY(common::dryRunBody(body)),
                                  .Repo = common::DryRunRepoFromRef(ref.Repo),
                                  .Steps = std::move(steps)};
    return common::RenderDryRun(cmd, std::move(preview));
  }

  auto client = TRY(common::SDK(cmd));
  const auto& owner = ref.Repo.Owner;
  const auto& name = ref.Repo.Name;
  // Stays empty until there is an issue to print; after the sub-issue changes that decides whether
  // a re-read is needed.
  std::optional<tarnhold::Issue> printed;
  if (issueFieldEditRequested(cmd)) {
    auto update = issueScalarUpdate(cmd);
    if (issueListEditRequested(cmd)) {
      // The PATCH replaces whole lists, so the new list has to be worked out from the present one.
      // A failure here returns before anything has changed.
      auto current = TRY(tarnhold::GetIssue(client, owner, name, ref.Number)).Value;
      // Assignees and labels are handled separately: changing one leaves the other unset in the
      // update, so its list is not rewritten.
      if (anySet(cmd, {"add-assignee", "remove-assignee"})) {
        std::vector<std::string> logins;
        for (const auto& user : platform::json::present(current.Assignees)) logins.push_back(user.Login);
        update.Assignees = applyStringChanges(logins, cmd.StringList("remove-assignee"), cmd.StringList("add-assignee"));
      }
      if (anySet(cmd, {"add-label", "remove-label"})) {
        std::vector<std::string> names;
        for (const auto& label : platform::json::present(current.Labels)) names.push_back(label.Name);
        update.Labels = applyStringChanges(names, cmd.StringList("remove-label"), cmd.StringList("add-label"));
      }
    }
    // A failure needs no partial-success wrapping, since no sub-issue change has been tried yet.
    printed = TRY(tarnhold::UpdateIssue(client, owner, name, ref.Number, update)).Value;
  }

  // Both counters cover sub-issue changes alone, not the PATCH before them.
  const size_t total = relations.Removals.size() + relations.Additions.size();
  size_t done = 0;
  // Wraps the cause with the progress so far. With removals {4} and additions {7, 8}, a failure on
  // 8 reads "completed 2 of 3 sub-issue changes; adding issue #8 failed".
  auto relationFailure = [&](const char* verb, int64_t number, platform::Error cause) {
    return fail(output::partialSuccess(
        fmt::format("completed {} of {} sub-issue changes; {} issue #{} failed", done, total, verb, number),
        std::move(cause)));
  };
  // The first failure ends the run, so later numbers are not tried and the additions below do not
  // start. Changes already made stay in place.
  for (int64_t number : relations.Removals) {
    auto removed = tarnhold::DeleteIssueSubIssue(client, owner, name, ref.Number,
                                                 tarnhold::DeleteIssueSubIssueOption{.SubIssueNumber = number});
    if (!removed) return relationFailure("removing", number, std::move(removed).error());
    ++done;
  }
  for (int64_t number : relations.Additions) {
    tarnhold::CreateIssueSubIssueOption link;
    link.SubIssueNumber = number;
    link.ReplaceParent = cmd.Bool("replace-parent");
    auto added = tarnhold::CreateIssueSubIssue(client, owner, name, ref.Number, link);
    if (!added) return relationFailure("adding", number, std::move(added).error());
    ++done;
  }

  // Reached without an issue when just sub-issue flags were given. A run that sent a PATCH prints
  // that answer and skips this request.
  if (!printed) {
    auto refreshed = tarnhold::GetIssue(client, owner, name, ref.Number);
    // The changes have been made by now, so the error says so; a plain failure would suggest
    // repeating an edit that already took effect.
    if (!refreshed) {
      return fail(output::partialSuccess(
          fmt::format("all {} sub-issue changes completed, but refreshing issue #{} failed", total, ref.Number),
          std::move(refreshed).error()));
    }
    printed = std::move(refreshed->Value);
  }
  return common::RenderList(cmd, issueRows(*printed), *printed);
}

}  // namespace

// Computes the full list for the PATCH: current values, minus removals, plus additions. Current
// {"bug", " ui "}, removals {"bug"} and additions {"api", "bug"} give {"api", "bug", "ui"}. The
// set makes the result sorted and free of duplicates, so the issue's own order is not kept.
std::vector<std::string> applyStringChanges(const std::vector<std::string>& current,
                                            const std::vector<std::string>& removals,
                                            const std::vector<std::string>& additions) {
  std::set<std::string> values;
  for (const auto& value : current) {
    // Current values are trimmed and blank ones dropped, so that padding does not stop a removal
    // from matching.
    std::string trimmed = platform::text::trimSpace(value);
    if (!trimmed.empty()) values.insert(std::move(trimmed));
  }
  // Erasing a value that is not there does nothing, so removing an absent label is no error.
  // Matching is exact, including upper and lower case.
  for (const auto& value : uniqueStrings(removals)) values.erase(value);
  // Additions come last, so a value named in both lists ends up present.
  for (auto& value : uniqueStrings(additions)) values.insert(std::move(value));
  return {values.begin(), values.end()};
}

// The flag names are looked up as plain strings by the helpers above. A renamed flag must be
// changed in scalarFlags or listFlags and at each lookup too, and a new field flag missing from
// those arrays would not count as an edit.
std::unique_ptr<cli::Command> issueEditCommand() {
  return NewCommand(
      {.argsUsage = "<number>",
       .metadata = common::Examples(R"(tarn issue edit 23 -R owner/repo --title "New title" --body "New body")",
                                    "tarn issue edit 23 -R owner/repo --add-label bug --remove-assignee alice"),
       .flags = {cli::stringFlag("title", "set issue title", {"t"}), cli::stringFlag("body", "set issue body", {"b"}),
                 cli::stringFlag("due-date", "set or clear issue due date"),
                 cli::stringFlag("type", "set or clear Tarnhold issue type"),
                 cli::int64Flag("project-id", "set project ID"),
                 cli::int64Flag("project-status-id", "set project status ID"),
                 cli::stringListFlag("add-assignee", "add an assignee by login; repeat for multiple users"),
                 cli::stringListFlag("remove-assignee", "remove an assignee by login; repeat for multiple users"),
                 cli::stringListFlag("add-label", "add a label by name; repeat for multiple labels"),
                 cli::stringListFlag("remove-label", "remove a label by name; repeat for multiple labels"),
                 cli::int64ListFlag("add-sub-issue", "add a sub-issue by issue number; repeat for multiple issues"),
                 cli::int64ListFlag("remove-sub-issue",
                                    "remove a sub-issue by issue number; repeat for multiple issues"),
                 cli::boolFlag("replace-parent", "replace an existing parent when adding sub-issues"),
                 flags::DryRun()},
       .action = runEdit});
}

}  // namespace tarn::commands::issue
