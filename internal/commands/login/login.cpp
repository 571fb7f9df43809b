/*
 * Implements the add, list, show, edit, delete and set-default commands on the logins in the
 * config file. The commands that change something check their arguments first and then work inside
 * the callback given to config::Update, so the lookup and the change act on the same config
 * object; list and show use config::Load. Results are printed from loginView values and table
 * rows, and neither carries the token. Add and edit render the config that Update returns, so the
 * user sees the values as stored and not as typed.
 */
#include "internal/commands/login/login.hpp"

#include <fmt/format.h>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/config/config.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/client.hpp"

namespace tarn::commands::login {

namespace cli = platform::cli;
using platform::fail;
using common::NewCommand;
using platform::Result;
using platform::text::quote;

namespace {

// An empty argument is refused like a missing one. Blanks around a name are kept, so the callers
// pass on exactly what was typed.
Result<std::string> requireName(const cli::Command& cmd) {
  return common::requiredArg(cmd, 0, "login name");
}

// The type is checked but not stored. An explicitly empty value passes as token. Add and edit call
// this before they touch the config, so a bad type is reported even if the config file cannot be
// parsed.
Result<> checkAuthType(const cli::Command& cmd) {
  std::string type = cmd.String("auth-type");
  if (type.empty() || type == "token") return {};
  return fail(fmt::format("unsupported authentication type {}: only token is supported", quote(type)));
}

// The values are matched to loginView's fields by position. Name and BaseURL are both strings, so
// reordering the struct would swap them without a compile error.
loginView viewOf(const config::Login& l) { return {l.Name, l.BaseURL, l.Default}; }

// The header row is there even without logins, so an empty list still prints its column titles. A
// login that is not the default gets an empty cell, not "no".
common::Rows loginRows(const std::vector<config::Login>& logins) {
  common::Rows rows = {{"LOGIN", "BASE URL", "DEFAULT"}};
  for (const auto& l : logins) rows.push_back({l.Name, l.BaseURL, l.Default ? "yes" : ""});
  return rows;
}

// Passes a single view and not a vector, so the JSON form is one object, while list prints an
// array.
Result<> renderLogin(cli::Command& cmd, const config::Login& l) {
  return common::RenderList(cmd, loginRows({l}), viewOf(l));
}

// Renders the login as stored after an add or edit: its name is the trimmed one.
Result<> renderStored(cli::Command& cmd, const config::Config& cfg, const std::string& name) {
  // FindLogin compares names exactly: after adding "  spaced  " the stored name is "spaced", and a
  // lookup with the padded text would miss it.
  const config::Login* stored = cfg.FindLogin(platform::text::trimSpace(name));
  if (stored == nullptr) return fail(fmt::format("login {} not found", quote(name)));
  return renderLogin(cmd, *stored);
}

// Uses the same UpsertLogin call as runEdit, so adding a name that already exists is not refused
// here. Unlike an edit, it fills each field from the flags and keeps nothing of an earlier entry's
// URL or token.
Result<> runAdd(cli::Command& cmd) {
  std::string name = TRY(requireName(cmd));
  TRY(checkAuthType(cmd));
  std::string path = TRY(common::ConfigPathAsGiven(cmd));
  auto cfg = TRY(config::Update(path, [&](config::Config& cfg) {
    return cfg.UpsertLogin({.Name = name,
                            .BaseURL = cmd.String("base-url"),
                            .Token = cmd.String("token"),
                            .Default = cmd.Bool("default")});
  }));
  return renderStored(cmd, cfg, name);
}

Result<> runList(cli::Command& cmd) {
  auto cfg = TRY(config::Load(TRY(common::ConfigPathAsGiven(cmd))));
  // Logins is optional and is absent when the config holds none. The empty vector makes the JSON
  // output [] in that case.
  const std::vector<config::Login> logins = cfg.Logins.value_or(std::vector<config::Login>{});
  std::vector<loginView> views;
  for (const auto& l : logins) views.push_back(viewOf(l));
  return common::RenderList(cmd, loginRows(logins), views);
}

Result<> runShow(cli::Command& cmd) {
  std::string name = TRY(requireName(cmd));
  auto cfg = TRY(config::Load(TRY(common::ConfigPathAsGiven(cmd))));
  // The name is looked up as typed, so a padded name is not found even though add would have
  // stored it trimmed.
  const config::Login* l = cfg.FindLogin(name);
  if (l == nullptr) return fail(fmt::format("login {} not found", quote(name)));
  return renderLogin(cmd, *l);
}

Result<> runEdit(cli::Command& cmd) {
  std::string name = TRY(requireName(cmd));
  TRY(checkAuthType(cmd));
  std::string path = TRY(common::ConfigPathAsGiven(cmd));
  // An error returned from the callback becomes the result of Update, and TRY then ends the
  // command before anything is rendered.
  auto cfg = TRY(config::Update(path, [&](config::Config& cfg) -> Result<> {
    const config::Login* stored = cfg.FindLogin(name);
    if (stored == nullptr) return fail(fmt::format("login {} not found", quote(name)));
    // Starts from a copy of the stored login, so fields without a flag keep their values when the
    // whole entry is written back.
    config::Login edited = *stored;
    // IsSet, not a test for an empty value, decides what changes. A value from the flag's
    // environment variable counts as set too.
    if (cmd.IsSet("base-url")) edited.BaseURL = cmd.String("base-url");
    if (cmd.IsSet("token")) edited.Token = cmd.String("token");
    // The flag can make this login the default but cannot take the default away: without it, or
    // with a false value, the stored state stays.
    if (cmd.Bool("default")) edited.Default = true;
    return cfg.UpsertLogin(edited);
  }));
  return renderStored(cmd, cfg, name);
}

Result<> runDelete(cli::Command& cmd) {
  std::string name = TRY(requireName(cmd));
  std::string path = TRY(common::ConfigPathAsGiven(cmd));
  TRY(config::Update(path, [&](config::Config& cfg) -> Result<> {
    if (!cfg.DeleteLogin(name)) return fail(fmt::format("login {} not found", quote(name)));
    return {};
  }));
  return SuccessLogin(cmd, fmt::format("Deleted login {}", quote(name)), name);
}

Result<> runSetDefault(cli::Command& cmd) {
  std::string name = TRY(requireName(cmd));
  std::string path = TRY(common::ConfigPathAsGiven(cmd));
  // SetDefault supplies its own error for an unknown name, so no lookup is needed first.
  TRY(config::Update(path, [&](config::Config& cfg) { return cfg.SetDefault(name); }));
  return SuccessLogin(cmd, fmt::format("Default login set to {}", quote(name)), name);
}

// add and edit share these; the local --base-url replaces the global one here.
std::vector<cli::Flag> loginFlags(std::string baseURLDefault) {
  cli::Flag baseURL = cli::stringFlag("base-url", "Tarnhold API base URL");
  baseURL.defaultValue = std::move(baseURLDefault);
  // With this variable set, an edit that names no URL still replaces the stored one, because
  // runEdit sees the flag as set.
  baseURL.envVars = {"TARNHOLD_BASE_URL"};
  cli::Flag token = cli::stringFlag("token", "Tarnhold token");
  token.envVars = {"TARNHOLD_TOKEN"};
  cli::Flag authType = cli::stringFlag("auth-type", "authentication type; only token is supported");
  // With this default, checkAuthType passes when the flag is left out.
  authType.defaultValue = "token";
  return {baseURL, token, authType, cli::boolFlag("default", "set as default login")};
}

}  // namespace

Result<> SuccessLogin(cli::Command& cmd, const std::string& message, const std::string& name) {
  return common::Success(cmd, message, std::map<std::string, std::string>{{"login", name}});
}

std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand({.name = "login", .usage = "Manage Tarnhold token logins", .argsUsage = "[name]"});
  group->add(NewCommand({.name = "add",
                         .usage = "Add a token login",
                         .argsUsage = "<name>",
                         .flags = loginFlags(std::string(tarnhold::kDefaultBaseURL)),
                         .action = runAdd}));
  group->add(NewCommand({.name = "list", .usage = "List token logins", .action = runList}));
  group->add(NewCommand({.name = "show",
                         .usage = "Show a token login without revealing the token",
                         .argsUsage = "<name>",
                         .action = runShow}));
  // The base URL has no default here, since an edit without one keeps the stored URL.
  group->add(NewCommand({.name = "edit",
                         .usage = "Edit a token login",
                         .argsUsage = "<name>",
                         .flags = loginFlags(""),
                         .action = runEdit}));
  group->add(NewCommand({.name = "delete",
                         .aliases = {"rm"},
                         .usage = "Delete a token login",
                         .argsUsage = "<name>",
                         .action = runDelete}));
  group->add(NewCommand({.name = "set-default",
                         .usage = "Set the default token login",
                         .argsUsage = "<name>",
                         .action = runSetDefault}));
  return group;
}

}  // namespace tarn::commands::login
