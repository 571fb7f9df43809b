/*
 * Finds the web address of a repository, its releases page, an issue, a pull request or a release,
 * then prints it, writes it as JSON or opens it. `run` settles the repository and checks the flags
 * before it makes a client, and `resolveURL` then asks the service for the object and takes the
 * address from its html_url. A mistake in the flags is therefore reported without a token or a
 * request.
 */
#include "internal/commands/browse/browse.hpp"

#include "internal/commands/common/common.hpp"
#include "internal/output/output.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/issues.hpp"
#include "tarnhold/pulls.hpp"
#include "tarnhold/releases.hpp"
#include "tarnhold/repositories.hpp"

namespace tarn::commands::browse {

namespace cli = platform::cli;
using platform::fail;
using platform::Result;

namespace {

// Turns an absent address into an error naming the object, such as "repository response has no
// html_url", so an empty one is never printed or opened.
Result<std::string> requireURL(const std::string& url, const char* what) {
  if (url.empty()) return fail(std::string(what) + " response has no html_url");
  return url;
}

// Relies on `run` having refused more than one selector; otherwise the first matching branch would
// win silently.
Result<urlPayload> resolveURL(const cli::Command& command, const tarnhold::Client& client,
                              const flags::RepoRef& repo) {
  urlPayload page{.Repo = repo.String()};
  if (command.IsSet("issue")) {
    auto issue = TRY(tarnhold::GetIssue(client, repo.Owner, repo.Name, command.Int("issue")));
    page.Kind = "issue";
    page.URL = TRY(requireURL(issue.Value.HTMLURL, "issue"));
  } else if (command.IsSet("pull")) {
    auto pull = TRY(tarnhold::GetPullRequest(client, repo.Owner, repo.Name, command.Int("pull")));
    page.Kind = "pull";
    page.URL = TRY(requireURL(pull.Value.HTMLURL, "pull request"));
  } else if (command.IsSet("release")) {
    auto release = TRY(tarnhold::GetRelease(client, repo.Owner, repo.Name, command.Int("release")));
    page.Kind = "release";
    page.URL = TRY(requireURL(release.Value.HTMLURL, "release"));
  } else {
    auto repository = TRY(tarnhold::GetRepository(client, repo.Owner, repo.Name));
    page.Kind = "repository";
    page.URL = TRY(requireURL(repository.Value.HTMLURL, "repository"));
    if (command.Bool("releases")) {
      page.URL = platform::text::trimRight(page.URL, "/") + "/releases";
      page.Kind = "releases";
    }
  }
  return page;
}

Result<> run(cli::Command& command, const cmdutil::Factory& factory) {
  const flags::RepoRef repo = TRY(factory.ResolveExplicitRepo(command)).Repo;
  // The order is fixed, so `--pull -2 --issue 0` complains about --issue.
  for (const char* name : {"issue", "pull", "release"}) {
    if (command.IsSet(name) && command.Int(name) <= 0) {
      return fail(std::string("--") + name + " must be a positive number");
    }
  }
  // The number flags count when given, --releases only when true.
  const int chosen = int(command.IsSet("issue")) + int(command.IsSet("pull")) + int(command.IsSet("release")) +
                     int(command.Bool("releases"));
  if (chosen > 1) return fail("specify only one of --issue, --pull, --release, or --releases");

  const tarnhold::Client client = TRY(factory.SDKWithCredentials(command)).Client;
  const urlPayload page = TRY(resolveURL(command, client, repo));

  const std::string format = common::OutputFormat(command);
  std::ostream& out = factory.Writer(command);
  // JSON is tested before --print, so with both flags the output is JSON.
  if (format == "json") return output::JSON(out, page, common::OutputOptions(command));
  if (format == "json-compact") return output::JSONCompact(out, page, common::OutputOptions(command));
  if (command.Bool("print")) {
    out << page.URL << '\n';
    // Flushed first, so that a failed write is seen by the check.
    out.flush();
    if (!out) return fail("write url: output stream failed");
    return {};
  }
  return factory.OpenInBrowser(command, page.URL);
}

}  // namespace

std::unique_ptr<cli::Command> CommandWithFactory(std::shared_ptr<cmdutil::Factory> factory) {
  // A null factory is replaced by a default one. The action holds its own shared_ptr, which keeps
  // the factory alive as long as the command.
  if (!factory) factory = std::make_shared<cmdutil::Factory>();
  return common::NewCommand(listing, {.argsUsage = "[<owner/repo>]",
      .flags = {cli::intFlag("issue", "open an issue by number"),
                cli::intFlag("pull", "open a pull request by number"),
                cli::intFlag("release", "open a release by API id"),
                cli::boolFlag("releases", "open the repository releases page"),
                cli::boolFlag("print", "print the URL instead of opening a browser")},
      .action = [factory](cli::Command& c) { return run(c, *factory); },
  });
}

}  // namespace tarn::commands::browse
