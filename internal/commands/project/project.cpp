/*
 * Builds the project command tree and carries out its actions through the repository projects API.
 * Command ties each subcommand to a run function, which calls resolveTarget for the repository and
 * IDs, then gathers and checks its options. The actions that change something branch to
 * target::preview under --dry-run, before --yes is asked for and before common::SDK supplies a
 * client, so a preview needs neither. Otherwise the API call runs and its result is rendered. TRY
 * returns the first failure at once, so the order of statements decides which error the user sees.
 */
#include "internal/commands/project/project.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "platform/http/url.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/projects.hpp"

namespace tarn::commands::project {

namespace cli = platform::cli;
namespace text = platform::text;
using common::NewCommand;
using platform::fail;
using platform::Result;
using tarnhold::Project;
using tarnhold::ProjectColumn;

namespace {

// What a project deletion reports as JSON, for instance {"deleted":true,"project_id":5}.
struct deletedProject {
  bool Deleted = true;
  int64_t ProjectID = 0;
};

// The parameter is unnamed and never read; its type alone selects the overload.
constexpr auto jsonFields(const deletedProject*) {
  using namespace platform::json;
  return fields("deletedProject", field("deleted", &deletedProject::Deleted, Written::Always),
                field("project_id", &deletedProject::ProjectID, Written::Always));
}

// runColumnDelete fills this by position. Swapping ColumnID and ProjectID would still compile and
// would report each ID under the other's name.
struct deletedColumn {
  int64_t ColumnID = 0;
  bool Deleted = true;
  int64_t ProjectID = 0;
};

constexpr auto jsonFields(const deletedColumn*) {
  using namespace platform::json;
  return fields("deletedColumn", field("column_id", &deletedColumn::ColumnID, Written::Always),
                field("deleted", &deletedColumn::Deleted, Written::Always),
                field("project_id", &deletedColumn::ProjectID, Written::Always));
}

// The object one action addresses; IDs are 0 where the command takes none.
struct target {
  // Stays the first member, because resolveTarget initialises it alone by position and leaves both
  // IDs at 0.
  flags::RepoRef repo;
  int64_t projectID = 0;
  int64_t columnID = 0;

  // The IDs are appended piece by piece: GCC 12 at -O3 warns of "/" + a temporary (-Wrestrict).
  std::string projectPath() const {
    // Owner and name are escaped one at a time, so the slashes that join them stay literal.
    // Without a project ID the result is the collection that create posts to, /repos/o/r/projects;
    // with ID 5 it is /repos/o/r/projects/5.
    std::string p = "/repos/" + platform::http::pathSegmentEscape(repo.Owner) + "/" +
                    platform::http::pathSegmentEscape(repo.Name) + "/projects";
    if (projectID > 0) {
      p += '/';
      p += std::to_string(projectID);
    }
    return p;
  }
  std::string columnPath() const {
    // Builds on projectPath, so the project ID must be set for the path to name one board. Project
    // 5 alone gives /repos/o/r/projects/5/columns, used by create; adding column 7 gives
    // /repos/o/r/projects/5/columns/7, used by edit and delete.
    std::string p = projectPath() + "/columns";
    if (columnID > 0) {
      p += '/';
      p += std::to_string(columnID);
    }
    return p;
  }
  // Renders the request an action would make instead of making it. Callers take body and query
  // from the same option object the real call receives, so the two agree; a request without them
  // leaves the defaults.
  Result<> preview(const cli::Command& cmd, std::string method, std::string path,
                   platform::json::RawJSON body = {}, platform::json::Map<std::string> query = {}) const {
    std::string command = cmd.fullName();
    // The trailing space is part of the prefix, so only a whole root name is cut off, never the
    // start of a longer word. What remains is the command as typed after the program name, such as
    // "project column delete".
    const std::string rootPrefix = cmd.root().name + " ";
    if (command.starts_with(rootPrefix)) command.erase(0, rootPrefix.size());
    return common::RenderDryRun(cmd, {.DryRun = true,
                                      .Command = std::move(command),
                                      .Method = std::move(method),
                                      .Path = std::move(path),
                                      .Query = std::move(query),
                                      .Body = std::move(body),
                                      .Repo = common::DryRunRepoFromRef(repo)});
  }
};

// The count is checked before the repository is resolved, the IDs after it.
Result<target> resolveTarget(const cli::Command& cmd, size_t count) {
  if (cmd.NArg() != count) {
    // argsUsage doubles as the error text: a column edit with one ID answers "expected
    // <project-id> <column-id>". When no argument is allowed, RequireNoArgs below words the error
    // about the stray one.
    if (count > 0) return fail("expected " + cmd.argsUsage);
    TRY(common::RequireNoArgs(cmd));
  }
  target t{TRY(flags::ResolveRepo(cmd)).Repo};
  // The project ID is parsed first, so "x 0" complains about the project and not the column. A
  // count of 1 leaves columnID at 0, which columnPath reads as the whole collection.
  if (count >= 1) t.projectID = TRY(common::positiveNumber(cmd.Arg(0), "project ID must be a positive integer"));
  if (count >= 2) t.columnID = TRY(common::positiveNumber(cmd.Arg(1), "column ID must be a positive integer"));
  return t;
}

// Present only when the flag was given, zero values included.
std::optional<std::string> optionalString(const cli::Command& cmd, std::string_view name) {
  return cmd.IsSet(name) ? std::optional<std::string>(cmd.String(name)) : std::nullopt;
}
// --private=false gives an optional that holds false, which is sent; without the flag the optional
// is empty and the field stays out of the body.
std::optional<bool> optionalBool(const cli::Command& cmd, std::string_view name) {
  return cmd.IsSet(name) ? std::optional<bool>(cmd.Bool(name)) : std::nullopt;
}
std::optional<int64_t> optionalInt(const cli::Command& cmd, std::string_view name) {
  return cmd.IsSet(name) ? std::optional<int64_t>(cmd.Int(name)) : std::nullopt;
}

// Shared by the list and the single view. Its order must match the cells of projectRow.
const std::vector<std::string>& projectHeader() {
  static const std::vector<std::string> header{"ID", "TITLE", "STATE", "PRIVATE", "DESCRIPTION"};
  return header;
}

std::vector<std::string> projectRow(const Project& p) {
  return {std::to_string(p.ID), p.Title, p.State, p.Private ? "true" : "false", p.Description};
}

// The header is the first row, so an empty list still yields one row. renderProject therefore
// tests for columns before calling this.
common::Rows columnRows(const platform::json::Entries<ProjectColumn>& columns) {
  common::Rows rows{{"COLUMN ID", "TITLE", "COLOR", "SORTING", "DEFAULT"}};
  for (const auto& c : platform::json::present(columns)) {
    rows.push_back({std::to_string(c.ID), c.Title, c.Color, std::to_string(c.Sorting), c.Default ? "true" : "false"});
  }
  return rows;
}

// The project table, then, when it has columns, an empty line and the column table.
Result<> renderProject(const cli::Command& cmd, const Project& project) {
  common::Rows rows = {projectHeader(), projectRow(project)};
  // Columns may be absent or present but empty; both skip the second table, which would otherwise
  // be a header with nothing under it.
  if (project.Columns && !project.Columns->empty()) {
    // The row without cells prints as the empty line between the tables.
    rows.emplace_back();
    // The vector returned by columnRows lives until the loop ends and nobody else uses it, so its
    // rows can be moved out.
    for (auto& row : columnRows(*project.Columns)) rows.push_back(std::move(row));
  }
  // The project goes along with the rows because JSON output is made from it and not from the
  // table cells.
  return common::RenderList(cmd, rows, project);
}

Result<> renderColumn(const cli::Command& cmd, const ProjectColumn& column) {
  // The table code wants a list, so the column is wrapped in one; the JSON value stays the bare
  // object.
  return common::RenderList(cmd, columnRows({column}), column);
}

Result<> runList(cli::Command& cmd) {
  const target t = TRY(resolveTarget(cmd, 0));
  auto client = TRY(common::SDK(cmd));
  const std::string query = cmd.String("query"), state = cmd.String("state"), sort = cmd.String("sort");
  // Adds the fixed filters to the page options that RenderFetchedList supplies, and passes keep
  // through to the API call. The lambda holds the client, target and filters by reference, so it
  // must not outlive this function. A filter left empty does not appear in the request.
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    tarnhold::ListRepositoryProjectsOptions list{opts.Page, opts.PerPage, query, state, sort};
    return common::pageOf(tarnhold::ListRepositoryProjects(client, t.repo.Owner, t.repo.Name, &list, keep));
  };
  return common::RenderFetchedList(cmd, fetch, projectHeader(), projectRow);
}

Result<> runView(cli::Command& cmd) {
  const target t = TRY(resolveTarget(cmd, 1));
  auto client = TRY(common::SDK(cmd));
  auto project = TRY(tarnhold::GetRepositoryProject(client, t.repo.Owner, t.repo.Name, t.projectID));
  return renderProject(cmd, project.Value);
}

Result<> runCreate(cli::Command& cmd) {
  const target t = TRY(resolveTarget(cmd, 0));
  // The title is read directly because its flag is required. The other fields go through the
  // optional helpers, so --template-type 0 is sent while leaving the flag out sends nothing.
  tarnhold::CreateRepositoryProjectOption opt{.Title = cmd.String("title"),
                                              .Description = optionalString(cmd, "description"),
                                              .Private = optionalBool(cmd, "private"),
                                              .TemplateType = optionalInt(cmd, "template-type")};
  // projectID is still 0 here, so the path is the collection.
  if (common::DryRun(cmd)) return t.preview(cmd, "POST", t.projectPath(), TRY(common::dryRunBody(opt)));
  auto client = TRY(common::SDK(cmd));
  auto created = TRY(tarnhold::CreateRepositoryProject(client, t.repo.Owner, t.repo.Name, opt));
  return renderProject(cmd, created.Value);
}

Result<> runEdit(cli::Command& cmd) {
  const target t = TRY(resolveTarget(cmd, 1));
  tarnhold::UpdateRepositoryProjectOption opt{.Title = optionalString(cmd, "title"),
                                              .Description = optionalString(cmd, "description"),
                                              .Private = optionalBool(cmd, "private"),
                                              .State = optionalString(cmd, "state")};
  // Tests whether a field was given, not its value, so --private=false alone is a valid edit. The
  // check precedes the dry-run branch, so previewing an edit without fields fails as well.
  if (!opt.Title && !opt.Description && !opt.Private && !opt.State) {
    return fail("at least one project field is required");
  }
  if (common::DryRun(cmd)) return t.preview(cmd, "PATCH", t.projectPath(), TRY(common::dryRunBody(opt)));
  auto client = TRY(common::SDK(cmd));
  auto updated = TRY(tarnhold::UpdateRepositoryProject(client, t.repo.Owner, t.repo.Name, t.projectID, opt));
  return renderProject(cmd, updated.Value);
}

Result<> runDelete(cli::Command& cmd) {
  const target t = TRY(resolveTarget(cmd, 1));
  if (common::DryRun(cmd)) return t.preview(cmd, "DELETE", t.projectPath());
  // Placed after the preview, which needs no confirmation, and before the client, so a missing
  // --yes is reported even when there is no login.
  if (!cmd.Bool("yes")) return fail("--yes is required to delete a project");
  auto client = TRY(common::SDK(cmd));
  TRY(tarnhold::DeleteRepositoryProject(client, t.repo.Owner, t.repo.Name, t.projectID));
  // Text output shows the message; JSON output shows the object with the ID.
  return common::Success(cmd, "Deleted project", deletedProject{true, t.projectID});
}

Result<> runColumnCreate(cli::Command& cmd) {
  const target t = TRY(resolveTarget(cmd, 1));
  tarnhold::CreateProjectColumnOption opt{.Title = cmd.String("title"), .Color = optionalString(cmd, "color")};
  // Only the project ID is set, so columnPath ends in /columns.
  if (common::DryRun(cmd)) return t.preview(cmd, "POST", t.columnPath(), TRY(common::dryRunBody(opt)));
  auto client = TRY(common::SDK(cmd));
  auto created = TRY(tarnhold::CreateProjectColumn(client, t.repo.Owner, t.repo.Name, t.projectID, opt));
  return renderColumn(cmd, created.Value);
}

Result<> runColumnEdit(cli::Command& cmd) {
  const target t = TRY(resolveTarget(cmd, 2));
  tarnhold::UpdateProjectColumnOption opt{.Title = optionalString(cmd, "title"),
                                          .Color = optionalString(cmd, "color"),
                                          .Default = optionalBool(cmd, "default"),
                                          .Sorting = optionalInt(cmd, "sorting")};
  // As in runEdit, presence is what counts: --sorting 0 or --default=false is enough.
  if (!opt.Title && !opt.Color && !opt.Default && !opt.Sorting) return fail("at least one column field is required");
  if (common::DryRun(cmd)) return t.preview(cmd, "PATCH", t.columnPath(), TRY(common::dryRunBody(opt)));
  auto client = TRY(common::SDK(cmd));
  auto updated =
      TRY(tarnhold::UpdateProjectColumn(client, t.repo.Owner, t.repo.Name, t.projectID, t.columnID, opt));
  return renderColumn(cmd, updated.Value);
}

Result<> runColumnDelete(cli::Command& cmd) {
  const target t = TRY(resolveTarget(cmd, 2));
  tarnhold::DeleteProjectColumnOptions opts{.TaskAction = optionalBool(cmd, "task-action"),
                                            .MoveStatusID = optionalInt(cmd, "move-status-id")};
  // A missing --task-action is treated as false for the checks, but opts keeps it empty, so it is
  // not sent as task_action=false.
  const bool moveTasks = opts.TaskAction.value_or(false);
  // Either both flags ask for a move or neither does. --task-action alone, --move-status-id 8
  // alone, and --task-action=false with an ID of 8 all fail; --task-action=false alone passes.
  if (moveTasks != opts.MoveStatusID.has_value()) {
    return fail("--task-action=true and --move-status-id must be supplied together");
  }
  // The check above ensures that MoveStatusID holds a value whenever moveTasks is true, so it can
  // be dereferenced here. When deleting column 7, a destination of 7 or of 0 is refused.
  if (moveTasks && (*opts.MoveStatusID < 1 || *opts.MoveStatusID == t.columnID)) {
    return fail("--move-status-id must identify a different column with a positive ID");
  }
  if (common::DryRun(cmd)) {
    platform::json::Map<std::string> query;
    // Shows the parameters of the real request, taking the first value of each key. The map is
    // created with the first key, so a deletion without options previews with no query at all.
    for (const auto& [key, values] : opts.query()) {
      if (!query) query.emplace();
      (*query)[key] = values.front();
    }
    return t.preview(cmd, "DELETE", t.columnPath(), {}, std::move(query));
  }
  if (!cmd.Bool("yes")) return fail("--yes is required to delete a column");
  auto client = TRY(common::SDK(cmd));
  TRY(tarnhold::DeleteProjectColumn(client, t.repo.Owner, t.repo.Name, t.projectID, t.columnID, &opts));
  return common::Success(cmd, "Deleted column", deletedColumn{t.columnID, true, t.projectID});
}

// A text flag whose value must be one of the choices, exactly.
cli::Flag choiceFlag(std::string name, const std::string& usage, std::vector<std::string> choices) {
  // Must be joined before choices is moved into the validator below. The same text serves the
  // usage line and the error.
  const std::string joined = text::join(choices, ", ");
  cli::Flag f = cli::stringFlag(name, usage + " (" + joined + ")");
  // The validator outlives this function inside the returned flag, so it captures its own strings
  // and not references.
  f.validator = [name, joined, choices = std::move(choices)](std::string_view value) -> Result<> {
    for (const auto& choice : choices) {
      // Case counts, so "Open" does not match "open"; an empty value matches nothing and is
      // refused too.
      if (value == choice) return {};
    }
    return fail(fmt::format("--{} must be one of {}", name, joined));
  };
  return f;
}

// Sent as typed; only a title with nothing but white space is refused.
cli::Flag titleFlag(bool required) {
  cli::Flag f = cli::stringFlag("title", "project or column title");
  // Create passes true. Edit passes false, where a missing title means that it stays as it is.
  f.required = required;
  // The trimmed text is used for the test alone. Because an empty value fails as well, an edit
  // cannot clear a title, whereas an empty description is accepted and sent.
  f.validator = [](std::string_view value) -> Result<> {
    if (text::trimSpace(value).empty()) return fail("--title must contain a non-whitespace character");
    return {};
  };
  return f;
}

// The alias lets -y confirm as --yes does.
cli::Flag yesFlag() { return cli::boolFlag("yes", "confirm deletion", {"y"}); }

// Each argsUsage must name as many IDs as the action passes to resolveTarget, since a wrong count
// is answered with that text.
std::unique_ptr<cli::Command> columnCommand() {
  auto group = NewCommand({.name = "column", .usage = "Manage board columns"});
  group->add(NewCommand({.name = "create",
                         .usage = "Create a board column",
                         .argsUsage = "<project-id>",
                         .flags = {titleFlag(true), cli::stringFlag("color", "column color"), flags::DryRun()},
                         .action = runColumnCreate}));
  group->add(NewCommand({.name = "edit",
                         .usage = "Change a board column",
                         .argsUsage = "<project-id> <column-id>",
                         .flags = {titleFlag(false), cli::stringFlag("color", "column color"),
                                   cli::boolFlag("default", "set whether this is the default column"),
                                   cli::intFlag("sorting", "column position"), flags::DryRun()},
                         .action = runColumnEdit}));
  group->add(NewCommand(
      {.name = "delete",
       .usage = "Delete a board column",
       .argsUsage = "<project-id> <column-id>",
       .flags = {cli::boolFlag("task-action",
                               "true moves tasks to --move-status-id, false removes tasks from the project"),
                 cli::int64Flag("move-status-id", "destination column ID when moving tasks"), yesFlag(),
                 flags::DryRun()},
       .action = runColumnDelete}));
  return group;
}

}  // namespace

// Builds a new tree on each call and gives it to the caller. As in columnCommand, each argsUsage
// has to agree with the count its action expects.
std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {});
  auto listFlags = flags::PaginationFlags();
  listFlags.push_back(cli::stringFlag("query", "search projects"));
  // "all" is a filter for listing and not a state a project can be given, so the --state of edit
  // below leaves it out.
  listFlags.push_back(choiceFlag("state", "project state", {"open", "closed", "all"}));
  listFlags.push_back(choiceFlag("sort", "sort order",
                                 {"newest", "oldest", "recentupdate", "leastupdate", "alphabetically",
                                  "reversealphabetically"}));
  group->add(NewCommand({.name = "list", .usage = "List repository projects", .flags = std::move(listFlags), .action = runList}));
  group->add(NewCommand({.name = "create",
                         .usage = "Create a repository project",
                         .flags = {titleFlag(true), cli::stringFlag("description", "project description"),
                                   cli::boolFlag("private", "make the project private"),
                                   cli::intFlag("template-type", "use 1 for Kanban columns, omit for no columns"),
                                   flags::DryRun()},
                         .action = runCreate}));
  group->add(NewCommand({.name = "view",
                         .usage = "View a project and its columns",
                         .argsUsage = "<project-id>",
                         .action = runView}));
  group->add(NewCommand({.name = "edit",
                         .usage = "Edit a repository project",
                         .argsUsage = "<project-id>",
                         .flags = {titleFlag(false), cli::stringFlag("description", "new project description"),
                                   cli::boolFlag("private", "set project privacy"),
                                   choiceFlag("state", "new project state", {"open", "closed"}), flags::DryRun()},
                         .action = runEdit}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete a repository project",
                         .argsUsage = "<project-id>",
                         .flags = {yesFlag(), flags::DryRun()},
                         .action = runDelete}));
  group->add(columnCommand());
  return group;
}

}  // namespace tarn::commands::project
