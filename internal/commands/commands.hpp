// The root commands of tarn, in the order the root help lists them, and the help category
// of each. Every command group lives in its own subdirectory and is placed here.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "internal/cmdutil/factory.hpp"
#include "platform/cli/command.hpp"

namespace tarn::commands {

using CommandList = std::vector<std::unique_ptr<platform::cli::Command>>;

// The root commands in root-help order, categorised, each a stub that makes its group when
// a run first needs more of it than its name and usage. Browse, repo, pr and release are
// given the command factory.
CommandList NewWithFactory(std::shared_ptr<cmdutil::Factory> factory);

// The same commands listed in `root` by name alone (Subcommands::addNamed): a stub is made
// when a run finds its name, or for all of them when anything walks the root's commands,
// and is given to `prepare` before it joins the tree.
void AddRootCommands(platform::cli::Command& root, std::shared_ptr<cmdutil::Factory> factory,
                     void (*prepare)(platform::cli::Command&));

// Sets each command's category from the table of root command names; a name that is not in
// the table gets an empty category.
void categorize(CommandList& commands);

// The category of a root command name, empty for a name that is not a root command.
std::string_view rootCategory(std::string_view name);

}  // namespace tarn::commands
