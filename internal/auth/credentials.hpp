// The credentials of one run, from the configuration file, the environment and the global
// flags: TARNHOLD_TOKEN beats any login's token; a base URL flag beats the login's, which
// beats the built-in endpoint.
#pragma once

#include <string>

#include "internal/auth/missing_token.hpp"
#include "internal/config/config.hpp"
#include "platform/error.hpp"

namespace tarn::auth {

struct Credentials {
  std::string LoginName;  // empty when no login was used
  std::string BaseURL;    // without trailing "/"
  std::string Token;
};

// Fails with "login %q not found" for a named login that does not exist (even with a token
// at hand) and with ErrMissingToken when no token is found.
platform::Result<Credentials> Resolve(const std::string& configPath, const std::string& loginName,
                                      const std::string& baseURLOverride,
                                      const std::string& tokenOverride);

// The given file, or the default location when the path is blank.
platform::Result<config::Config> loadConfig(const std::string& path);

}  // namespace tarn::auth
