// `pr checkout`: fetches a pull request's head branch from origin and checks it out as a
// new local tracking branch. git runs through the Factory with argument lists; no branch
// name that starts with "-" reaches git, so none can pass for an option.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "internal/auth/credentials.hpp"
#include "internal/cmdutil/factory.hpp"
#include "internal/flags/repo.hpp"
#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "tarnhold/client.hpp"

namespace tarn::commands::pull {

std::unique_ptr<platform::cli::Command> checkoutCommand(std::shared_ptr<cmdutil::Factory> factory);

// "%s is required" for a blank name, "invalid %s %q" for one that starts with "-".
platform::Result<> validateBranchName(const std::string& name, const std::string& label);

struct factoryResolution {
  flags::RepoRef Repo;
  tarnhold::Client Client;
  auth::Credentials Credentials;
  int64_t Number = 0;
};

// The Factory's repository, client and credentials, then the number.
platform::Result<factoryResolution> repoSDKCredentialsAndNumberWithFactory(
    const platform::cli::Command& command, const cmdutil::Factory& factory);

}  // namespace tarn::commands::pull
