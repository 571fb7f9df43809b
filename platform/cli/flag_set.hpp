// Which flags a command accepts while parsing: its own, the framework's and those its
// ancestors pass down. Shared by the parser, the flag listings and the completion scripts.
#pragma once

#include <string_view>
#include <vector>

#include "platform/cli/command.hpp"

namespace platform::cli::detail {

bool hasName(const Flag& flag, std::string_view name);

inline bool isList(FlagKind kind) {
  return kind == FlagKind::StringList || kind == FlagKind::Int64List;
}

// Ancestors' flags attached to `command`, hidden ones included, nearest ancestor first.
// A flag sharing any name with one of the command's own flags is left out, and with it
// from the whole subtree below.
std::vector<const Flag*> inheritedFlags(const Command& command);

// Every flag the parser accepts at `command`: own, framework-added, inherited.
std::vector<const Flag*> attachedFlags(const Command& command);

// The flag `name` means on the command line of `command`, or nullptr.
const Flag* attachedFlag(const Command& command, std::string_view name);

}  // namespace platform::cli::detail
