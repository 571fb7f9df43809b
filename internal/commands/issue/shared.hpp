// What the actions of the issue group share: the repository, client and number steps in
// their fixed order, the preview paths, the list normalisers and the issue table; and the
// builders of the subcommands that live in the group's other files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/flags/repo.hpp"
#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/issues.hpp"

namespace tarn::commands::issue {

using common::positiveArg;
using common::repoAndSDK;
using common::RepoClient;
using common::withDefault;

struct NumberedRepoClient : RepoClient {
  int64_t Number = 0;
};

// The repository and number of a command that can preview: no client is built.
struct IssueRef {
  flags::RepoRef Repo;
  int64_t Number = 0;
};

// The client comes before the number, so a missing token is reported before a bad number.
// Extra positional arguments are ignored.
platform::Result<NumberedRepoClient> repoSDKAndNumber(const platform::cli::Command& cmd, size_t position);
// Exactly one positional argument, a positive issue number.
platform::Result<IssueRef> issueRefAndNumber(const platform::cli::Command& cmd);

// Preview paths carry owner and name as resolved, unescaped.
std::string issueCollectionPath(const flags::RepoRef& repo);
std::string issueItemPath(const flags::RepoRef& repo, int64_t number);

// Trimmed, without empty values and duplicates, sorted by byte value.
std::vector<std::string> uniqueStrings(const std::vector<std::string>& values);
// "%s values must be positive" naming the flag with its dashes; unique and ascending.
platform::Result<std::vector<int64_t>> uniquePositiveNumbers(const std::vector<int64_t>& values,
                                                             std::string_view flag);
// The current values trimmed and without empty ones, less the removals, plus the
// additions, sorted: the complete list an edit sends, never a difference.
std::vector<std::string> applyStringChanges(const std::vector<std::string>& current,
                                            const std::vector<std::string>& removals,
                                            const std::vector<std::string>& additions);
// Absent unless the flag was given; then its value, even 0 or negative.
std::optional<int64_t> optionalIssueID(const platform::cli::Command& cmd, std::string_view name);

// The issue table: its header and one issue's row.
const std::vector<std::string>& issueHeader();
std::vector<std::string> issueRow(const tarnhold::Issue& issue);
common::Rows issueRows(const platform::json::List<tarnhold::Issue>& issues);
common::Rows issueRows(const tarnhold::Issue& issue);

// The login of a user, or "" when there is none.
std::string userLogin(const platform::json::Box<tarnhold::User>& user);

// The ten issue filters: --state and --query, then --labels to --before, with the given
// --type default. The query keys they fill are those of the library's issue filters.
std::vector<platform::cli::Flag> issueFilterFlags(const std::string& typeDefault);

// Subcommands built in the group's other files; the group's listing names them (see issue.cpp).
std::unique_ptr<platform::cli::Command> issueEditCommand();
std::unique_ptr<platform::cli::Command> reactCommand();
std::unique_ptr<platform::cli::Command> commentsCommand();
std::unique_ptr<platform::cli::Command> reactionsCommand();
std::unique_ptr<platform::cli::Command> labelsCommand();
std::unique_ptr<platform::cli::Command> timelineCommand();
// The issue variant, or with `comment` the variant of one's own comment (no download), which
// names itself: the comments group adds it made.
std::unique_ptr<platform::cli::Command> attachmentsCommand(bool comment);
std::unique_ptr<platform::cli::Command> developmentCommand();

// The link values of development link and unlink: branches, then pull requests, each
// owner/repo:rest cut at the first ":", duplicates dropped, texts sent as typed.
platform::Result<tarnhold::IssueDevelopmentOption> developmentOptions(const std::vector<std::string>& branches,
                                                                      const std::vector<std::string>& pulls);
// "code message" of a failed link, or "unspecified error" without an error object.
std::string developmentErrorText(const platform::json::Box<tarnhold::DevelopmentError>& error);

}  // namespace tarn::commands::issue
