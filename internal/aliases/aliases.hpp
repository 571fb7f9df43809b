// Alias expansion: user shortcuts from the configuration file replace a command word
// before parsing. Expanded words go straight into the argument list, never to a shell.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "platform/json/record.hpp"

namespace tarn::config {
struct Config;
}

namespace tarn::aliases {

using AliasMap = std::map<std::string, std::string>;

// One alias for output.
struct Entry {
  std::string Name;
  std::string Expansion;
};

template <std::same_as<Entry> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("Entry", field("name", &R::Name, Written::Always),
                field("expansion", &R::Expansion, Written::Always));
}

// The argument list to parse (program name first), with the aliases of the configuration
// file expanded. Unchanged when there is no root, no argument or no alias.
platform::Result<std::vector<std::string>> ExpandArgs(const platform::cli::Command* root,
                                                      const std::vector<std::string>& args);

// One expansion step: the words that replace the alias name and the arguments after it.
platform::Result<std::vector<std::string>> Expand(std::string_view expansion,
                                                  const std::vector<std::string>& rest);

// Shell-like word splitting (quotes and backslashes), without any shell.
platform::Result<std::vector<std::string>> Split(std::string_view text);

// The checks of `alias set`.
platform::Result<> ValidateName(const platform::cli::Command& root, std::string_view name);
platform::Result<> ValidateExpansion(const platform::cli::Command& root, const AliasMap& aliases,
                                     std::string_view expansion);

// The file's aliases; none when it has no "aliases" key.
const AliasMap& AliasesOf(const config::Config& cfg);

// The aliases sorted by name (byte order).
std::vector<Entry> SortedEntries(const AliasMap& aliases);

// The configuration file the alias commands read and write.
platform::Result<std::string> ConfigPathForCommand(const platform::cli::Command& cmd);

}  // namespace tarn::aliases
