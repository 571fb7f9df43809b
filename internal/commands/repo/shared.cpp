/*
 * Turns repositories and commits into table cells and reads flags so that a caller can tell an
 * absent flag from one given as false or empty. The list functions hand common::rowsOf a header
 * and a function for one entry, so a row function must yield its cells in the order of its header.
 */
#include "internal/commands/repo/shared.hpp"

#include <fmt/format.h>

#include "platform/text/text.hpp"

namespace tarn::commands::repo {

namespace cli = platform::cli;
using platform::Result;

Result<> validateEnumFlags(const cli::Command& command, const EnumFlags& table) {
  // Checks in table order and stops at the first bad flag, so one message is reported even when
  // several values are wrong.
  for (const auto& [name, allowed] : table) {
    if (!command.IsSet(name)) continue;
    const std::string value = command.String(name);
    if (value.empty()) continue;
    bool ok = false;
    for (auto a : allowed) ok = ok || value == a;
    if (!ok) {
      return platform::fail(fmt::format("invalid --{} value {}; expected one of {}", name,
                                        platform::text::quote(value), fmt::join(allowed, ", ")));
    }
  }
  return {};
}

std::optional<bool> givenBool(const cli::Command& command, std::string_view name) {
  if (!command.IsSet(name)) return std::nullopt;
  return command.Bool(name);
}

std::optional<std::string> givenString(const cli::Command& command, std::string_view name) {
  if (!command.IsSet(name)) return std::nullopt;
  return command.String(name);
}

const std::vector<std::string>& repoHeader() {
  static const std::vector<std::string> header{"NAME", "OWNER", "VISIBILITY", "DEFAULT BRANCH"};
  return header;
}

std::vector<std::string> repoRow(const tarnhold::Repository& r) {
  std::string visibility = r.Visibility;
  // A visibility sent by the service wins; the Private flag decides only when it is empty, so
  // empty with Private set gives "private".
  if (visibility.empty()) visibility = r.Private ? "private" : "public";
  // Owner can be null, which gives an empty cell.
  return {r.Name, r.Owner ? r.Owner->Login : "", visibility, r.DefaultBranch};
}

common::Rows repoRows(const platform::json::Entries<tarnhold::Repository>& repos) {
  return common::rowsOf(repoHeader(), repos, repoRow);
}

const std::vector<std::string>& commitHeader() {
  static const std::vector<std::string> header{"SHA", "MESSAGE"};
  return header;
}

// Without a newline find returns npos and substr takes the whole message; "Fix bug\n\nDetails"
// gives "Fix bug".
std::vector<std::string> commitRow(const tarnhold::Commit& c) { return {c.SHA, c.Message.substr(0, c.Message.find('\n'))}; }

common::Rows commitRows(const platform::json::Entries<tarnhold::Commit>& commits) {
  return common::rowsOf(commitHeader(), commits, commitRow);
}

}  // namespace tarn::commands::repo
