// `api`: one raw REST request of the user's making (or a chain of GET pages following the
// Link header), sent with the bearer token only to the host of the configured base URL.
// Our choices: a method must be an HTTP token; bytes a request line cannot carry (blanks,
// quotes, non-ASCII) are percent-escaped in the path and query; a fragment is not sent.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/cli/command.hpp"
#include "platform/error.hpp"

namespace tarn::commands::api {

// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "api", .usage = "Make an authenticated Tarnhold API request"};
std::unique_ptr<platform::cli::Command> Command();

// The current git branch for "{branch}"; replaceable so tests need no git working copy.
extern std::function<platform::Result<std::string>()> detectCurrentBranch;

}  // namespace tarn::commands::api
