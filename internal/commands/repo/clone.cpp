/*
 * Implements the clone command: it asks the service for the repository, takes the clone URL from
 * the answer and runs git with it. cloneRepoSelection first splits the arguments into repository
 * and directory, and runClone then does the lookup, the git run and the report. Success is printed
 * last, so a failure at any step leaves no report of a clone.
 */
#include <map>

#include <fmt/format.h>

#include "internal/commands/repo/shared.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/repositories.hpp"

namespace tarn::commands::repo {

namespace cli = platform::cli;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

struct cloneTarget {
  flags::RepoRef Repo;
  // Empty when none was given; git then derives the directory from the URL.
  std::string Directory;
};

// With --repo or --owner the first argument is the directory; otherwise it may name the
// repository, and the directory follows it.
Result<cloneTarget> cloneRepoSelection(const cmdutil::Factory& factory, const cli::Command& cmd) {
  // A flag holding only blanks counts as absent.
  const bool flagged = !platform::text::trimSpace(cmd.String("repo")).empty() ||
                       !platform::text::trimSpace(cmd.String("owner")).empty();
  if (flagged) {
    auto resolved = TRY(factory.ResolveRepoContext(cmd));
    return cloneTarget{std::move(resolved.Repo), cmd.Arg(0)};
  }
  auto resolved = TRY(factory.ResolveExplicitRepo(cmd));
  // Offset is where the directory starts: 1 after "acme/tools dir", but 0 when the repository came
  // from the environment.
  return cloneTarget{std::move(resolved.Repo), cmd.Arg(resolved.Offset)};
}

Result<> runClone(const cmdutil::Factory& factory, cli::Command& cmd) {
  auto target = TRY(cloneRepoSelection(factory, cmd));
  auto client = TRY(factory.SDK(cmd));
  auto repo = TRY(tarnhold::GetRepository(client, target.Repo.Owner, target.Repo.Name)).Value;
  const bool ssh = cmd.Bool("ssh");
  const std::string url = ssh ? repo.SSHURL : repo.CloneURL;
  // Checked before git starts, and the message names the kind of URL that was asked for.
  if (url.empty()) return fail(fmt::format("repository response has no {} clone URL", ssh ? "ssh" : "https"));

  // "--" keeps a URL or directory that starts with "-" from being read as a git option.
  std::vector<std::string> args = {"clone", "--", url};
  if (!target.Directory.empty()) args.push_back(target.Directory);
  TRY(factory.RunGit(cmd, args));

  const std::string fullName = target.Repo.String();
  std::map<std::string, std::string> payload = {{"repository", fullName}, {"url", url}};
  if (!target.Directory.empty()) payload["directory"] = target.Directory;
  return common::Success(cmd, "Cloned " + fullName, payload);
}

}  // namespace

CommandPtr cloneCommand(std::shared_ptr<cmdutil::Factory> factory) {
  if (!factory) factory = std::make_shared<cmdutil::Factory>();
  // The action holds its own shared pointer, so the factory lives as long as the command can run.
  return NewCommand({.name = "clone",
                     .usage = "Clone a repository",
                     .argsUsage = "[<owner/repo>] [<directory>]",
                     .pathArgs = true,
                     .flags = {cli::boolFlag("ssh", "clone using the repository SSH URL")},
                     .action = [factory](cli::Command& cmd) { return runClone(*factory, cmd); }});
}

}  // namespace tarn::commands::repo
