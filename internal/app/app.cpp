/*
 * Builds the tarn command tree together with the settings its runs use. Before the root takes over
 * the command list, a pass clears the action of the groups in it and wraps the list's maker, so
 * that commands made later get the same treatment. The completion command is adjusted through a
 * function left in the settings.
 */
#include "internal/app/app.hpp"

#include "internal/app/help.hpp"
#include "internal/app/scripts/scripts.hpp"
#include "internal/flags/flags.hpp"
#include "internal/version/version.hpp"

namespace tarn::app {

using platform::cli::Command;

namespace {
void helpFirstOne(Command& command) {
  // A leaf must keep its action, which is all it has to run.
  if (command.commands.empty()) return;
  command.action = nullptr;
  helpFirst(command.commands);
}
}  // namespace

void helpFirst(commands::CommandList& list) {
  for (const platform::cli::Subcommand& sub : list) {
    if (Command* made = sub.made()) helpFirstOne(*made);
  }
  if (auto& make = list.maker()) {
    // The old maker is moved into the capture before the assignment replaces it. A second pass
    // wraps it once more, which is harmless because the actions are null by then.
    make = [inner = std::move(make)](size_t i) {
      std::unique_ptr<Command> made = inner(i);
      helpFirstOne(*made);
      return made;
    };
  }
}

void adjustCompletion(Command& completion) {
  completion.hidden = false;
  completion.category = "CORE COMMANDS";
  completion.argsUsage = "<shell>";
  // The script action is captured before this assignment overwrites it; it still serves the
  // arguments that have no prebuilt script.
  completion.action = [script = std::move(completion.action)](Command& c) -> platform::Result<> {
    const std::string first = c.Arg(0);
    if (first == "-h" || first == "--help" || first == "help") {
      platform::cli::printHelp(c.root().outWriter(), c);
      return {};
    }
    if (const std::string_view prebuilt = scripts::prebuilt(first); !prebuilt.empty()) {
      c.outWriter() << prebuilt;
      return {};
    }
    if (!script) return {};
    return script(c);
  };
}

Application New() {
  const std::string versionText = version::Format(version::Build());
  platform::cli::setVersionPrinter(
      [versionText](std::ostream& out, const Command&) { out << versionText << '\n'; });
  configureHelp();

  auto factory = std::make_shared<cmdutil::Factory>(cmdutil::NewFactory());
  commands::CommandList rootCommands = commands::NewWithFactory(factory);
  // Has to come before the move into root below, which takes the list away.
  helpFirst(rootCommands);

  auto root = std::make_unique<Command>();
  root->name = "tarn";
  root->usage = "Work with Tarnhold from the command line.";
  root->description =
      "tarn is a token-authenticated command line tool for Tarnhold.\n\n"
      "Its commands are backed by the Tarnhold API client library and are added as the "
      "library's coverage grows.";
  root->flags = flags::Global();
  root->before = [](Command& c) { return flags::ValidateOutputFlags(c); };
  root->commands = std::move(rootCommands);

  Application app{std::move(factory), std::move(root), {}};
  app.settings.version = versionText;
  app.settings.enableCompletion = true;
  app.settings.adjustCompletion = adjustCompletion;
  return app;
}

}  // namespace tarn::app
