/*
 * Builds the `config` command group, whose list, get and set actions work on the configuration
 * file at the path common::ConfigPath returns. The two readers load the file and look values up in
 * the result, while runSet makes its change inside a callback handed to cfgfile::Update. The
 * base_url key belongs to a login rather than to the file as a whole, so all three resolve it
 * through SelectedLogin with the `login` flag. TRY ends an action at its first failure.
 */
#include "internal/commands/config/config.hpp"

#include <fmt/format.h>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/config/config.hpp"
#include "internal/flags/flags.hpp"
#include "platform/text/text.hpp"

namespace tarn::commands::config {

namespace cli = platform::cli;
namespace text = platform::text;
namespace cfgfile = ::tarn::config;
using platform::fail;
using common::NewCommand;
using platform::Result;
using text::quote;

namespace {

// `config list` in JSON; keys in sorted order, base_url only when a login is selected.
struct listView {
  // Left unset, it drops out of the JSON, since its entry in jsonFields lacks Written::Always.
  std::optional<std::string> BaseURL;
  std::string ConfigPath;
  std::string DefaultLogin;
  int64_t Logins = 0;
};

constexpr auto jsonFields(const listView*) {
  using namespace platform::json;
  return fields("listView", field("base_url", &listView::BaseURL),
                field("config_path", &listView::ConfigPath, Written::Always),
                field("default_login", &listView::DefaultLogin, Written::Always),
                field("logins", &listView::Logins, Written::Always));
}

Result<> runList(cli::Command& cmd) {
  listView view;
  view.ConfigPath = TRY(common::ConfigPath(cmd));
  auto cfg = TRY(cfgfile::Load(view.ConfigPath));
  view.DefaultLogin = cfg.DefaultLogin;
  // Logins may hold no list at all, so it is tested before the dereference and then counts as 0.
  view.Logins = cfg.Logins ? static_cast<int64_t>(cfg.Logins->size()) : 0;
  common::Rows rows = {{"KEY", "VALUE"},
                       {"config_path", view.ConfigPath},
                       {"default_login", view.DefaultLogin},
                       {"logins", std::to_string(view.Logins)}};
  // With no login selected, list still succeeds and just leaves the key out, whereas get and set
  // fail.
  if (const cfgfile::Login* selected = cfg.SelectedLogin(cmd.String("login"))) {
    view.BaseURL = selected->BaseURL;
    rows.push_back({"base_url", selected->BaseURL});
  }
  return common::RenderList(cmd, rows, view);
}

Result<> runGet(cli::Command& cmd) {
  const std::string key = TRY(common::requiredValue(text::trimSpace(cmd.Arg(0)), "config key"));
  const std::string path = TRY(common::ConfigPath(cmd));
  auto cfg = TRY(cfgfile::Load(path));
  std::string value;
  if (key == "config_path") {
    // The file has been loaded by now, so a configuration that fails to load makes even this key
    // fail.
    value = path;
  } else if (key == "default_login") {
    value = cfg.DefaultLogin;
  } else if (key == "base_url") {
    const cfgfile::Login* selected = cfg.SelectedLogin(cmd.String("login"));
    if (selected == nullptr) return fail("no login selected");
    value = selected->BaseURL;
  } else {
    return fail(fmt::format("unsupported config key {}; supported keys: config_path, default_login, base_url",
                            quote(key)));
  }
  if (flags::IsJSONFormat(common::OutputFormat(cmd))) {
    return common::Success(cmd, "", std::map<std::string, std::string>{{key, value}});
  }
  // Written straight to the stream, not through common::Success, so that `--quiet` still prints
  // the value that was asked for.
  std::ostream& out = common::Writer(cmd);
  out << value << '\n';
  if (!out) return fail("write output: output stream failed");
  return {};
}

Result<> runSet(cli::Command& cmd) {
  const std::string key = text::trimSpace(cmd.Arg(0));
  const std::string value = text::trimSpace(cmd.Arg(1));
  // Both were trimmed first, so a blank value is refused like a missing one and set cannot clear a
  // key.
  if (key.empty() || value.empty()) return fail("config key and value are required");
  const std::string path = TRY(common::ConfigPath(cmd));
  // The key is checked inside the callback, and an error returned from there leaves the stored
  // configuration as it was.
  TRY(cfgfile::Update(path, [&](cfgfile::Config& cfg) -> Result<> {
    if (key == "base_url") {
      const cfgfile::Login* selected = cfg.SelectedLogin(cmd.String("login"));
      if (selected == nullptr) return fail("no login selected; use `tarn auth login add` first");
      // Changing a copy of the whole login carries its other fields, such as the token, through
      // UpsertLogin untouched.
      cfgfile::Login changed = *selected;
      changed.BaseURL = text::trimRight(value, "/");
      return cfg.UpsertLogin(changed);
    }
    if (key == "default_login") return cfg.SetDefault(value);
    return fail(fmt::format("unsupported config key {}; supported keys: default_login, base_url", quote(key)));
  }));
  return common::Success(cmd, fmt::format("Updated {}", key), std::map<std::string, std::string>{{key, value}});
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {.description = "Read and update user-facing tarn configuration keys."});
  group->add(NewCommand({.name = "list", .usage = "List configuration", .action = runList}));
  group->add(NewCommand({.name = "get",
                         .usage = "Print a configuration value",
                         .argsUsage = "<key>",
                         .action = runGet}));
  group->add(NewCommand({.name = "set",
                         .usage = "Update a configuration value",
                         .argsUsage = "<key> <value>",
                         .action = runSet}));
  return group;
}

}  // namespace tarn::commands::config
