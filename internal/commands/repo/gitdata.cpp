/*
 * Implements the refs, git-commit and tree commands, which work on git references, commit objects
 * and trees through the Tarnhold client. Three pure helpers turn flag text into request values,
 * the handlers check arguments and call the SDK, and small row builders shape the answers for the
 * table. The record itself travels beside the rows, so JSON output keeps fields the table drops.
 * Within a handler the order of the checks decides which error the user sees first, and the tests
 * pin that order.
 */
#include <map>
#include <optional>

#include "internal/commands/repo/gitdata.hpp"
#include "internal/commands/repo/shared.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/git.hpp"
#include "tarnhold/repositories.hpp"

namespace tarn::commands::repo {

namespace cli = platform::cli;
namespace text = platform::text;
using common::NewCommand;
using platform::fail;
using platform::Result;

Result<std::string> createGitRef(const std::string& ref, const std::string& branch, const std::string& sha) {
  // Only the check matters here. The SHA is not part of the result, so the caller has to put it
  // into the request itself.
  TRY(common::requiredValue(sha, "--sha"));
  if (!ref.empty() && !branch.empty()) return fail("--ref and --branch are mutually exclusive");
  if (!branch.empty()) {
    // Without this guard refs/heads/x would turn into refs/heads/refs/heads/x.
    if (text::startsWith(branch, "refs/")) return fail("--branch must be a branch name, not a full ref");
    // The name is not trimmed: " feature" gives "refs/heads/ feature".
    return "refs/heads/" + branch;
  }
  if (!ref.empty()) {
    // The branch is empty from here on. A full name such as refs/tags/v1 passes unchanged, while
    // heads/x is refused rather than completed, which makes --ref the way to create a tag.
    if (!text::startsWith(ref, "refs/")) return fail("--ref must start with refs/");
    return ref;
  }
  return fail("--ref or --branch is required");
}

std::vector<std::string> splitCSV(const std::string& value) {
  std::vector<std::string> out;
  if (value.empty()) return out;
  for (const auto& piece : text::split(value, ",")) {
    // Trimming comes before the emptiness test, so a piece of blanks is dropped too: " a , ,b,, c
    // ," gives a, b, c. Order and duplicates are kept.
    std::string trimmed = text::trimSpace(piece);
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  return out;
}

platform::json::Entries<tarnhold::TreeEntry> parseTreeEntries(const std::string& value) {
  platform::json::Entries<tarnhold::TreeEntry> entries;
  if (value.empty()) return entries;
  for (const auto& piece : text::split(value, ";")) {
    auto fields = text::split(piece, ",");
    // Short pieces are passed over without an error, which also absorbs a trailing semicolon. The
    // guard keeps the four index reads below in range; a fifth field is ignored, so
    // "a.txt,100644,blob,s1,extra" still yields a full entry.
    if (fields.size() < 4) continue;
    tarnhold::TreeEntry entry;
    entry.Path = text::trimSpace(fields[0]);
    entry.Mode = text::trimSpace(fields[1]);
    entry.Type = text::trimSpace(fields[2]);
    entry.SHA = text::trimSpace(fields[3]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

namespace {

common::Rows refRows(const platform::json::Entries<tarnhold::GitReference>& refs) {
  common::Rows rows = {{"REF", "TYPE", "SHA"}};
  for (const auto& r : platform::json::present(refs)) {
    // A reference may arrive without its object. Both cells then become empty strings, so the row
    // keeps its three columns and nothing null is read.
    rows.push_back({r.Ref, r.Object ? r.Object->Type : "", r.Object ? r.Object->SHA : ""});
  }
  return rows;
}

common::Rows treeRows(const tarnhold::GitTree& tree) {
  common::Rows rows = {{"PATH", "MODE", "TYPE", "SHA"}};
  // Covers a tree list that is absent as well as one that is empty, and must precede the loop. The
  // single row carries the tree's own SHA in the last column, so the user still sees which tree
  // was read or created.
  if (!tree.Tree || tree.Tree->empty()) {
    rows.push_back({"", "", "", tree.SHA});
    return rows;
  }
  for (const auto& e : platform::json::present(tree.Tree)) rows.push_back({e.Path, e.Mode, e.Type, e.SHA});
  return rows;
}

Result<> runRefGet(cli::Command& cmd) {
  auto rc = TRY(repoContextAndSDK(cmd));
  const std::string ref = TRY(common::requiredArg(cmd, 0, "git ref"));
  auto found = TRY(tarnhold::GetGitReference(rc.Client, rc.Repo.Owner, rc.Repo.Name, ref)).Value;
  // The record is wrapped in a one-element list to share refRows with the list command, but it is
  // passed on bare, so JSON output is an object and not an array.
  return common::RenderList(cmd, refRows({found}), found);
}

Result<> runRefList(cli::Command& cmd) {
  auto rc = TRY(repoContextAndSDK(cmd));
  const std::string prefix = TRY(common::requiredArg(cmd, 0, "git ref prefix"));
  auto refs = TRY(tarnhold::ListMatchingGitReferences(rc.Client, rc.Repo.Owner, rc.Repo.Name, prefix)).Value;
  return common::RenderList(cmd, refRows(common::itemsOf(refs)), common::itemsOf(refs));
}

Result<> runRefCreate(cli::Command& cmd) {
  auto rc = TRY(repoAndSDK(cmd));
  tarnhold::CreateGitReferenceOption option;
  // All rules about the three flags are settled here, before the request; the SHA is then read
  // again because createGitRef returns just the name.
  option.Ref = TRY(createGitRef(cmd.String("ref"), cmd.String("branch"), cmd.String("sha")));
  option.SHA = cmd.String("sha");
  auto created = TRY(tarnhold::CreateGitReference(rc.Client, rc.Repo.Owner, rc.Repo.Name, option)).Value;
  return common::RenderList(cmd, refRows({created}), created);
}

Result<> runRefDelete(cli::Command& cmd) {
  auto rc = TRY(repoContextAndSDK(cmd));
  const std::string ref = TRY(common::requiredArg(cmd, 0, "git ref"));
  // The confirmation is tested after the reference and before the call, so a missing reference is
  // reported even when --yes is given, and without --yes nothing is deleted.
  if (!cmd.Bool("yes")) return fail("git ref deletion requires --yes");
  TRY(tarnhold::DeleteGitReference(rc.Client, rc.Repo.Owner, rc.Repo.Name, ref));
  // The delete call yields no record to show, so the message and the JSON form are built from the
  // argument: tags/v1 prints as {"deleted":"tags/v1"}.
  return common::Success(cmd, "Deleted git ref " + ref, std::map<std::string, std::string>{{"deleted", ref}});
}

Result<> runGitCommitCreate(cli::Command& cmd) {
  // Stray arguments are refused before the repository and login are looked up, so this error
  // appears even for a user who is not logged in.
  TRY(common::RequireNoArgs(cmd));
  auto rc = TRY(repoAndSDK(cmd));
  tarnhold::CreateGitCommitOptions option;
  option.Message = TRY(common::requiredValue(cmd.String("message"), "--message"));
  option.Tree = cmd.String("tree");
  // Parents is assigned only when a piece survives the split. With " , " it stays unset, and the
  // request body has no parents field.
  if (auto parents = splitCSV(cmd.String("parents")); !parents.empty()) option.Parents = std::move(parents);
  auto commit = TRY(tarnhold::CreateGitCommit(rc.Client, rc.Repo.Owner, rc.Repo.Name, option)).Value;
  return common::RenderList(cmd, commitRows({commit}), commit);
}

Result<> runTreeGet(cli::Command& cmd) {
  auto rc = TRY(repoAndSDK(cmd));
  const std::string sha = TRY(common::requiredArg(cmd, 0, "tree sha"));
  // Three states are needed: unset leaves the query out, while --recursive and --recursive=false
  // each send their value. A plain bool could not tell an omitted flag from an explicit false.
  std::optional<bool> recursive;
  if (cmd.IsSet("recursive")) recursive = cmd.Bool("recursive");

  auto merged =
      TRY(common::FetchEnvelope(cmd, &tarnhold::GitTree::Tree, [&](tarnhold::ListOptions* paging, const auto& keep) {
        tarnhold::GetGitTreeOptions opts;
        // Page and size must be copied from paging on every call; fixed values would fetch the
        // same page again.
        opts.Page = paging->Page;
        opts.PerPage = paging->PerPage;
        opts.Recursive = recursive;
        return tarnhold::GetGitTreeWithOptions(rc.Client, rc.Repo.Owner, rc.Repo.Name, sha, &opts, keep);
      }));
  return common::RenderList(cmd, treeRows(merged), merged);
}

Result<> runTreeCreate(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto rc = TRY(repoAndSDK(cmd));
  tarnhold::CreateTreeOptions option;
  option.BaseTree = cmd.String("base-tree");
  // Follows the same rule as the parents: if no entry parses, Tree stays unset, and a bare "tree
  // create" sends {}.
  if (auto entries = parseTreeEntries(cmd.String("tree-entry")); !entries.empty()) option.Tree = std::move(entries);
  auto tree = TRY(tarnhold::CreateGitTree(rc.Client, rc.Repo.Owner, rc.Repo.Name, option)).Value;
  return common::RenderList(cmd, treeRows(tree), tree);
}

}  // namespace

CommandPtr refsCommand() {
  auto group = NewCommand({.name = "refs",
                           .usage = "Work with git references",
                           .usageText = "  tarn repo refs <command> [flags] <ref>",
                           .metadata = common::Examples("tarn repo refs get heads/main -R owner/repo",
                                                        "tarn repo refs list heads -R owner/repo",
                                                        "tarn repo refs create -R owner/repo --branch feature --sha abc123",
                                                        "tarn repo refs delete heads/feature -R owner/repo --yes")});
  group->add(NewCommand({.name = "get",
                         .usage = "Get git reference",
                         .argsUsage = "<ref>",
                         .category = "TARGETED COMMANDS",
                         .action = runRefGet}));
  group->add(NewCommand({.name = "list",
                         .usage = "List matching git references",
                         .argsUsage = "<ref-prefix>",
                         .category = "TARGETED COMMANDS",
                         .action = runRefList}));
  group->add(NewCommand({.name = "create",
                         .usage = "Create git reference; requires --sha and --ref or --branch",
                         .usageText = "  tarn repo refs create --sha <sha> (--ref refs/heads/name | --branch name) [flags]",
                         .category = "MUTATING COMMANDS",
                         .metadata = common::Examples("tarn repo refs create -R owner/repo --branch feature --sha abc123",
                                                      "tarn repo refs create -R owner/repo --ref refs/tags/v1.0.0 --sha abc123"),
                         .flags = {cli::stringFlag("ref", "full ref name starting with refs/"),
                                   cli::stringFlag("branch", "branch name shorthand for refs/heads/<branch>"),
                                   cli::stringFlag("sha", "target commit SHA (required)")},
                         .action = runRefCreate}));
  // The extra name makes -y a short form of --yes.
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete git reference; requires --yes",
                         .argsUsage = "<ref>",
                         .category = "DESTRUCTIVE COMMANDS",
                         .flags = {cli::boolFlag("yes", "confirm git ref deletion (required)", {"y"})},
                         .action = runRefDelete}));
  return group;
}

CommandPtr gitCommitCommand() {
  return NewCommand({.name = "git-commit",
                     .usage = "Create a git commit object",
                     .flags = {cli::stringFlag("message", ""), cli::stringFlag("tree", ""),
                               cli::stringFlag("parents", "comma-separated parent SHAs")},
                     .action = runGitCommitCreate});
}

CommandPtr treeCommand() {
  auto group = NewCommand({.name = "tree", .usage = "Work with git trees"});
  // withPaging adds the paging flags, such as --per-page and --limit, that the merged fetch works
  // with.
  group->add(NewCommand({.name = "get",
                         .usage = "Get git tree",
                         .argsUsage = "<sha>",
                         .flags = withPaging({cli::boolFlag("recursive", "recursively list tree entries")}),
                         .action = runTreeGet}));
  group->add(NewCommand({.name = "create",
                         .usage = "Create git tree",
                         .flags = {cli::stringFlag("base-tree", ""),
                                   cli::stringFlag("tree-entry", "path,mode,type,sha entries separated by semicolon")},
                         .action = runTreeCreate}));
  return group;
}

}  // namespace tarn::commands::repo
