#include "internal/commands/repo/shared.hpp"

#include <fmt/format.h>

#include "platform/text/text.hpp"

namespace tarn::commands::repo {

namespace cli = platform::cli;
using platform::Result;

Result<> validateEnumFlags(const cli::Command& command, const EnumFlags& table) {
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

common::Rows repoRows(const platform::json::Entries<tarnhold::Repository>& repos) {
  common::Rows rows = {{"NAME", "OWNER", "VISIBILITY", "DEFAULT BRANCH"}};
  for (const auto& r : platform::json::present(repos)) {
    std::string visibility = r.Visibility;
    if (visibility.empty()) visibility = r.Private ? "private" : "public";
    rows.push_back({r.Name, r.Owner ? r.Owner->Login : "", visibility, r.DefaultBranch});
  }
  return rows;
}

common::Rows commitRows(const platform::json::Entries<tarnhold::Commit>& commits) {
  common::Rows rows = {{"SHA", "MESSAGE"}};
  for (const auto& c : platform::json::present(commits)) rows.push_back({c.SHA, c.Message.substr(0, c.Message.find('\n'))});
  return rows;
}

}  // namespace tarn::commands::repo
