/*
 * Builds the `auth` command group and its actions on the stored logins. Logout and switch change
 * the configuration inside config::Update, whose callback edits the loaded Config and can refuse
 * with an error; status only loads it, and token leaves the choice to the credentials resolver. A
 * token from the environment wins over a stored one, both in what status reports and in what token
 * prints.
 */
#include "internal/commands/auth/auth.hpp"

#include <fmt/format.h>

#include "internal/auth/credentials.hpp"
#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/login/login.hpp"
#include "internal/config/config.hpp"
#include "internal/flags/flags.hpp"
#include "platform/fs/fs.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/client.hpp"

namespace tarn::commands::auth {

namespace cli = platform::cli;
namespace text = platform::text;
using platform::fail;
using common::NewCommand;
using platform::Result;
using text::quote;

namespace {

// What `auth status` reports; keys in sorted order, as the JSON form writes them.
struct statusView {
  // True when a token is found in the environment or in the selected login; whether the service
  // accepts it is not tested.
  bool Authenticated = false;
  std::string BaseURL;
  std::string ConfigPath;
  std::string Login;
  // "env", "config", or empty when there is no token.
  std::string TokenSource;
};

// Written::Always keeps empty values in the output, so a login without a token still shows
// "token_source":"".
constexpr auto jsonFields(const statusView*) {
  using namespace platform::json;
  return fields("statusView", field("authenticated", &statusView::Authenticated, Written::Always),
                field("base_url", &statusView::BaseURL, Written::Always),
                field("config_path", &statusView::ConfigPath, Written::Always),
                field("login", &statusView::Login, Written::Always),
                field("token_source", &statusView::TokenSource, Written::Always));
}

// The first argument wins over --login, and without either the configuration's own selection is
// used. The argument is not trimmed, unlike the one for switch.
Result<> runLogout(cli::Command& cmd) {
  std::string path = TRY(common::ConfigPathAsGiven(cmd));
  std::string name;
  // The login is chosen inside the callback because the choice needs the loaded configuration.
  // `name` lives outside it, as the message below needs it after the entry is gone.
  TRY(config::Update(path, [&](config::Config& cfg) -> Result<> {
    if (cmd.NArg() > 0) {
      name = cmd.Arg(0);
    } else {
      const config::Login* selected = cfg.SelectedLogin(cmd.String("login"));
      if (selected == nullptr) return fail("no login selected");
      // Copied before the deletion, since `selected` refers to an entry of cfg.
      name = selected->Name;
    }
    if (!cfg.DeleteLogin(name)) return fail(fmt::format("login {} not found", quote(name)));
    return {};
  }));
  return login::SuccessLogin(cmd, fmt::format("Deleted login {}", quote(name)), name);
}

Result<> runSwitch(cli::Command& cmd) {
  // A missing argument and a blank one both end here as "login name is required".
  std::string name = TRY(common::requiredValue(text::trimSpace(cmd.Arg(0)), "login name"));
  std::string path = TRY(common::ConfigPath(cmd));
  // SetDefault refuses an unknown name, and TRY then returns before the success message.
  TRY(config::Update(path, [&](config::Config& cfg) { return cfg.SetDefault(name); }));
  return login::SuccessLogin(cmd, fmt::format("Active login set to {}", quote(name)), name);
}

// Fills the whole view before writing anything, so an unknown login fails without partial output.
Result<> runStatus(cli::Command& cmd) {
  statusView view;
  view.ConfigPath = TRY(common::ConfigPath(cmd));
  auto cfg = TRY(config::Load(view.ConfigPath));
  const std::string loginName = text::trimSpace(cmd.String("login"));
  const config::Login* selected = cfg.SelectedLogin(loginName);

  // A variable holding only spaces counts as unset, so it does not hide a stored token.
  const bool envToken = !text::trimSpace(platform::fs::lookupEnv("TARNHOLD_TOKEN").value_or("")).empty();
  const bool storedToken = selected != nullptr && !selected->Token.empty();
  view.Authenticated = envToken || storedToken;
  view.Login = selected ? selected->Name : "";
  view.BaseURL = text::trimRight(text::trimSpace(cmd.String("base-url")), "/");
  if (view.BaseURL.empty() && selected) view.BaseURL = selected->BaseURL;
  if (view.BaseURL.empty()) view.BaseURL = tarnhold::kDefaultBaseURL;
  view.TokenSource = envToken ? "env" : storedToken ? "config" : "";

  // Only a login asked for by name must exist; with none named and none selected, status still
  // reports its values.
  if (!loginName.empty() && selected == nullptr) return fail(fmt::format("login {} not found", quote(loginName)));
  if (flags::IsJSONFormat(common::OutputFormat(cmd))) return common::Success(cmd, "", view);
  common::Rows rows = {{"KEY", "VALUE"},
                       {"authenticated", view.Authenticated ? "true" : "false"},
                       {"login", view.Login},
                       {"base_url", view.BaseURL},
                       {"token_source", view.TokenSource},
                       {"config_path", view.ConfigPath}};
  return common::RenderList(cmd, rows, view);
}

// Prints the bare token whatever the output format: its whole job is to hand it to scripts.
Result<> runToken(cli::Command& cmd) {
  auto creds = TRY(tarn::auth::Resolve(cmd.String("config"), cmd.String("login"), cmd.String("base-url"), ""));
  std::ostream& out = common::Writer(cmd);
  out << creds.Token << '\n';
  // Pushes out buffered bytes, so that the check below sees a failed write.
  out.flush();
  if (!out) return fail("write token: output stream failed");
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {.description = "Inspect, switch, and print the active Tarnhold token configuration."});
  group->add(login::Command());
  group->add(NewCommand({.name = "logout",
                         .usage = "Remove a Tarnhold token login",
                         .argsUsage = "[name]",
                         .action = runLogout}));
  group->add(NewCommand({.name = "status", .usage = "Show authentication status", .action = runStatus}));
  group->add(NewCommand({.name = "switch",
                         .usage = "Switch active login",
                         .argsUsage = "<name>",
                         .action = runSwitch}));
  group->add(NewCommand({.name = "token", .usage = "Print the active authentication token", .action = runToken}));
  return group;
}

}  // namespace tarn::commands::auth
