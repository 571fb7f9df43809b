// The run of one process: build the tree, expand aliases, report an unknown command word
// before anything is parsed, run the tree, render the one error of a failed run and turn
// the outcome into the exit status (0 success, 1 any error; the framework's own statuses
// pass through).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/app/app.hpp"
#include "platform/cli/command.hpp"
#include "platform/error.hpp"

namespace tarn::entry {

using platform::cli::Command;
using platform::cli::Subcommand;

// `errStream` may be null: the process's standard error then.
int run(const std::vector<std::string>& args, std::ostream* errStream);
// run() over a tree already built (tests add their own commands to it).
int runApplication(app::Application& application, const std::vector<std::string>& args,
                   std::ostream* errStream);

struct unknownCommand {
  std::string name;        // the word as typed
  std::string parentName;  // "tarn issue"
  std::vector<std::string> suggestions;
  std::vector<std::string> commands;
};

struct scoredCommand {
  std::string name;
  int score = 0;
};

std::optional<unknownCommand> findUnknownCommand(const Command* root,
                                                 const std::vector<std::string>& args);
platform::Result<> renderUnknownCommand(std::ostream& w, const unknownCommand& unknown);
// Whether a flag word consumes the next argument; an unknown flag is assumed to.
bool flagTakesValue(const Command& current, const Command& root, std::string_view word);

// The commands as their parent lists them (made or not): the suggestions make none.
// Visible command names (not aliases), sorted by byte order.
std::vector<std::string> availableCommandNames(const std::vector<const Subcommand*>& commands);
// At most three names within an edit distance of 2, nearest first, ties by name.
std::vector<std::string> commandSuggestions(const std::vector<const Subcommand*>& commands,
                                            std::string_view word);
int commandDistance(const Subcommand& command, std::string_view word);
int suggestionDistance(std::string_view name, std::string_view word);
int levenshtein(std::string_view a, std::string_view b);

// `command` may be null; its parsed JSON flags count only after the tree has run.
bool wantsJSONErrors(const Command* command, const std::vector<std::string>& args);
// The command path for error reports, without the root name: "issue list".
std::string commandName(const Command* root, const std::vector<std::string>& args);
std::ostream& errorWriter(const Command* root, std::ostream* errStream);

}  // namespace tarn::entry
