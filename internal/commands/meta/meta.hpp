// The meta group: the command tree with each command's flags and capability marks, and the
// local context (configuration, credentials in use, repository, git), both as JSON in every
// output format for machines that should not parse help text. The token is never shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/output/output.hpp"
#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "platform/json/record.hpp"

namespace tarn::commands::meta {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "meta", .usage = "Expose machine-readable CLI metadata"};
std::unique_ptr<platform::cli::Command> Command();

struct flagInfo {
  std::vector<std::string> Names;
  std::string Usage;
  std::string Type;
  bool TakesValue = false;
  bool Required = false;
  std::string DefaultText;
  std::vector<std::string> EnvVars;
};

template <std::same_as<flagInfo> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("flagInfo", field("names", &R::Names, Written::Always),
                field("usage", &R::Usage), field("type", &R::Type),
                field("takes_value", &R::TakesValue, Written::Always),
                field("required", &R::Required), field("default", &R::DefaultText),
                field("env_vars", &R::EnvVars));
}

struct commandInfo {
  std::string Name;
  std::string Path;
  std::vector<std::string> Aliases;
  std::string Category;
  std::string Usage;
  std::string ArgsUsage;
  std::vector<flagInfo> Flags;
  std::vector<commandInfo> Subcommands;
  bool SupportsJSON = false;
  bool SupportsDryRun = false;
  bool Destructive = false;
};

template <std::same_as<commandInfo> C>
constexpr auto jsonFields(const C*) {
  using namespace platform::json;
  return fields("commandInfo", field("name", &C::Name, Written::Always),
                field("path", &C::Path, Written::Always), field("aliases", &C::Aliases),
                field("category", &C::Category), field("usage", &C::Usage),
                field("args_usage", &C::ArgsUsage), field("flags", &C::Flags),
                field("subcommands", &C::Subcommands),
                field("supports_json", &C::SupportsJSON, Written::Always),
                field("supports_dry_run", &C::SupportsDryRun, Written::Always),
                field("destructive", &C::Destructive, Written::Always));
}

struct capabilitiesPayload {
  std::vector<commandInfo> Commands;
};

template <std::same_as<capabilitiesPayload> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("capabilitiesPayload",
                field("commands", &R::Commands, Written::Always));
}

struct authContext {
  bool Authenticated = false;
  std::string Login;
  std::string BaseURL;
  std::string TokenSource;  // "env", "config" or "none"
};

template <std::same_as<authContext> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("authContext", field("authenticated", &R::Authenticated, Written::Always),
                field("login", &R::Login),
                field("base_url", &R::BaseURL, Written::Always),
                field("token_source", &R::TokenSource, Written::Always));
}

struct repoContext {
  bool Resolved = false;
  std::string Owner;
  std::string Name;
  std::string FullName;
  std::string Error;
};

template <std::same_as<repoContext> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("repoContext", field("resolved", &R::Resolved, Written::Always),
                field("owner", &R::Owner), field("name", &R::Name),
                field("full_name", &R::FullName), field("error", &R::Error));
}

struct gitContext {
  std::string RemoteOrigin;
  std::string Branch;
};

template <std::same_as<gitContext> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("gitContext", field("remote_origin", &R::RemoteOrigin),
                field("branch", &R::Branch));
}

struct verifiedUser {
  int64_t ID = 0;
  std::string Login;
};

template <std::same_as<verifiedUser> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("verifiedUser", field("id", &R::ID, Written::Always),
                field("login", &R::Login, Written::Always));
}

struct contextPayload {
  std::string ConfigPath;
  authContext Auth;
  repoContext Repo;
  gitContext Git;
  std::optional<verifiedUser> Verified;
  std::optional<output::ErrorResponse> VerifyError;
};

template <std::same_as<contextPayload> P>
constexpr auto jsonFields(const P*) {
  using namespace platform::json;
  return fields("contextPayload", field("config_path", &P::ConfigPath, Written::Always),
                field("auth", &P::Auth, Written::Always), field("repo", &P::Repo, Written::Always),
                field("git", &P::Git, Written::Always), field("verified", &P::Verified),
                field("verify_error", &P::VerifyError));
}

// The root-level commands of the tree, each with its subcommands; hidden commands and the
// help command are left out at every level.
std::vector<commandInfo> inspectTree(const platform::cli::Command& root);
commandInfo inspectCommand(const platform::cli::Command& command, const std::string& path);
std::vector<flagInfo> inspectFlags(const platform::cli::Command& command);
// Depth-first, each entry before its subcommands.
const commandInfo* findCommandInfo(const std::vector<commandInfo>& commands, std::string_view path);
// Runs of white space become single blanks.
std::string normalizeCommandPath(std::string_view path);

// Trimmed standard output of git in the current directory; replaceable so tests need no git.
extern std::function<platform::Result<std::string>(const std::vector<std::string>& args)> gitOutput;

platform::Result<contextPayload> localContext(const platform::cli::Command& command);

}  // namespace tarn::commands::meta
