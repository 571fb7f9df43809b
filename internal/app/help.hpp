// Help output of the whole tree: the root layout, the layout of every other command, and the
// functions both use (category grouping, examples, headings coloured only on a terminal).
// The layouts are plain functions behind the framework's replaceable help printer.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/command.hpp"

namespace tarn::app {

// Subcommands as their parent lists them (made or not).
using CommandRefs = std::vector<const platform::cli::Subcommand*>;
using HeadingFunc = std::function<std::string(std::string_view)>;

// Installs helpPrinter as the framework's help printer.
void configureHelp();
// Picks the heading style for `out`, renders the layout and aligns it.
void helpPrinter(std::ostream& out, const platform::cli::Command& command);

// Unaligned help text; the aligner lines up what follows each tab.
std::string rootHelp(const platform::cli::Command& root, const HeadingFunc& heading);
std::string commandHelp(const platform::cli::Command& command, const HeadingFunc& heading);

// The functions the layouts are written with. A null entry in a list is skipped, and so
// is a hidden command.
std::vector<std::string> rootCategories();
// For "ADDITIONAL COMMANDS" also the uncategorised commands.
CommandRefs rootCommandsInCategory(const CommandRefs& commands, std::string_view category);
bool commandHasCategories(const CommandRefs& commands);
// Distinct categories in order of first use, then "" when some command has none.
std::vector<std::string> commandCategories(const CommandRefs& commands);
CommandRefs commandsInCategory(const CommandRefs& commands, std::string_view category);
// Metadata "examples": a list of texts, or the non-empty texts of a list of any values.
std::vector<std::string> commandExamples(const platform::cli::Command& command);

std::string heading(std::string_view text, bool color);
HeadingFunc helpHeadingFunc(const std::ostream& out);
// Only a terminal that shows escape sequences gets colour (a Windows console is asked to),
// and only while NO_COLOR is unset or empty.
bool helpColorEnabled(const std::ostream& out);

}  // namespace tarn::app
