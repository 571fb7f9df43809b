// The root commands of tarn, in the order the root help lists them, and the help category
// of each. Every command group lives in its own subdirectory and is placed here.
#pragma once

#include <memory>
#include <string_view>

#include "internal/cmdutil/factory.hpp"
#include "platform/cli/command.hpp"

namespace tarn::commands {

// The root commands: listed until a run asks for one (platform::cli::Subcommands).
using CommandList = platform::cli::Subcommands;

// The root commands in root-help order, categorised, each listed by its name, usage and
// category and made when a caller asks for it. Browse, repo, pr and release are given the
// command factory.
CommandList NewWithFactory(std::shared_ptr<cmdutil::Factory> factory);

// Sets each command's category from the table of root command names; a name that is not in
// the table gets an empty category.
void categorize(CommandList& commands);

// The category of a root command name, empty for a name that is not a root command.
std::string_view rootCategory(std::string_view name);

}  // namespace tarn::commands
