/*
 * Prints the version as one line of text or as a JSON record. CommandFor stores the values in the
 * command's action, and Command is the same thing filled with the build's own values.
 */
#include "internal/commands/versioncmd/versioncmd.hpp"

#include "internal/commands/common/common.hpp"
#include "internal/output/output.hpp"

namespace tarn::commands::versioncmd {

namespace cli = platform::cli;
using platform::Result;

namespace {

// The root's writer when it has one, else the command's own.
std::ostream& commandWriter(const cli::Command& command) {
  const cli::Command& root = command.root();
  return root.out != nullptr ? *root.out : command.outWriter();
}

Result<> run(const cli::Command& command, const version::Info& info) {
  // The formatted line is built once, so the text output and the JSON field cannot differ.
  const payload value{info.Version, info.Commit, info.Date, version::Format(info)};
  const std::string format = common::OutputFormat(command);
  std::ostream& out = commandWriter(command);
  if (format == "json") return output::JSON(out, value, common::OutputOptions(command));
  if (format == "json-compact") return output::JSONCompact(out, value, common::OutputOptions(command));
  out << value.Formatted << '\n';
  // Flushing first brings out errors that would otherwise stay hidden in the buffer until after
  // the check.
  out.flush();
  if (!out) return platform::fail("write version: output stream failed");
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> CommandFor(version::Info info) {
  // The action owns its copy of the values, because it runs after this function has returned.
  return common::NewCommand(listing, {.action = [info = std::move(info)](cli::Command& c) { return run(c, info); }});
}

std::unique_ptr<cli::Command> Command() { return CommandFor(version::Build()); }

}  // namespace tarn::commands::versioncmd
