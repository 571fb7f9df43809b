// The replaceable help and version printers and the framework's own plain help layout.
#include "platform/cli/command.hpp"
#include "platform/text/tabwriter.hpp"

namespace platform::cli {
namespace {

// The printer lives in a function-local static, built on first use, so a setter called during
// static initialization still finds it constructed. An empty printer means the built-in output is
// used.
HelpPrinter& helpPrinter() {
  static HelpPrinter printer;
  return printer;
}

VersionPrinter& versionPrinter() {
  static VersionPrinter printer;
  return printer;
}

// A command's own usageText is returned untouched, so it must bring its own indent; only the
// assembled line starts with three spaces.
std::string synopsis(const Command& c) {
  if (!c.usageText.empty()) return c.usageText;
  std::string line = "   " + c.fullName();
  if (!c.visibleCommands().empty()) line += " <command>";
  if (!c.visibleFlags().empty() || !c.visibleInheritedFlags().empty()) line += " [flags]";
  if (!c.argsUsage.empty()) line += " " + c.argsUsage;
  return line;
}

// An empty list adds nothing, not even the heading.
void appendFlags(std::string& s, std::string_view heading, const std::vector<const Flag*>& flags) {
  if (flags.empty()) return;
  s += "\n";
  s += heading;
  s += ":\n";
  for (const Flag* f : flags) s += "   " + flagHelpLine(*f) + "\n";
}

void defaultHelp(std::ostream& out, const Command& c) {
  std::string s = "NAME:\n   " + c.fullName();
  if (!c.usage.empty()) s += " - " + c.usage;
  s += "\n\nUSAGE:\n" + synopsis(c) + "\n";
  if (!c.description.empty()) s += "\nDESCRIPTION:\n   " + c.description + "\n";
  if (auto subs = c.visibleCommands(); !subs.empty()) {
    s += "\nCOMMANDS:\n";
    for (const Subcommand* sub : subs) {
      s += "   ";
      const std::vector<std::string_view> names = sub->names();
      for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) s += ", ";
        s += names[i];
      }
      // The tab ends the name cell, which lets TabWriter start every usage in the same column:
      // after "help, h:" come two spaces, after the shorter "repo:" five.
      s += ":\t";
      s += sub->usage();
      s += "\n";
    }
  }
  appendFlags(s, "FLAGS", c.visibleFlags());
  appendFlags(s, "INHERITED FLAGS", c.visibleInheritedFlags());
  // The text is written in one piece because column widths depend on all the rows.
  text::TabWriter tw(out, 1, 2);
  tw.write(s);
  (void)tw.flush();  // help goes to a terminal or a test stream; nothing to report a failure to
}

}  // namespace

void setHelpPrinter(HelpPrinter printer) { helpPrinter() = std::move(printer); }
void setVersionPrinter(VersionPrinter printer) { versionPrinter() = std::move(printer); }

void printHelp(std::ostream& out, const Command& command) {
  // Tested on each call, so setHelpPrinter(nullptr) brings defaultHelp back.
  if (helpPrinter()) {
    helpPrinter()(out, command);
  } else {
    defaultHelp(out, command);
  }
}

void printVersion(std::ostream& out, const Command& root) {
  if (versionPrinter()) {
    versionPrinter()(out, root);
  } else {
    out << root.version() << "\n";
  }
}

}  // namespace platform::cli
