// `pr`: list, view, create and edit pull requests, their commits and files, merge state and
// branch update; checkout and diff (checkout.hpp, diff.hpp) and reviews (reviews.hpp) hang
// in the same tree. Only checkout and diff see the Factory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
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
#include "tarnhold/pulls.hpp"

namespace tarn::commands::pull {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "pr", .usage = "Work with pull requests"};
std::unique_ptr<platform::cli::Command> CommandWithFactory(std::shared_ptr<cmdutil::Factory> factory);

// Shared by the group's files.

struct repoClientAndNumber {
  flags::RepoRef Repo;
  tarnhold::Client Client;
  int64_t Number = 0;
};

// The package-level resolution and client (common::repoAndSDK), so a replaced Factory never
// reaches them; then the pull request number, "positive pull request number is required".
platform::Result<repoClientAndNumber> repoSDKAndNumber(const platform::cli::Command& command);

// "/repos/owner/name/pulls/n" with owner and name as resolved, for previews.
std::string pullItemPath(const flags::RepoRef& repo, int64_t number);

common::Rows pullRows(const platform::json::List<tarnhold::PullRequest>& pulls);
common::Rows pullRows(const tarnhold::PullRequest& pull);


std::vector<platform::cli::Flag> joinFlags(std::vector<platform::cli::Flag> first,
                                           std::vector<platform::cli::Flag> then);

}  // namespace tarn::commands::pull
