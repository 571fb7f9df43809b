// What a run gives the tree it runs, for the framework's own files: the tree's commands made
// after a run get the same help command and flags as those made before it.
#pragma once

#include <vector>

#include "platform/cli/command.hpp"

namespace platform::cli::detail {

// Whether a run has prepared the tree of `c` (its root is marked).
bool hasRun(const Command& c);

// --help (and --version on the root) once the tree has run, made on first use; none before.
const std::vector<Flag>& frameworkFlags(const Command& c);

// The hidden "help" of every group made in the subtree (and the visible one of the root).
void addHelpCommands(Command& c, bool isRoot);

}  // namespace platform::cli::detail
