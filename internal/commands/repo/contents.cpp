/*
 * Builds the contents command group, whose three subcommands read, write and remove a single file
 * of a repository through the Tarnhold client. Each handler resolves the repository and client
 * first, then checks its path and flags, and only then calls the SDK, so an argument error shows
 * up after a repository or login error but before any request. TRY leaves the handler at the first
 * failure. Reading goes through the table renderer, while both writes hand the server's answer to
 * the JSON printer.
 */
#include "internal/commands/repo/shared.hpp"
#include "tarnhold/repositories.hpp"

namespace tarn::commands::repo {

namespace cli = platform::cli;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

Result<> runContentsGet(cli::Command& cmd) {
  auto rc = TRY(repoAndSDK(cmd));
  const std::string path = TRY(common::requiredArg(cmd, 0, "file path"));
  tarnhold::GetContentsOptions opts;
  // Without --ref the string is empty and the request carries no ref query; release/1 goes out as
  // ref=release%2F1.
  opts.Ref = cmd.String("ref");
  auto contents = TRY(tarnhold::GetRepositoryContents(rc.Client, rc.Repo.Owner, rc.Repo.Name, path, &opts)).Value;
  // One header and one data row, all cells being strings. The full record goes to RenderList
  // beside the rows, so JSON output and --jq can still reach fields the table leaves out, such as
  // the content.
  common::Rows rows = {{"PATH", "TYPE", "SHA", "SIZE"},
                       {contents.Path, contents.Type, contents.SHA, std::to_string(contents.Size)}};
  return common::RenderList(cmd, rows, contents);
}

Result<> runContentsPut(cli::Command& cmd) {
  auto rc = TRY(repoAndSDK(cmd));
  // Arg gives an empty string for a missing path, so the path can share one error message with the
  // flags below, where the get handler uses requiredArg and its own message.
  const std::string path = cmd.Arg(0);
  tarnhold::CreateOrUpdateFileOptions option;
  option.Message = cmd.String("message");
  // The text is forwarded exactly as typed. Nothing here encodes it, so the caller must supply
  // base64, as in aGk=.
  option.Content = cmd.String("content");
  if (path.empty() || option.Message.empty() || option.Content.empty()) {
    return fail("file path, --message, and --content are required");
  }
  // These three are optional: an empty one is left out of the request body, so a plain put sends
  // just message and content.
  option.Branch = cmd.String("branch");
  option.NewBranch = cmd.String("new-branch");
  option.SHA = cmd.String("sha");
  auto answer =
      TRY(tarnhold::CreateOrUpdateRepositoryFile(rc.Client, rc.Repo.Owner, rc.Repo.Name, path, option)).Value;
  // JSON is printed even under -o table; --jq still applies.
  return common::JSON(cmd, answer);
}

Result<> runContentsDelete(cli::Command& cmd) {
  auto rc = TRY(repoAndSDK(cmd));
  const std::string path = cmd.Arg(0);
  tarnhold::DeleteFileOptions option;
  option.Message = cmd.String("message");
  option.SHA = cmd.String("sha");
  // Unlike put, delete insists on the blob SHA. The check stands before the SDK call, so an
  // incomplete command changes nothing.
  if (path.empty() || option.Message.empty() || option.SHA.empty()) {
    return fail("file path, --message, and --sha are required");
  }
  option.Branch = cmd.String("branch");
  option.NewBranch = cmd.String("new-branch");
  auto answer = TRY(tarnhold::DeleteRepositoryFile(rc.Client, rc.Repo.Owner, rc.Repo.Name, path, option)).Value;
  return common::JSON(cmd, answer);
}

}  // namespace

CommandPtr contentsCommand() {
  auto group = NewCommand(
      {.name = "contents",
       .usage = "Work with repository contents",
       .usageText = "  tarn repo contents <command> [flags] <path>",
       .metadata = common::Examples(
           "tarn repo contents get -R owner/repo README.md --ref main",
           R"(tarn repo contents put -R owner/repo README.md --message "update docs" --content <base64>)",
           R"(tarn repo contents delete -R owner/repo README.md --message "remove file" --sha abc123)")});
  group->add(NewCommand({.name = "get",
                         .usage = "Get file contents metadata",
                         .argsUsage = "<path>",
                         .category = "TARGETED COMMANDS",
                         .flags = {cli::stringFlag("ref", "branch, tag, or commit SHA to read")},
                         .action = runContentsGet}));
  // "Required" in these flag descriptions is only help text. The handler makes the check, so a new
  // required flag needs a test there as well.
  group->add(NewCommand({.name = "put",
                         .usage = "Create or update a file; requires --message and --content",
                         .argsUsage = "<path>",
                         .category = "MUTATING COMMANDS",
                         .flags = {cli::stringFlag("message", "commit message (required)"),
                                   cli::stringFlag("content", "base64-encoded file content (required)"),
                                   cli::stringFlag("branch", "target branch"),
                                   cli::stringFlag("new-branch", "new branch name"),
                                   cli::stringFlag("sha", "existing blob SHA when updating")},
                         .action = runContentsPut}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete a file; requires --message and --sha",
                         .argsUsage = "<path>",
                         .category = "DESTRUCTIVE COMMANDS",
                         .flags = {cli::stringFlag("message", "commit message (required)"),
                                   cli::stringFlag("sha", "blob SHA to delete (required)"),
                                   cli::stringFlag("branch", "target branch"),
                                   cli::stringFlag("new-branch", "new branch name")},
                         .action = runContentsDelete}));
  return group;
}

}  // namespace tarn::commands::repo
