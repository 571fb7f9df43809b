// What the repo commands share: the constructors of the tree's children, the repository and
// client every action starts from, the allowed-value check of text flags, the rows of
// repositories and commits, and the paging of lists.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/cmdutil/factory.hpp"
#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/repo.hpp"
#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/commits.hpp"
#include "tarnhold/repositories.hpp"

namespace tarn::commands::repo {

using CommandPtr = std::unique_ptr<platform::cli::Command>;

CommandPtr listCommand();
CommandPtr cloneCommand(std::shared_ptr<cmdutil::Factory> factory);
CommandPtr createCommand();
CommandPtr viewCommand();
CommandPtr updateCommand();
CommandPtr deleteCommand();
CommandPtr branchesCommand();
CommandPtr commitsCommand();
CommandPtr contentsCommand();
CommandPtr collaboratorsCommand();
CommandPtr forkCommand();
CommandPtr languagesCommand();
CommandPtr migrateCommand();
CommandPtr migrationStatusCommand();
CommandPtr refsCommand();
CommandPtr gitCommitCommand();
CommandPtr treeCommand();

// A repository and a client for it; the resolution error comes before the client's.
using common::repoAndSDK;
using common::repoContextAndSDK;

// Flag name and its allowed values. Each given flag with a non-empty value must match one
// exactly: "invalid --%s value %q; expected one of %s".
using EnumFlags = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;
platform::Result<> validateEnumFlags(const platform::cli::Command& command, const EnumFlags& table);

// The repository and commit tables: the header, one entry's row, and a list's rows.
const std::vector<std::string>& repoHeader();
std::vector<std::string> repoRow(const tarnhold::Repository& r);
common::Rows repoRows(const platform::json::Entries<tarnhold::Repository>& repos);
const std::vector<std::string>& commitHeader();
std::vector<std::string> commitRow(const tarnhold::Commit& c);
common::Rows commitRows(const platform::json::Entries<tarnhold::Commit>& commits);

// A flag's value when it was given (whatever the value), else nothing.
std::optional<bool> givenBool(const platform::cli::Command& command, std::string_view name);
std::optional<std::string> givenString(const platform::cli::Command& command, std::string_view name);

using common::pageOf;
using common::withPaging;

}  // namespace tarn::commands::repo
