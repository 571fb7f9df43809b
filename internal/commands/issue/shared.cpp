/*
 * Turns arguments into a repository and issue number, builds the service paths, tidies repeated
 * flag values and lays issues out as table rows. repoSDKAndNumber obtains a client before it reads
 * the number, so a missing token is reported first; issueRefAndNumber needs no client.
 */
#include "internal/commands/issue/shared.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "internal/commands/common/pagination.hpp"
#include "platform/text/text.hpp"

namespace tarn::commands::issue {

namespace cli = platform::cli;
using platform::fail;
using platform::Result;

Result<NumberedRepoClient> repoSDKAndNumber(const cli::Command& cmd, size_t position) {
  NumberedRepoClient target{TRY(repoAndSDK(cmd))};
  // Positions count from 1 and must not be 0, which would wrap around in the unsigned subtraction.
  target.Number = TRY(positiveArg(cmd, position - 1, "issue number"));
  return target;
}

Result<IssueRef> issueRefAndNumber(const cli::Command& cmd) {
  auto resolved = TRY(flags::ResolveRepo(cmd));
  // Offset is the index where the number is expected, so one more than it is the exact count
  // allowed.
  if (cmd.NArg() != resolved.Offset + 1) return fail("exactly one issue number is required");
  int64_t number = TRY(positiveArg(cmd, resolved.Offset, "issue number"));
  return IssueRef{std::move(resolved.Repo), number};
}

std::string issueCollectionPath(const flags::RepoRef& repo) {
  return "/repos/" + repo.Owner + "/" + repo.Name + "/issues";
}

std::string issueItemPath(const flags::RepoRef& repo, int64_t number) {
  return issueCollectionPath(repo) + "/" + std::to_string(number);
}

std::vector<std::string> uniqueStrings(const std::vector<std::string>& values) {
  std::set<std::string> kept;
  for (const auto& value : values) {
    std::string trimmed = platform::text::trimSpace(value);
    if (!trimmed.empty()) kept.insert(std::move(trimmed));
  }
  return {kept.begin(), kept.end()};
}

Result<std::vector<int64_t>> uniquePositiveNumbers(const std::vector<int64_t>& values, std::string_view flag) {
  std::set<int64_t> kept;
  for (int64_t value : values) {
    if (value < 1) return fail(fmt::format("{} values must be positive", flag));
    kept.insert(value);
  }
  return std::vector<int64_t>(kept.begin(), kept.end());
}

std::optional<int64_t> optionalIssueID(const cli::Command& cmd, std::string_view name) {
  // Tells a flag given as 0 from one not given, which a plain value could not.
  if (!cmd.IsSet(name)) return std::nullopt;
  return cmd.Int64(name);
}

// An issue without a user gets an empty author cell.
std::string userLogin(const platform::json::Box<tarnhold::User>& user) { return user ? user->Login : ""; }

const std::vector<std::string>& issueHeader() {
  static const std::vector<std::string> header{"NUMBER", "STATE", "TITLE", "AUTHOR"};
  return header;
}

// The cells must stay in the order of issueHeader.
std::vector<std::string> issueRow(const tarnhold::Issue& issue) {
  return {std::to_string(issue.Number), issue.State, issue.Title, userLogin(issue.User)};
}

common::Rows issueRows(const platform::json::List<tarnhold::Issue>& issues) {
  return common::rowsOf(issueHeader(), issues, issueRow);
}

common::Rows issueRows(const tarnhold::Issue& issue) { return {issueHeader(), issueRow(issue)}; }

}  // namespace tarn::commands::issue
