/*
 * Gives command actions their client, their configuration path and their output, reading what it
 * needs from the flags of the running command. RenderList, JSON and JSONCompact share one path:
 * when page info is asked for, they wrap the value together with the summary that a list fetch
 * stored on the command, and then hand it to the output layer with the writer and the jq options.
 * The fetch therefore has to come before the rendering call. clientBuilder is shared state that
 * decides how SDK makes its clients.
 */
#include "internal/commands/common/common.hpp"

#include "internal/client/client.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/config/config.hpp"
#include "internal/flags/flags.hpp"
#include "platform/text/text.hpp"

namespace tarn::commands::common {

using platform::Result;
using platform::cli::Command;

// One variable for the whole process, read again on each SDK call, so a replacement also takes
// effect for commands that were declared earlier.
cmdutil::ClientBuilder clientBuilder = client::New;

std::unique_ptr<Command> NewCommand(Command declared) { return std::make_unique<Command>(std::move(declared)); }

std::unique_ptr<Command> NewCommand(const platform::cli::Listing& listing, Command declared) {
  platform::cli::applyListing(declared, listing);
  return NewCommand(std::move(declared));
}

Result<> RequireNoArgs(const Command& command) {
  if (command.NArg() == 0) return {};
  // Names just the first stray argument, in quotes, even when there are several.
  return platform::fail("unexpected argument " + platform::text::quote(command.Arg(0)) +
                        "; use -R/--repo to select a repository");
}

Result<tarnhold::Client> SDK(const Command& command) {
  auto opts = cmdutil::clientOptions(command);
  // With an empty builder this falls back to client::New, so clearing the variable still leaves
  // commands with a client.
  auto built = clientBuilder ? clientBuilder(opts) : client::New(opts);
  return TRY(std::move(built)).Client;
}

std::ostream& Writer(const Command& command) { return command.outWriter(); }

std::string OutputFormat(const Command& command) {
  auto format = flags::OutputFormat(command);
  return format ? *format : command.String("output");
}

std::vector<output::RenderOption> OutputOptions(const Command& command) {
  // A program that is already compiled wins, and the text of the expression is used when there is
  // none.
  if (auto program = flags::CompiledJQ(command)) return {output::WithJQProgram(std::move(program))};
  // A tree without the global flags has no expression.
  std::string expression = command.lookupFlag("jq") != nullptr ? command.String("jq") : std::string();
  if (expression.empty()) return {};
  return {output::WithJQ(expression)};
}

bool DryRun(const Command& command) { return command.Bool("dry-run"); }
bool Quiet(const Command& command) { return command.Bool("quiet"); }

Result<std::string> ConfigPath(const Command& command) {
  // The trimmed text is also what is returned: " a.json " names a.json here, while
  // ConfigPathAsGiven keeps the blanks in the path.
  std::string path = platform::text::trimSpace(command.String("config"));
  if (!path.empty()) return path;
  return config::DefaultPath();
}

Result<std::string> ConfigPathAsGiven(const Command& command) {
  std::string path = command.String("config");
  if (!path.empty()) return path;
  return config::DefaultPath();
}

std::map<std::string, std::any> Examples(std::vector<std::string> lines) {
  // The std::any holds a std::vector<std::string>, and a reader has to cast it to exactly that
  // type.
  return {{"examples", std::move(lines)}};
}

Result<> Success(const Command& command, const std::string& message,
                 const platform::json::Encodable& value) {
  return output::Success(Writer(command), OutputFormat(command), message, value, Quiet(command),
                         OutputOptions(command));
}

namespace {

bool wantsPageInfo(const Command& command) {
  return flags::PaginationFromCommand(command).PageInfo;
}

pageInfoPayload wrapped(const Command& command, const platform::json::Encodable& value) {
  // Null when no fetch is on record, for instance after one that failed. The payload then prints
  // page_info as null and does not leave it out.
  const PageInfo* info = storedPageInfo(command);
  return pageInfoPayload{value, info ? std::optional<PageInfo>(*info) : std::nullopt};
}

}  // namespace

Result<> RenderList(const Command& command, const Rows& rows, const platform::json::Encodable& value) {
  if (!wantsPageInfo(command)) {
    return output::RenderList(Writer(command), OutputFormat(command), rows, value,
                              OutputOptions(command));
  }
  // The summary is added twice, once for each form: the wrapped payload carries it beside the data
  // for JSON, and pageInfoRows puts it into the rows for the table.
  auto payload = wrapped(command, value);
  return output::RenderList(Writer(command), OutputFormat(command), pageInfoRows(command, rows),
                            payload, OutputOptions(command));
}

Result<> JSON(const Command& command, const platform::json::Encodable& value) {
  if (!wantsPageInfo(command)) return output::JSON(Writer(command), value, OutputOptions(command));
  auto payload = wrapped(command, value);
  return output::JSON(Writer(command), payload, OutputOptions(command));
}

Result<> JSONCompact(const Command& command, const platform::json::Encodable& value) {
  if (!wantsPageInfo(command)) {
    return output::JSONCompact(Writer(command), value, OutputOptions(command));
  }
  auto payload = wrapped(command, value);
  return output::JSONCompact(Writer(command), payload, OutputOptions(command));
}

}  // namespace tarn::commands::common
