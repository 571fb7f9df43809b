/*
 * Answers two questions about a command path such as "issue bulk update": whether it has a
 * preview, and whether it counts as changing data. Two constant arrays are the only source; the
 * lookups and the listings are each built from them on first use and then kept for the rest of the
 * run. Every path in the preview array is also in the destructive one, but not the reverse: "repo
 * delete" is destructive and has no preview.
 */
#include "internal/capabilities/capabilities.hpp"

#include <iterator>
#include <set>

namespace tarn::capabilities {

namespace {

// A group that adds a command with a preview or one that changes data adds its path here.
// Constant arrays: start-up pays for every global that must be built, and most runs never ask.
constexpr std::string_view kDryRun[] = {
    "project create",
    "project edit",
    "project delete",
    "project column create",
    "project column edit",
    "project column delete",
    "issue bulk update",
    "issue bulk delete",
    "webhook create",
    "webhook edit",
    "webhook delete",
    "team create",
    "run cancel",
    "run rerun",
    "issue attachments upload",
    "issue attachments delete",
    "issue comments attachments upload",
    "issue comments attachments delete",
    "issue development link",
    "issue development unlink",
    "repo create",
    "pr create",
    "release create",
    "secret set",
    "variable set",
    "issue create",
    "issue edit",
    "issue close",
    "issue reopen",
    "issue react",
    "label create",
    "label edit",
    "pr comments create",
    "pr review",
    "pr reviews delete",
    "pr reviews submit",
    "repo migrate",
};

// "email add" is deliberately not here, although "favorite add" is.
constexpr std::string_view kDestructive[] = {
    "project create",
    "project edit",
    "project delete",
    "project column create",
    "project column edit",
    "project column delete",
    "issue bulk update",
    "issue bulk delete",
    "team create",
    "run cancel",
    "run rerun",
    "issue attachments upload",
    "issue attachments delete",
    "issue comments attachments upload",
    "issue comments attachments delete",
    "issue development link",
    "issue development unlink",
    "artifact delete",
    "email delete",
    "favorite add",
    "favorite remove",
    "issue comments create",
    "issue comments edit",
    "issue comments delete",
    "issue reactions create",
    "issue reactions delete",
    "issue create",
    "issue edit",
    "issue close",
    "issue reopen",
    "issue react",
    "label create",
    "label edit",
    "pr create",
    "pr edit",
    "pr comments create",
    "pr review",
    "pr reviews delete",
    "pr reviews submit",
    "pr update-branch",
    "release create",
    "release edit",
    "release delete",
    "release delete-by-tag",
    "release upload",
    "release delete-asset",
    "repo create",
    "repo migrate",
    "repo edit",
    "repo delete",
    "repo contents put",
    "repo contents delete",
    "repo collaborators add",
    "repo fork",
    "repo refs create",
    "repo refs delete",
    "repo git-commit",
    "repo tree create",
    "secret set",
    "secret delete",
    "team repo-permission",
    "variable set",
    "variable delete",
    "webhook create",
    "webhook edit",
    "webhook delete",
    "run links create",
    "workflow run",
    "runner repo delete",
    "runner org delete",
    "runner repo registration-token",
    "runner org registration-token",
    "pages deploy",
};

using PathSet = std::set<std::string, std::less<>>;

// Built on the first call and then shared; initialisation of a local static is thread-safe.
// PathSet's std::less<> lets contains take a string_view without building a std::string for each
// lookup.
const PathSet& dryRunSet() {
  static const PathSet paths(std::begin(kDryRun), std::end(kDryRun));
  return paths;
}

// Kept apart from dryRunSet so that asking one question does not pay for building the other set.
const PathSet& destructiveSet() {
  static const PathSet paths(std::begin(kDestructive), std::end(kDestructive));
  return paths;
}

}  // namespace

// The whole path must match exactly: "project create" is found, while "project" alone or a path
// with an extra blank is not. An unknown path gives false, so a command left out of the array is
// reported as having no preview.
bool SupportsDryRun(std::string_view path) { return dryRunSet().contains(path); }
// Here too an unlisted path gives false, so a new command that changes data is not reported as
// destructive until its path is added.
bool Destructive(std::string_view path) { return destructiveSet().contains(path); }

// Keeps the order of the array, starting with "project create", where the set would sort "issue
// attachments delete" first. A path entered twice would show up twice here, although the set would
// drop the repeat.
const std::vector<std::string>& DryRunPaths() {
  static const std::vector<std::string> paths(std::begin(kDryRun), std::end(kDryRun));
  return paths;
}

// Returns a reference to the one shared vector, so callers can go through it repeatedly without a
// copy being made.
const std::vector<std::string>& DestructivePaths() {
  static const std::vector<std::string> paths(std::begin(kDestructive), std::end(kDestructive));
  return paths;
}

}  // namespace tarn::capabilities
