#include "internal/app/app.hpp"

#include "internal/app/help.hpp"
#include "internal/flags/flags.hpp"
#include "internal/version/version.hpp"

namespace tarn::app {

using platform::cli::Command;

namespace {
CompletionScripts prebuiltScripts = nullptr;
}  // namespace

void usePrebuiltCompletion(CompletionScripts scripts) { prebuiltScripts = scripts; }

namespace {
// For one root command, as the root makes it.
void helpFirstOne(Command& command) {
  command.whenBuilt([](Command& c) {
    if (c.commands.empty()) return;
    c.action = nullptr;
    helpFirst(c.commands.asIs());
  });
}
}  // namespace

void helpFirst(commands::CommandList& list) {
  for (auto& command : list) {
    if (command) helpFirstOne(*command);
  }
}

void adjustCompletion(Command& completion) {
  completion.hidden = false;
  completion.category = "CORE COMMANDS";
  completion.argsUsage = "<shell>";
  completion.action = [script = std::move(completion.action)](Command& c) -> platform::Result<> {
    const std::string first = c.Arg(0);
    if (first == "-h" || first == "--help" || first == "help") {
      platform::cli::printHelp(c.root().outWriter(), c);
      return {};
    }
    if (prebuiltScripts != nullptr) {
      if (const std::string_view prebuilt = prebuiltScripts(first); !prebuilt.empty()) {
        c.outWriter() << prebuilt;
        return {};
      }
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

  auto root = std::make_unique<Command>();
  root->name = "tarn";
  root->usage = "Work with Tarnhold from the command line.";
  root->description =
      "tarn is a token-authenticated command line tool for Tarnhold.\n\n"
      "Its commands are backed by the Tarnhold API client library and are added as the "
      "library's coverage grows.";
  root->flags = flags::Global();
  root->before = [](Command& c) { return flags::ValidateOutputFlags(c); };
  commands::AddRootCommands(*root, factory, helpFirstOne);

  Application app{std::move(factory), std::move(root), {}};
  app.settings.version = versionText;
  app.settings.enableCompletion = true;
  app.settings.adjustCompletion = adjustCompletion;
  return app;
}

}  // namespace tarn::app
