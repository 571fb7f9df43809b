// What every command group shares: declaring its tree, refusing stray arguments, getting a
// client, finding the configuration file, its writer and output format, and printing a
// list, a JSON result or a success message.
// Paging lives in pagination.hpp, dry-run previews in dry_run.hpp.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "internal/cmdutil/factory.hpp"
#include "internal/output/output.hpp"
#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "platform/json/codec.hpp"
#include "tarnhold/client.hpp"

namespace tarn::commands::common {

using Rows = std::vector<std::vector<std::string>>;

// Builds every command's client (also meta context's); tests swap in a loopback one.
extern cmdutil::ClientBuilder clientBuilder;

// A node of a group's tree, declared with designated initializers.
std::unique_ptr<platform::cli::Command> NewCommand(platform::cli::Command declared);
// The same with the listing's name, usage and the rest (a root group's declared listing).
std::unique_ptr<platform::cli::Command> NewCommand(const platform::cli::Listing& listing,
                                                   platform::cli::Command declared);

// "unexpected argument %q; use -R/--repo to select a repository"
platform::Result<> RequireNoArgs(const platform::cli::Command& command);
platform::Result<tarnhold::Client> SDK(const platform::cli::Command& command);
std::ostream& Writer(const platform::cli::Command& command);

// The checked output format; when the check fails, the raw --output value, so that
// rendering never fails on the flags themselves.
std::string OutputFormat(const platform::cli::Command& command);
std::vector<output::RenderOption> OutputOptions(const platform::cli::Command& command);
bool DryRun(const platform::cli::Command& command);
bool Quiet(const platform::cli::Command& command);

// The configuration file: --config trimmed, or the default location when that is blank.
platform::Result<std::string> ConfigPath(const platform::cli::Command& command);
// The same with --config as given, blanks included; only an empty value means the default.
platform::Result<std::string> ConfigPathAsGiven(const platform::cli::Command& command);

// Command metadata holding the help examples.
std::map<std::string, std::any> Examples(std::vector<std::string> lines);
template <class... Lines>
std::map<std::string, std::any> Examples(const Lines&... lines) {
  return Examples(std::vector<std::string>{std::string(lines)...});
}

// JSON formats print the value (also under --quiet); the table format prints the message.
platform::Result<> Success(const platform::cli::Command& command, const std::string& message,
                           const platform::json::Encodable& value);
// The rows as a table or the value as JSON; with --page-info, the page summary is added.
platform::Result<> RenderList(const platform::cli::Command& command, const Rows& rows,
                              const platform::json::Encodable& value);
// JSON whatever --output says, for results without a table form.
platform::Result<> JSON(const platform::cli::Command& command, const platform::json::Encodable& value);
platform::Result<> JSONCompact(const platform::cli::Command& command,
                               const platform::json::Encodable& value);

}  // namespace tarn::commands::common
