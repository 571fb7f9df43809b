// The `run` and `workflow` groups: workflow runs and their jobs and logs, links attached to
// a run, cancelling and rerunning, and the workflows of a repository with their dispatch.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/cli/command.hpp"
#include "platform/error.hpp"

namespace tarn::commands::actions {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing runListing{.name = "run", .usage = "Work with workflow runs"};
std::unique_ptr<platform::cli::Command> RunCommand();
// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing workflowListing{.name = "workflow", .usage = "Work with workflows"};
std::unique_ptr<platform::cli::Command> WorkflowCommand();

// The action of `run cancel` and `run rerun`; the subcommand's name is the action word.
platform::Result<> runControl(platform::cli::Command& cmd);

// --input "a=1,b=2": pieces without "=" are dropped, keys and values trimmed, the last
// piece of a key wins.
std::map<std::string, std::string> parseInputs(const std::string& text);

}  // namespace tarn::commands::actions
