/*
 * Turns a pull request number into two git calls in the user's repository: a fetch of the head
 * branch, then the creation of a local branch that tracks it. The record comes from the service
 * first, and its head ref, the local name and the head repository are checked before git runs, so
 * a refused pull request leaves the repository untouched. The resolution of repository, client,
 * credentials and number, and the branch name check, are also used by `pr diff`.
 */
#include "internal/commands/pull/checkout.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/commands/common/common.hpp"
#include "internal/commands/pull/pull.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/pulls.hpp"

namespace tarn::commands::pull {

namespace cli = platform::cli;
namespace text = platform::text;
using platform::fail;
using platform::Result;

// The dash test reads the name as given, so callers trim first: " --force" would pass here, but
// runCheckout hands over "--force", which is refused. Blanks or quotes inside a name are left for
// git to judge.
Result<> validateBranchName(const std::string& name, const std::string& label) {
  if (text::trimSpace(name).empty()) return fail(label + " is required");
  if (name.starts_with("-")) return fail(fmt::format("invalid {} {}", label, text::quote(name)));
  return {};
}

Result<factoryResolution> repoSDKCredentialsAndNumberWithFactory(const cli::Command& command,
                                                                 const cmdutil::Factory& factory) {
  auto resolved = TRY(factory.ResolveRepo(command));
  auto built = TRY(factory.SDKWithCredentials(command));
  // Parsed last, so a missing token is reported before a bad number.
  int64_t number = TRY(common::positiveArg(command, resolved.Offset, "pull request number"));
  return factoryResolution{std::move(resolved.Repo), std::move(built.Client), std::move(built.Credentials), number};
}

namespace {

Result<std::string> requireHeadRef(const tarnhold::PullRequest& pull) {
  std::string head = pull.Head ? text::trimSpace(pull.Head->Ref) : "";
  if (head.empty()) return fail("pull request response has no head ref");
  return head;
}

Result<> runCheckout(cli::Command& cmd, const cmdutil::Factory& factory) {
  auto [repo, client, credentials, number] = TRY(repoSDKCredentialsAndNumberWithFactory(cmd, factory));
  auto pull = TRY(tarnhold::GetPullRequest(client, repo.Owner, repo.Name, number)).Value;
  const std::string head = TRY(requireHeadRef(pull));
  TRY(validateBranchName(head, "pull request head branch"));
  std::string local = text::trimSpace(cmd.String("branch"));
  if (local.empty()) local = head;
  TRY(validateBranchName(local, "local branch"));
  const std::string resolved = repo.Owner + "/" + repo.Name;
  // A head without a repository or with an empty full name passes. The comparison is
  // case-sensitive: "Acme/tools" is refused for acme/tools.
  if (pull.Head->Repo && !pull.Head->Repo->FullName.empty() && pull.Head->Repo->FullName != resolved) {
    return fail(fmt::format("pull checkout currently supports pull requests from {} only; head repository is {}",
                            resolved, pull.Head->Repo->FullName));
  }
  // The leading "+" lets the tracking ref move even when the head branch was rewritten and is no
  // fast-forward.
  TRY(factory.RunGit(cmd, {"fetch", "origin", "+refs/heads/" + head + ":refs/remotes/origin/" + head, "--no-tags"}));
  // With -b git refuses a local branch that exists already, so its commits are never replaced.
  return factory.RunGit(cmd, {"checkout", "-b", local, "--track", "origin/" + head});
}

}  // namespace

std::unique_ptr<cli::Command> checkoutCommand(std::shared_ptr<cmdutil::Factory> factory) {
  return common::NewCommand(
      {.name = "checkout",
       .usage = "Check out a pull request branch",
       .usageText = "tarn pr checkout <number> [flags]",
       .argsUsage = "<number>",
       .metadata = common::Examples("# Checkout a specific pull request\n$ tarn pr checkout 32 -R owner/repo",
                                    "# Checkout a pull request using a custom local branch name\n"
                                    "$ tarn pr checkout 32 -R owner/repo --branch review-32"),
       .flags = {cli::stringFlag("branch", "local branch name to use; defaults to the pull request head branch")},
       .action = [factory](cli::Command& cmd) {
         static const cmdutil::Factory defaults;
         return runCheckout(cmd, factory ? *factory : defaults);
       }});
}

}  // namespace tarn::commands::pull
