/*
 * Builds the help text as one string in which tabs mark the columns, then passes it through an
 * aligner to the stream. The printer picks one of two layouts by whether the command has a parent.
 * Both layouts take the heading style as a function, so they don't depend on the stream. The
 * functions that filter and group commands keep the order of their input, and optional sections
 * are left out when they have nothing to show.
 */
#include "internal/app/help.hpp"

#include <algorithm>
#include <any>

#include "platform/fs/console.hpp"
#include "platform/fs/fs.hpp"
#include "platform/text/tabwriter.hpp"
#include "platform/text/text.hpp"

namespace tarn::app {

using platform::cli::Command;
using platform::cli::Flag;
using platform::cli::Subcommand;

namespace {

constexpr std::string_view additionalCategory = "ADDITIONAL COMMANDS";
constexpr std::string_view learnMore =
    "  Use `tarn <command> <subcommand> --help` for more information about a command.\n";

bool shown(const Subcommand* c) { return c != nullptr && !c->hidden(); }

// For the names list and ls with the usage `List issues`, the line is `  list, ls:`, a tab and
// `List issues`. The aligner later turns the tab into spaces.
std::string commandLine(const Subcommand& c) {
  std::string line = "  ";
  const std::vector<std::string_view> names = c.names();
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) line += ", ";
    line += names[i];
  }
  line += ":\t";
  line += c.usage();
  line += "\n";
  return line;
}

std::string flagLines(const std::vector<const Flag*>& flags) {
  std::string text;
  for (const Flag* f : flags) text += "  " + platform::cli::flagHelpLine(*f) + "\n";
  return text;
}

std::string commandLines(const CommandRefs& commands) {
  std::string text;
  for (const Subcommand* c : commands) text += commandLine(*c);
  return text;
}

// "\n<title>\n<body>" at the end of text. Appended piece by piece: GCC 12 at -O3 warns of
// the temporary chain (-Wrestrict).
void addSection(std::string& text, std::string_view title, std::string_view body) {
  // Becomes the blank line above the title, provided that the text so far ends in a newline.
  text += '\n';
  text += title;
  text += '\n';
  text += body;
}

}  // namespace

// Matched exactly and shown in this order. A root command with any other non-empty category
// appears in none of the three sections.
std::vector<std::string> rootCategories() {
  return {"CORE COMMANDS", "AUTOMATION COMMANDS", std::string(additionalCategory)};
}

CommandRefs rootCommandsInCategory(const CommandRefs& commands, std::string_view category) {
  CommandRefs selected;
  for (const Subcommand* c : commands) {
    if (!shown(c)) continue;
    if (c->category() == category || (category == additionalCategory && c->category().empty())) {
      selected.push_back(c);
    }
  }
  return selected;
}

bool commandHasCategories(const CommandRefs& commands) {
  for (const Subcommand* c : commands) {
    if (shown(c) && !c->category().empty()) return true;
  }
  return false;
}

std::vector<std::string> commandCategories(const CommandRefs& commands) {
  std::vector<std::string> categories;
  bool uncategorised = false;
  for (const Subcommand* c : commands) {
    if (!shown(c)) continue;
    if (c->category().empty()) {
      // Only noted here, so that the empty name comes last even when an uncategorised command
      // stands between categorised ones.
      uncategorised = true;
    } else if (std::find(categories.begin(), categories.end(), c->category()) == categories.end()) {
      categories.emplace_back(c->category());
    }
  }
  if (uncategorised) categories.emplace_back();
  return categories;
}

CommandRefs commandsInCategory(const CommandRefs& commands, std::string_view category) {
  CommandRefs selected;
  for (const Subcommand* c : commands) {
    // The match is exact, so an empty category selects the uncategorised commands.
    if (shown(c) && c->category() == category) selected.push_back(c);
  }
  return selected;
}

std::vector<std::string> commandExamples(const Command& command) {
  auto it = command.metadata.find("examples");
  if (it == command.metadata.end()) return {};
  // any_cast on a pointer gives null for another type and does not throw. A list of texts is
  // returned as it is, with its empty texts; the mixed list below loses them.
  if (const auto* texts = std::any_cast<std::vector<std::string>>(&it->second)) return *texts;
  std::vector<std::string> examples;
  if (const auto* values = std::any_cast<std::vector<std::any>>(&it->second)) {
    for (const auto& value : *values) {
      // The stored type must be std::string itself: a number is skipped, and so is a literal
      // stored as const char*.
      if (const auto* text = std::any_cast<std::string>(&value); text && !text->empty()) {
        examples.push_back(*text);
      }
    }
  }
  return examples;
}

std::string heading(std::string_view text, bool color) {
  if (!color) return std::string(text);
  // The spaces lie inside the coloured background and pad the text; the plain form has none.
  return "\x1b[1;37;48;2;88;88;219m " + std::string(text) + " \x1b[0m";
}

bool helpColorEnabled(const std::ostream& out) {
  auto noColor = platform::fs::lookupEnv("NO_COLOR");
  // The value is not interpreted, so `0` and `false` turn colour off too.
  if (noColor && !noColor->empty()) return false;
  return platform::fs::showsEscapes(out);
}

HeadingFunc helpHeadingFunc(const std::ostream& out) {
  // The answer is worked out once and kept in the function, so the headings of a page agree and
  // the stream is not needed again.
  return [color = helpColorEnabled(out)](std::string_view text) { return heading(text, color); };
}

std::string rootHelp(const Command& root, const HeadingFunc& h) {
  std::string text = root.usage + "\n\n" + h("USAGE") + "\n  " + root.name +
                     " <command> <subcommand> [flags]";
  const CommandRefs visible = root.visibleCommands();
  if (!visible.empty()) {
    // Ends the usage line; addSection then adds the blank line above the first category.
    text += "\n";
    for (const auto& category : rootCategories()) {
      const CommandRefs selected = rootCommandsInCategory(visible, category);
      if (selected.empty()) continue;
      addSection(text, h(category), commandLines(selected));
    }
  }
  const auto flags = root.visibleFlags();
  if (!flags.empty()) addSection(text, h("FLAGS"), flagLines(flags));
  addSection(text, h("EXAMPLES"),
             "  tarn repo view owner/repo\n"
             "  tarn pr list -R owner/repo --state open\n"
             "  tarn issue list -R owner/repo --state open\n");
  addSection(text, h("LEARN MORE"), learnMore);
  return text;
}

std::string commandHelp(const Command& command, const HeadingFunc& h) {
  // A description replaces the usage text at the top and is not added to it.
  std::string text = (command.description.empty() ? command.usage : command.description) + "\n\n" +
                     h("USAGE") + "\n";
  const CommandRefs visible = command.visibleCommands();
  const auto flags = command.visibleFlags();
  if (!command.usageText.empty()) {
    // Taken as it stands, without the two-space indent of the line built below.
    text += command.usageText;
  } else {
    text += "  " + command.fullName();
    // A group shows `  tarn issue <command> [flags]` whether or not it has flags, and its
    // argsUsage is left out. A leaf with both flags and arguments gives `  tarn issue view [flags]
    // <number>`.
    if (!visible.empty()) {
      text += " <command> [flags]";
    } else {
      if (!flags.empty()) text += " [flags]";
      if (!command.argsUsage.empty()) text += " " + command.argsUsage;
    }
  }
  if (!visible.empty()) {
    // Sections in this layout start with two newlines. After the usage line, which has no newline
    // of its own, that gives one blank line; after a list, whose last line ends in a newline, it
    // gives two.
    text += "\n\n" + h("COMMANDS") + "\n";
    if (commandHasCategories(visible)) {
      for (const auto& category : commandCategories(visible)) {
        const CommandRefs selected = commandsInCategory(visible, category);
        if (selected.empty()) continue;
        // Uncategorised commands come last and get no heading, so they read on from the category
        // before them.
        if (!category.empty()) text += h(category) + "\n";
        text += commandLines(selected);
      }
    } else {
      text += commandLines(visible);
    }
  }
  if (!flags.empty()) text += "\n\n" + h("FLAGS") + "\n" + flagLines(flags);
  const auto examples = commandExamples(command);
  if (!examples.empty()) {
    text += "\n\n" + h("EXAMPLES") + "\n";
    for (const auto& example : examples) text += "  " + example + "\n";
  }
  const auto inherited = command.visibleInheritedFlags();
  if (!inherited.empty()) text += "\n\n" + h("INHERITED FLAGS") + "\n" + flagLines(inherited);
  text += "\n\n" + h("LEARN MORE") + "\n" + std::string(learnMore);
  return text;
}

void helpPrinter(std::ostream& out, const Command& command) {
  const HeadingFunc h = helpHeadingFunc(out);
  // Headings stand on lines without a tab, so their escape sequences take no part in the column
  // widths. A heading also separates the lists around it, and each list is aligned by itself.
  platform::text::TabWriter aligner(out, 1, 2);
  aligner.write(command.parent == nullptr ? rootHelp(command, h) : commandHelp(command, h));
  // The printer has no way to report; a failed write leaves the stream's error state set.
  (void)aligner.flush();
}

void configureHelp() { platform::cli::setHelpPrinter(helpPrinter); }

}  // namespace tarn::app
