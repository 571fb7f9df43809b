/*
 * Builds two JSON reports about the program itself. Capabilities walks the command tree from the
 * root into nested commandInfo records and can narrow the result to one path. Context combines
 * flags, environment, config file, repository and git state, and contacts the API for verification
 * when asked to. A config that cannot be located or loaded fails the context command, whereas
 * repository, git and verification problems still yield a report.
 */
#include "internal/commands/meta/meta.hpp"

#include "internal/capabilities/capabilities.hpp"
#include "internal/client/client.hpp"
#include "internal/cmdutil/factory.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/config/config.hpp"
#include "internal/flags/repo.hpp"
#include "platform/fs/fs.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/users.hpp"

namespace tarn::commands::meta {

namespace cli = platform::cli;
namespace text = platform::text;
using common::NewCommand;
using platform::Result;

// A mutable global: a replacement applies to every later call of gitValue in the process, so
// whoever swaps it should put the old one back.
std::function<Result<std::string>(const std::vector<std::string>& args)> gitOutput =
    [](const std::vector<std::string>& args) { return platform::process::output("git", args); };

namespace {

bool isHelpFlag(const cli::Flag& flag) { return flag.name == "help" || flag.name == "h"; }

// Both tree walks apply this before descending, so a hidden command takes its whole subtree out of
// the report.
bool listed(const cli::Command& command) { return !command.hidden && command.name != "help"; }

// JSON in every format: one line for json-compact, indented otherwise.
Result<> render(const cli::Command& command, const platform::json::Encodable& value) {
  if (common::OutputFormat(command) == "json-compact") return common::JSONCompact(command, value);
  return common::JSON(command, value);
}

Result<> runCapabilities(cli::Command& command) {
  // Starts at the root, not at the meta group, so the report covers the whole program whichever
  // command asks.
  std::vector<commandInfo> commands = inspectTree(command.root());
  const std::string wanted = text::trimSpace(command.String("command"));
  if (!wanted.empty()) {
    // The search expects a normalized path, so "auth   login add" is reduced to "auth login add"
    // first.
    const commandInfo* found = findCommandInfo(commands, normalizeCommandPath(wanted));
    if (found == nullptr) {
      return platform::fail(platform::Error::withPayload("command not found in capabilities: " + wanted,
                                                         platform::ExitCode{1}));
    }
    // found points into commands; the braces copy the entry before the assignment replaces the old
    // contents. The result is still a list, so the payload has the same shape with and without
    // --command.
    commands = {*found};
  }
  return render(command, capabilitiesPayload{std::move(commands)});
}

// Turns any failure into an empty string, so a missing git, a directory outside a repository and
// an unset value all look the same to the caller.
std::string gitValue(const std::vector<std::string>& args) {
  auto out = gitOutput(args);
  return out ? text::trimSpace(*out) : std::string();
}

// One read-only request; its failure is reported inside the payload, never as the result.
void verify(const cli::Command& command, contextPayload& payload) {
  const auto options = cmdutil::clientOptions(command);
  // A builder set in common::clientBuilder takes the place of client::New, with the same options.
  auto built = common::clientBuilder ? common::clientBuilder(options) : client::New(options);
  if (!built) {
    payload.VerifyError = output::classifyError(built.error());
    return;
  }
  auto user = tarnhold::GetAuthenticatedUser(built->Client);
  // Building the client and making the request can each fail, and both end in VerifyError.
  // Verified is set after both succeed, so a report never holds the two together.
  if (!user) {
    payload.VerifyError = output::classifyError(user.error());
    return;
  }
  payload.Verified = verifiedUser{user->Value.ID, user->Value.Login};
}

Result<> runContext(cli::Command& command) {
  contextPayload payload = TRY(localContext(command));
  // Verification adds to the finished local report and leaves Auth as it was, so a rejected token
  // still shows there as found.
  if (command.Bool("verify")) verify(command, payload);
  return render(command, payload);
}

}  // namespace

std::string normalizeCommandPath(std::string_view path) { return text::join(text::fields(path), " "); }

std::vector<flagInfo> inspectFlags(const cli::Command& command) {
  std::vector<flagInfo> out;
  for (const cli::Flag* flag : command.visibleFlags()) {
    // Help flags are dropped because they would repeat in the entries without telling commands
    // apart.
    if (isHelpFlag(*flag)) continue;
    out.push_back(flagInfo{
        .Names = flag->names(),
        .Usage = flag->usage,
        .Type = std::string(cli::kindName(flag->kind)),
        .TakesValue = flag->takesValue(),
        .Required = flag->required,
        .DefaultText = cli::defaultText(*flag),
        .EnvVars = flag->envVars,
    });
  }
  return out;
}

// The caller supplies the path, since the command's own name is just its last word. The capability
// lookups use it as their key, so it must be the full path with single blanks, without the root's
// name.
commandInfo inspectCommand(const cli::Command& command, const std::string& path) {
  commandInfo info{
      .Name = command.name,
      .Path = path,
      .Aliases = command.aliases,
      .Category = command.category,
      .Usage = command.usage,
      .ArgsUsage = command.argsUsage,
      .Flags = inspectFlags(command),
      .SupportsJSON = path != "completion",
      .SupportsDryRun = capabilities::SupportsDryRun(path),
      .Destructive = capabilities::Destructive(path),
  };
  for (const cli::Command* sub : command.makeAll()) {
    // Extends the path on the way down: "auth login" with the subcommand "add" gives "auth login
    // add".
    if (listed(*sub)) info.Subcommands.push_back(inspectCommand(*sub, path + " " + sub->name));
  }
  return info;
}

std::vector<commandInfo> inspectTree(const cli::Command& root) {
  std::vector<commandInfo> out;
  for (const cli::Command* command : root.makeAll()) {
    // Paths begin at the top-level command, so an entry is called "auth login" and not "tarn auth
    // login".
    if (listed(*command)) out.push_back(inspectCommand(*command, command->name));
  }
  return out;
}

// Expects path to be normalized already, since only the stored side is normalized here. Aliases
// are not compared: "auth login delete" is found, "auth login rm" is not. The returned pointer
// refers into commands and is valid as long as that vector is neither changed nor destroyed.
const commandInfo* findCommandInfo(const std::vector<commandInfo>& commands, std::string_view path) {
  for (const auto& info : commands) {
    if (normalizeCommandPath(info.Path) == path) return &info;
    if (const commandInfo* found = findCommandInfo(info.Subcommands, path)) return found;
  }
  return nullptr;
}

Result<contextPayload> localContext(const cli::Command& command) {
  contextPayload payload;
  payload.ConfigPath = TRY(common::ConfigPath(command));
  const config::Config cfg = TRY(config::Load(payload.ConfigPath));

  std::string login = text::trimSpace(command.String("login"));
  const config::Login* selected = cfg.SelectedLogin(login);
  // With no login named, the name comes from the login the config selects. A requested name that
  // matches nothing is kept and reported as given, with selected null.
  if (selected != nullptr && login.empty()) login = selected->Name;
  payload.Auth.Login = login;

  // The first non-empty source wins: the flag, then the selected login, then the built-in default.
  // A flag value of "/" trims down to nothing and falls through to the next source.
  payload.Auth.BaseURL = text::trimRight(text::trimSpace(command.String("base-url")), "/");
  if (payload.Auth.BaseURL.empty() && selected != nullptr) payload.Auth.BaseURL = selected->BaseURL;
  if (payload.Auth.BaseURL.empty()) payload.Auth.BaseURL = tarnhold::kDefaultBaseURL;

  // Blank tokens count as absent. With the variable set to blanks and a stored token "t", the
  // source is "config"; a real value in the variable wins over the stored one.
  const bool envToken = !text::trimSpace(platform::fs::lookupEnv("TARNHOLD_TOKEN").value_or("")).empty();
  const bool storedToken = selected != nullptr && !text::trimSpace(selected->Token).empty();
  payload.Auth.TokenSource = envToken ? "env" : storedToken ? "config" : "none";
  // Means that a token was found, not that the server accepts it.
  payload.Auth.Authenticated = payload.Auth.TokenSource != "none";

  // Having no repository is a normal state for this report, so the error becomes a field and the
  // command goes on.
  if (auto resolved = flags::ResolveRepo(command)) {
    payload.Repo.Resolved = true;
    payload.Repo.Owner = resolved->Repo.Owner;
    payload.Repo.Name = resolved->Repo.Name;
    payload.Repo.FullName = resolved->Repo.String();
  } else {
    payload.Repo.Error = resolved.error().message();
  }

  payload.Git.RemoteOrigin = gitValue({"config", "--get", "remote.origin.url"});
  // Git prints nothing here when HEAD is detached, so the branch is empty in that state too.
  payload.Git.Branch = gitValue({"branch", "--show-current"});
  return payload;
}

std::unique_ptr<cli::Command> Command() {
  // Name and usage come from the listing constant in the header, which the root's listing shares,
  // so the two cannot drift apart.
  auto group = NewCommand(listing, {.description = "Inspect tarn capabilities and local context without parsing human help output.",
  });
  group->add(NewCommand({
      .name = "capabilities",
      .usage = "Print machine-readable command capabilities",
      .flags = {cli::stringFlag("command", "print capabilities for one command path only")},
      .action = runCapabilities,
  }));
  group->add(NewCommand({
      .name = "context",
      .usage = "Print local Tarnhold CLI context",
      .flags = {cli::boolFlag("verify", "verify authentication with a read-only API request")},
      .action = runContext,
  }));
  return group;
}

}  // namespace tarn::commands::meta
