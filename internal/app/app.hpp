// The root command of tarn: name, texts, global flags, the output-flag check before any
// action, the root commands with help-first groups, and the run settings for the framework.
#pragma once

#include <memory>
#include <string_view>

#include "internal/cmdutil/factory.hpp"
#include "internal/commands/commands.hpp"
#include "platform/cli/command.hpp"

namespace tarn::app {

struct Application {
  std::shared_ptr<cmdutil::Factory> factory;  // lives as long as the tree that uses it
  std::unique_ptr<platform::cli::Command> root;
  platform::cli::RunSettings settings;  // version text, completion and its adjustment
};

// A new tree with its run settings; also installs the help and version printers, which are
// process-wide. The entry builds one per run of the program; tests build as many as they need.
Application New();

// Clears the action of every command that has subcommands, at any depth, so invoking a
// group without a subcommand prints its help. A listed command gets the same when it is made.
void helpFirst(commands::CommandList& commands);

// Visible in CORE COMMANDS with "<shell>"; "-h", "--help" or "help" as its first argument
// print its help instead of a script.
void adjustCompletion(platform::cli::Command& completion);

}  // namespace tarn::app
