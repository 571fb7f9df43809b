/*
 * Builds the label command group and runs its list, create, view and edit actions. Each action
 * resolves the repository, checks its arguments and flags, and then asks for a client, so a bad
 * value is reported before a missing token. Create and edit can stop at a preview between the
 * checks and the client. Edit may have to read the label before updating it, because the rule for
 * a new name depends on whether the stored label is exclusive. List and the single-label actions
 * share one header and one row builder.
 */
#include "internal/commands/label/label.hpp"

#include <optional>
#include <string>
#include <vector>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "platform/http/url.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/labels.hpp"

namespace tarn::commands::label {

namespace cli = platform::cli;
namespace text = platform::text;
using common::NewCommand;
using platform::fail;
using platform::Result;
using tarnhold::Label;

namespace {

constexpr size_t kMaxName = 40;
constexpr size_t kMaxDescription = 100;

// What create, view and edit act on. For create the name is that of the label to be made, for the
// other two that of an existing one.
struct labelRef {
  flags::RepoRef repo;
  std::string name;  // trimmed
};

// The repository is resolved before the arguments are counted, so its error wins when both are
// wrong. The name is trimmed before the required check, so three blanks fail as a missing name.
Result<labelRef> labelRefAndName(const cli::Command& cmd) {
  auto resolved = TRY(flags::ResolveRepo(cmd));
  if (cmd.NArg() != 1) return fail("exactly one label name is required");
  std::string name = TRY(common::requiredValue(text::trimSpace(cmd.Arg(0)), "label name"));
  return labelRef{resolved.Repo, std::move(name)};
}

// Lengths count code points of the value as typed.
Result<> validateLabelName(const std::string& name, bool exclusive) {
  // Emptiness is judged on the trimmed text but length on the untrimmed one: 39 letters with a
  // blank on each side count 41 and fail. Names from labelRefAndName arrive trimmed, a --name
  // value does not.
  if (text::trimSpace(name).empty() || text::runeCount(name) > kMaxName) {
    return fail("label name must contain 1 to 40 characters");
  }
  if (exclusive) {
    // The cut is at the first slash, so "a/b/c" passes with scope "a" and value "b/c", while
    // "area/ " fails on its blank value.
    auto slash = name.find('/');
    if (slash == std::string::npos || text::trimSpace(name.substr(0, slash)).empty() ||
        text::trimSpace(name.substr(slash + 1)).empty()) {
      return fail("exclusive label name must use <scope>/<value> with non-empty parts");
    }
  }
  return {};
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One leading "#" is optional and is skipped only in the local view, so the caller's string still
// carries it. "##ff" leaves "#ff", which has the right length and then fails on its first
// character. An empty colour fails the length test, which is how create reports a missing --color.
Result<> validateLabelColor(const std::string& color) {
  std::string_view digits = color;
  if (digits.starts_with('#')) digits.remove_prefix(1);
  if (digits.size() != 3 && digits.size() != 6) {
    return fail("label color is required and must contain 3 or 6 hexadecimal digits");
  }
  for (char c : digits) {
    if (!isHexDigit(c)) return fail("label color must contain hexadecimal digits");
  }
  return {};
}

Result<> validateDescription(const std::string& description) {
  if (text::runeCount(description) > kMaxDescription) {
    return fail("label description must be at most 100 characters");
  }
  return {};
}

// The first failure is returned, so this order decides which message is shown when several values
// are bad.
Result<> validateLabel(const std::string& name, const std::string& color, const std::string& description,
                       bool exclusive) {
  TRY(validateLabelName(name, exclusive));
  TRY(validateLabelColor(color));
  return validateDescription(description);
}

// The columns must stay in the order in which labelRow fills its cells.
const std::vector<std::string>& labelHeader() {
  static const std::vector<std::string> header{"ID", "NAME", "COLOR", "EXCLUSIVE", "ARCHIVED", "DESCRIPTION"};
  return header;
}

std::vector<std::string> labelRow(const Label& l) {
  return {std::to_string(l.ID), l.Name, l.Color, l.Exclusive ? "true" : "false", l.IsArchived ? "true" : "false",
          l.Description};
}

// Passes both a one-row table and the label itself, so JSON output is a single object and not a
// list.
Result<> renderLabel(const cli::Command& cmd, const Label& label) {
  return common::RenderList(cmd, {labelHeader(), labelRow(label)}, label);
}

// Previews only: owner and name as they are.
std::string labelCollectionPath(const flags::RepoRef& repo) {
  return "/repos/" + repo.Owner + "/" + repo.Name + "/labels";
}

Result<> runList(cli::Command& cmd) {
  auto resolved = TRY(flags::ResolveRepo(cmd));
  if (cmd.NArg() > 0) return fail("label list accepts no positional arguments");
  auto client = TRY(common::SDK(cmd));
  // Passed on unchecked; without the flag it is empty and the query carries no sort.
  const std::string sort = cmd.String("sort");
  // Called for each page that is fetched, with the page and its size in opts. It holds the client,
  // the repository and the sort by reference, so it must not outlive this call.
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    tarnhold::ListRepositoryLabelsOptions list{opts.Page, opts.PerPage, sort};
    return common::pageOf(tarnhold::ListRepositoryLabels(client, resolved.Repo.Owner, resolved.Repo.Name, &list, keep));
  };
  return common::RenderFetchedList(cmd, fetch, labelHeader(), labelRow);
}

Result<> runCreate(cli::Command& cmd) {
  const labelRef ref = TRY(labelRefAndName(cmd));
  tarnhold::CreateRepositoryLabelOption opt{.Name = ref.name,
                                            .Color = cmd.String("color"),
                                            .Description = cmd.String("description"),
                                            .Exclusive = cmd.Bool("exclusive"),
                                            .IsArchived = cmd.Bool("archived")};
  TRY(validateLabel(opt.Name, opt.Color, opt.Description, opt.Exclusive));
  // Placed after the checks and before the client: a preview needs no token, yet refuses the same
  // values as a real run.
  if (common::DryRun(cmd)) {
    return common::RenderDryRun(cmd, {.DryRun = true,
                                      .Command = "label create",
                                      .Method = "POST",
                                      .Path = labelCollectionPath(ref.repo),
                                      .Body = TRY(common::dryRunBody(opt)),
                                      .Repo = common::DryRunRepoFromRef(ref.repo)});
  }
  auto client = TRY(common::SDK(cmd));
  auto created = TRY(tarnhold::CreateRepositoryLabel(client, ref.repo.Owner, ref.repo.Name, opt));
  return renderLabel(cmd, created.Value);
}

Result<> runView(cli::Command& cmd) {
  const labelRef ref = TRY(labelRefAndName(cmd));
  auto client = TRY(common::SDK(cmd));
  auto label = TRY(tarnhold::GetRepositoryLabel(client, ref.repo.Owner, ref.repo.Name, ref.name));
  return renderLabel(cmd, label.Value);
}

Result<> runEdit(cli::Command& cmd) {
  const labelRef ref = TRY(labelRefAndName(cmd));
  tarnhold::UpdateRepositoryLabelOption opt;
  // A field is set only when its flag was given, so --description "" or --archived=false is a
  // change of its own, while a flag left out stays out of the body.
  if (cmd.IsSet("name")) opt.Name = cmd.String("name");
  if (cmd.IsSet("color")) opt.Color = cmd.String("color");
  if (cmd.IsSet("description")) opt.Description = cmd.String("description");
  if (cmd.IsSet("exclusive")) opt.Exclusive = cmd.Bool("exclusive");
  if (cmd.IsSet("archived")) opt.IsArchived = cmd.Bool("archived");
  if (!opt.Name && !opt.Color && !opt.Description && !opt.Exclusive && !opt.IsArchived) {
    return fail("at least one label field is required");
  }
  // Without --exclusive only emptiness and length are tested here; the scope rule waits for the
  // read below.
  if (opt.Name) TRY(validateLabelName(*opt.Name, opt.Exclusive.value_or(false)));
  if (opt.Color) TRY(validateLabelColor(*opt.Color));
  if (opt.Description) TRY(validateDescription(*opt.Description));
  // Making a label exclusive without renaming it puts its present name under the scope rule:
  // "area" fails here, "area/ui" passes.
  if (opt.Exclusive.value_or(false) && !opt.Name) TRY(validateLabelName(ref.name, true));
  // Whether a new name needs the scope/value form depends on the label as it is now.
  const bool readFirst = opt.Name && !opt.Exclusive;

  // The label name is escaped as one segment, so "s/v" shows as s%2Fv. Only the previews use this
  // path; the library calls take the plain name.
  const std::string path = labelCollectionPath(ref.repo) + "/" + platform::http::pathSegmentEscape(ref.name);
  if (common::DryRun(cmd)) {
    auto body = TRY(common::dryRunBody(opt));
    common::DryRunPreview preview{.DryRun = true,
                                  .Command = "label edit",
                                  .Method = "PATCH",
                                  .Path = path,
                                  .Body = body,
                                  .Repo = common::DryRunRepoFromRef(ref.repo)};
    // The update is sent only if the read succeeds and the new name passes, so the preview shows
    // both requests and ties step 2 to step 1.
    if (readFirst) {
      preview.Steps = std::vector<common::DryRunStep>{
          {.Order = 1, .Method = "GET", .Path = path},
          {.Order = 2, .Method = "PATCH", .Path = path, .Body = body, .RequiresResponseFromStep = 1}};
    }
    return common::RenderDryRun(cmd, std::move(preview));
  }

  auto client = TRY(common::SDK(cmd));
  // Renaming an exclusive "area/ui" to "new" ends here, after the GET and before any PATCH.
  if (readFirst) {
    auto current = TRY(tarnhold::GetRepositoryLabel(client, ref.repo.Owner, ref.repo.Name, ref.name));
    TRY(validateLabelName(*opt.Name, current.Value.Exclusive));
  }
  // The label is addressed by its old name; a new one travels in the body.
  auto updated = TRY(tarnhold::UpdateRepositoryLabel(client, ref.repo.Owner, ref.repo.Name, ref.name, opt));
  return renderLabel(cmd, updated.Value);
}

std::vector<cli::Flag> listFlags() {
  auto list = flags::PaginationFlags();
  list.push_back(cli::stringFlag("sort", ""));
  return list;
}

// The help text only states that a colour is required; validateLabelColor enforces it.
std::vector<cli::Flag> createFlags() {
  return {cli::stringFlag("color", "required: 3 or 6 hex digits, with optional #"),
          cli::stringFlag("description", ""),
          cli::boolFlag("exclusive", "make the label mutually exclusive"),
          cli::boolFlag("archived", "create the label archived"),
          flags::DryRun()};
}

std::vector<cli::Flag> editFlags() {
  return {cli::stringFlag("name", "rename the label"),
          cli::stringFlag("color", ""),
          cli::stringFlag("description", ""),
          cli::boolFlag("exclusive", "set whether the label is mutually exclusive"),
          cli::boolFlag("archived", "set whether the label is archived"),
          flags::DryRun()};
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {.description = "List, create, view, and edit labels in a repository."});
  group->add(NewCommand({.name = "list", .usage = "List labels", .flags = listFlags(), .action = runList}));
  group->add(NewCommand(
      {.name = "create", .usage = "Create a label", .argsUsage = "<name>", .flags = createFlags(), .action = runCreate}));
  group->add(NewCommand({.name = "view", .usage = "View a label", .argsUsage = "<name>", .action = runView}));
  group->add(NewCommand(
      {.name = "edit", .usage = "Edit a label", .argsUsage = "<name>", .flags = editFlags(), .action = runEdit}));
  return group;
}

}  // namespace tarn::commands::label
