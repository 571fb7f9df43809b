// `pr diff`: the pull request's unified diff, downloaded from the service (the token only
// to the scheme and host of the login's base URL) and streamed to the output, or, when no
// candidate answers, made by git in a scratch repository that is removed on every way out.
// Our choice: once any byte of a downloaded diff was written, a later failure is returned
// as it is; no fallback appends a whole diff to a partial one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/cmdutil/factory.hpp"
#include "platform/cli/command.hpp"

namespace tarn::commands::pull {

std::unique_ptr<platform::cli::Command> diffCommand(std::shared_ptr<cmdutil::Factory> factory);

// The base URL's scheme, host and path followed by /repos/OWNER/REPO/pulls/N.diff (owner and
// name escaped as path segments); none when the base URL has no scheme or host.
std::optional<std::string> apiPullDiffURL(const std::string& baseURL, const std::string& owner,
                                          const std::string& repo, int64_t number);
// Trimmed, blanks dropped, later duplicates dropped.
std::vector<std::string> uniqueStrings(const std::vector<std::string>& values);
// The API diff URL, then the record's diff_url.
std::vector<std::string> pullDiffURLs(const std::string& baseURL, const std::string& owner,
                                      const std::string& repo, int64_t number, const std::string& diffURL);

}  // namespace tarn::commands::pull
