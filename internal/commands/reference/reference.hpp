// The reference command: the whole command tree as a table (one row per command, each
// before its subcommands) or as JSON with each command's flags and capability marks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cli/command.hpp"
#include "platform/json/record.hpp"

namespace tarn::commands::reference {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "reference", .usage = "Show the tarn command reference"};
std::unique_ptr<platform::cli::Command> Command();

struct commandInfo {
  std::string Path;
  std::vector<std::string> Aliases;
  std::string Usage;
  std::string ArgsUsage;
  std::string Category;
  std::vector<std::string> Flags;  // "--" and each visible flag's first name
  bool SupportsJSON = true;
  bool SupportsDryRun = false;
  bool Destructive = false;
  std::vector<commandInfo> Subcommands;
};

template <std::same_as<commandInfo> C>
constexpr auto jsonFields(const C*) {
  using namespace platform::json;
  return fields("commandInfo", field("path", &C::Path, Written::Always), field("aliases", &C::Aliases),
                field("usage", &C::Usage), field("args_usage", &C::ArgsUsage),
                field("category", &C::Category), field("flags", &C::Flags),
                field("supports_json", &C::SupportsJSON, Written::Always),
                field("supports_dry_run", &C::SupportsDryRun, Written::Always),
                field("destructive", &C::Destructive, Written::Always),
                field("subcommands", &C::Subcommands));
}

// The root-level commands with their subcommands; hidden ones and help left out.
std::vector<commandInfo> collect(const platform::cli::Command& root);

}  // namespace tarn::commands::reference
