/*
 * Walks the command tree from the root and writes it as JSON or as a flat table. collect takes the
 * root-level commands and describe recurses into their subcommands, extending the path on the way
 * down, so the records nest as the tree does. run passes them unchanged to a JSON writer, or has
 * appendRows flatten them into rows.
 */
#include "internal/commands/reference/reference.hpp"

#include "internal/capabilities/capabilities.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/output/output.hpp"
#include "platform/text/text.hpp"

namespace tarn::commands::reference {

namespace cli = platform::cli;
using platform::Result;

namespace {

// A command refused here takes its whole subtree with it, since describe is then not called on it.
bool listed(const cli::Command& command) { return !command.hidden && command.name != "help"; }

std::vector<std::string> flagNames(const cli::Command& command) {
  std::vector<std::string> names;
  for (const cli::Flag* flag : command.visibleFlags()) names.push_back("--" + flag->name);
  return names;
}

// The path, such as "issue bulk update", starts below the root and is also the key for the
// capability marks.
commandInfo describe(const cli::Command& command, const std::string& path) {
  commandInfo info{
      .Path = path,
      .Aliases = command.aliases,
      .Usage = command.usage,
      .ArgsUsage = command.argsUsage,
      .Category = command.category,
      .Flags = flagNames(command),
      .SupportsJSON = true,
      .SupportsDryRun = capabilities::SupportsDryRun(path),
      .Destructive = capabilities::Destructive(path),
  };
  for (const cli::Command* sub : command.makeAll()) {
    if (listed(*sub)) info.Subcommands.push_back(describe(*sub, path + " " + sub->name));
  }
  return info;
}

// Rows carry the full path, so the nesting can still be read after flattening.
void appendRows(common::Rows& rows, const std::vector<commandInfo>& commands) {
  for (const auto& info : commands) {
    rows.push_back({info.Path, platform::text::join(info.Aliases, ", "), info.Category, info.Usage});
    appendRows(rows, info.Subcommands);
  }
}

// The root's writer when it has one, else the command's own.
std::ostream& commandWriter(const cli::Command& command) {
  const cli::Command& root = command.root();
  return root.out != nullptr ? *root.out : command.outWriter();
}

Result<> run(cli::Command& command) {
  const std::vector<commandInfo> commands = collect(command.root());
  const std::string format = common::OutputFormat(command);
  std::ostream& out = commandWriter(command);
  if (format == "json") return output::JSON(out, commands, common::OutputOptions(command));
  if (format == "json-compact") return output::JSONCompact(out, commands, common::OutputOptions(command));
  // Any format other than the two JSON ones ends up as a table.
  common::Rows rows = {{"COMMAND", "ALIASES", "CATEGORY", "DESCRIPTION"}};
  appendRows(rows, commands);
  return output::Table(out, rows);
}

}  // namespace

std::vector<commandInfo> collect(const cli::Command& root) {
  std::vector<commandInfo> out;
  for (const cli::Command* command : root.makeAll()) {
    if (listed(*command)) out.push_back(describe(*command, command->name));
  }
  return out;
}

std::unique_ptr<cli::Command> Command() {
  return common::NewCommand(listing, {.action = run});
}

}  // namespace tarn::commands::reference
