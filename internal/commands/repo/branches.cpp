/*
 * Builds the branches, commits, collaborators, fork and languages commands and the handlers behind
 * them. A handler resolves the repository and client into rc, calls the tarnhold library with the
 * owner and name found there, and passes the answer to a shared renderer. List handlers wrap their
 * library call in a fetch callable, which the renderer invokes with the page to ask for. TRY
 * leaves the handler on the first error, so the order of those lines decides which message a user
 * sees when several things are wrong. Flags are looked up by the same string names that the
 * builders at the end declare.
 */
#include <map>
#include <optional>

#include "internal/commands/repo/shared.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/repositories.hpp"

namespace tarn::commands::repo {

namespace cli = platform::cli;
namespace text = platform::text;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

std::string boolCell(bool b) { return b ? "true" : "false"; }

// Serves both the list and the single-branch view, so the two print the same columns. The cells
// must stay in the order of branchHeader; a branch without a commit still gets its SHA cell, left
// blank, so that PROTECTED does not slide one column to the left.
template <class B>
std::vector<std::string> branchRow(const B& branch) {
  return {branch.Name, branch.Commit ? branch.Commit->SHA : "", boolCell(branch.Protected)};
}

const std::vector<std::string>& branchHeader() {
  static const std::vector<std::string> header{"NAME", "SHA", "PROTECTED"};
  return header;
}

// One command with two modes: a name fetches that branch, no name lists them. The argument count
// is checked after the repository and client are resolved, so "branches a b" without a login
// reports the missing token first.
Result<> runBranches(cli::Command& cmd) {
  auto rc = TRY(repoAndSDK(cmd));
  if (cmd.NArg() > 1) return fail("expected at most one branch name");
  // Trimming happens before the mode is chosen: " main " views main, while an argument of blanks
  // only falls through to the list.
  const std::string name = text::trimSpace(cmd.Arg(0));
  // A name wins over the list flags: --query and --protected are accepted beside it but never read
  // on this path.
  if (!name.empty()) {
    auto branch = TRY(tarnhold::GetRepositoryBranch(rc.Client, rc.Repo.Owner, rc.Repo.Name, name)).Value;
    return common::RenderList(cmd, {branchHeader(), branchRow(branch)}, branch);
  }
  // Three states are needed here. Without the flag the optional stays empty and no protected
  // parameter is sent; --protected sends true and --protected=false sends false. A plain bool
  // would make an absent flag look like a request for unprotected branches.
  std::optional<bool> protectedFilter;
  if (cmd.IsSet("protected")) protectedFilter = cmd.Bool("protected");
  // Captures locals by reference, so it must not outlive this call. keep is passed through to the
  // library untouched.
  auto fetch = [&](tarnhold::ListOptions lo, const auto& keep) {
    tarnhold::ListRepositoryBranchesOptions opts;
    opts.Page = lo.Page;
    opts.PerPage = lo.PerPage;
    opts.Query = cmd.String("query");
    opts.Protected = protectedFilter;
    return pageOf(tarnhold::ListRepositoryBranches(rc.Client, rc.Repo.Owner, rc.Repo.Name, &opts, keep));
  };
  // The template argument is spelled out to pick one instantiation of branchRow to pass as a
  // value.
  return common::RenderFetchedList(cmd, fetch, branchHeader(), branchRow<tarnhold::Branch>);
}

// Stray arguments are refused before the repository is looked up, so "commits list x" gets the
// argument error even with no login.
Result<> runCommitsList(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto rc = TRY(repoAndSDK(cmd));
  auto fetch = [&](tarnhold::ListOptions lo, const auto& keep) {
    tarnhold::ListCommitsOptions opts;
    opts.Page = lo.Page;
    opts.PerPage = lo.PerPage;
    // An empty value, as from --sha=, ends up as no parameter in the request, so the flags need no
    // IsSet check here.
    opts.SHA = cmd.String("sha");
    opts.Path = cmd.String("path");
    return pageOf(tarnhold::ListRepositoryCommits(rc.Client, rc.Repo.Owner, rc.Repo.Name, &opts, keep));
  };
  return common::RenderFetchedList(cmd, fetch, commitHeader(), commitRow);
}

Result<> runCommitView(cli::Command& cmd) {
  auto rc = TRY(repoAndSDK(cmd));
  const std::string sha = TRY(common::requiredArg(cmd, 0, "commit sha"));
  auto commit = TRY(tarnhold::GetRepositoryCommit(rc.Client, rc.Repo.Owner, rc.Repo.Name, sha)).Value;
  // The commit is wrapped in a one-element list to reuse the table rows of the list command, while
  // the bare commit is passed as the value, so JSON shows an object and not an array.
  return common::RenderList(cmd, commitRows({commit}), commit);
}

// Compares two revisions named by flags only. A positional argument is rejected before the flags
// are read, so "compare x --base a --head b" fails although both flags are present.
Result<> runCommitCompare(cli::Command& cmd) {
  auto rc = TRY(repoContextAndSDK(cmd));
  if (cmd.NArg() > 0) return fail("positional compare ranges are not supported; use --base and --head");
  const std::string base = text::trimSpace(cmd.String("base"));
  const std::string head = text::trimSpace(cmd.String("head"));
  if (base.empty() || head.empty()) return fail("--base and --head are required");
  // The trimmed ends are joined into one path segment: " main " and "feature/x" give
  // "main...feature/x", whose slash is escaped when the request is built.
  const std::string basehead = base + "..." + head;

  // A comparison is one record with a paged list inside it. The member pointer tells FetchEnvelope
  // which list to join across pages; the remaining fields, such as the status, are those of the
  // first page.
  auto merged = TRY(common::FetchEnvelope(
      cmd, &tarnhold::CompareResponse::Commits, [&](tarnhold::ListOptions* paging, const auto& keep) {
        tarnhold::CompareCommitsOptions opts;
        opts.Page = paging->Page;
        opts.PerPage = paging->PerPage;
        return tarnhold::CompareCommitsWithOptions(rc.Client, rc.Repo.Owner, rc.Repo.Name, basehead, &opts, keep);
      }));
  // Prints JSON whatever output format is chosen, since there are no table rows for a comparison.
  return common::JSON(cmd, merged);
}

Result<> runCollaboratorsList(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto rc = TRY(repoAndSDK(cmd));
  auto fetch = [&](tarnhold::ListOptions lo, const auto& keep) {
    // There are no filters to add, so the paging options go to the library as they are.
    return pageOf(tarnhold::ListRepositoryCollaborators(rc.Client, rc.Repo.Owner, rc.Repo.Name, &lo, keep));
  };
  return common::RenderFetchedList(cmd, fetch, {"LOGIN", "ADMIN", "PUSH", "PULL"}, [](const auto& c) {
    const std::string login = c.User ? c.User->Login : "";
    // Missing permissions give blank cells rather than "false", which keeps "not told" apart from
    // "denied". The row still has four cells to match the header.
    if (!c.Permission) return std::vector<std::string>{login, "", "", ""};
    return std::vector<std::string>{login, boolCell(c.Permission->Admin), boolCell(c.Permission->Push),
                                    boolCell(c.Permission->Pull)};
  });
}

// Adding a collaborator and changing one's permission are the same request, hence the message
// "Updated" in both cases. The reply's content is not used; the JSON result is built from the name
// given. Without --permission the request body is an empty object.
Result<> runCollaboratorAdd(cli::Command& cmd) {
  auto rc = TRY(repoAndSDK(cmd));
  const std::string username = TRY(common::requiredArg(cmd, 0, "collaborator username"));
  tarnhold::AddCollaboratorOptions option;
  option.Permission = cmd.String("permission");
  TRY(tarnhold::AddOrUpdateRepositoryCollaborator(rc.Client, rc.Repo.Owner, rc.Repo.Name, username, option));
  return common::Success(cmd, "Updated collaborator " + username,
                         std::map<std::string, std::string>{{"collaborator", username}});
}

// Options left unset are omitted from the request body, so a plain "fork" posts {}.
Result<> runFork(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto rc = TRY(repoAndSDK(cmd));
  tarnhold::ForkRepositoryOption option;
  option.Name = cmd.String("name");
  option.Organization = cmd.String("org");
  auto fork = TRY(tarnhold::ForkRepository(rc.Client, rc.Repo.Owner, rc.Repo.Name, option)).Value;
  return common::RenderList(cmd, repoRows({fork}), fork);
}

Result<> runLanguages(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto rc = TRY(repoAndSDK(cmd));
  auto reply = TRY(tarnhold::GetRepositoryLanguages(rc.Client, rc.Repo.Owner, rc.Repo.Name));
  // Refers into reply, which therefore has to stay a named local until rendering is done.
  const auto& languages = reply.Value;
  common::Rows rows = {{"LANGUAGE", "BYTES"}};
  // Rows follow the container's own iteration order, which is not sorted here. An empty answer
  // leaves just the header row.
  for (const auto& [name, bytes] : languages) rows.push_back({name, std::to_string(bytes)});
  return common::RenderList(cmd, rows, languages);
}

}  // namespace

CommandPtr branchesCommand() {
  return NewCommand(
      {.name = "branches",
       .usage = "List branches or view one branch",
       .argsUsage = "[<branch>]",
       .flags = withPaging({cli::stringFlag("query", "filter branch names", {"q"}),
                            cli::boolFlag("protected",
                                          "filter by protected status; use --protected=false for unprotected branches")}),
       .action = runBranches});
}

// The group itself has no action; the work is in its three subcommands. list and compare take the
// paging flags because their handlers fetch pages, while view reads a single commit and goes
// without them.
CommandPtr commitsCommand() {
  auto group = NewCommand({.name = "commits",
                           .usage = "Work with repository commits",
                           .usageText = "  tarn repo commits <command> [flags]",
                           .metadata = common::Examples("tarn repo commits list -R owner/repo --limit 10",
                                                        "tarn repo commits view -R owner/repo abc123",
                                                        "tarn repo commits compare -R owner/repo --base main --head feature")});
  group->add(NewCommand({.name = "list",
                         .usage = "List commits",
                         .category = "GENERAL COMMANDS",
                         .flags = withPaging({cli::stringFlag("sha", "filter commits by branch or SHA"),
                                              cli::stringFlag("path", "filter commits touching path")}),
                         .action = runCommitsList}));
  group->add(NewCommand({.name = "view",
                         .usage = "View commit",
                         .argsUsage = "<sha>",
                         .category = "TARGETED COMMANDS",
                         .action = runCommitView}));
  group->add(NewCommand({.name = "compare",
                         .usage = "Compare commits",
                         .category = "TARGETED COMMANDS",
                         .flags = withPaging({cli::stringFlag("base", "base branch, tag, or commit"),
                                              cli::stringFlag("head", "head branch, tag, or commit")}),
                         .action = runCommitCompare}));
  return group;
}

CommandPtr collaboratorsCommand() {
  auto group = NewCommand({.name = "collaborators", .usage = "Work with repository collaborators"});
  // No flags of its own, just those that withPaging adds.
  group->add(NewCommand({.name = "list", .usage = "List collaborators", .flags = withPaging({}), .action = runCollaboratorsList}));
  group->add(NewCommand({.name = "add",
                         .usage = "Add or update collaborator",
                         .argsUsage = "<username>",
                         .flags = {cli::stringFlag("permission", "")},
                         .action = runCollaboratorAdd}));
  return group;
}

CommandPtr forkCommand() {
  return NewCommand({.name = "fork",
                     .usage = "Fork a repository",
                     .flags = {cli::stringFlag("name", ""), cli::stringFlag("org", "")},
                     .action = runFork});
}

CommandPtr languagesCommand() {
  return NewCommand({.name = "languages", .usage = "Show repository languages", .action = runLanguages});
}

}  // namespace tarn::commands::repo
