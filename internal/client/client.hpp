// Builds the API client of one run from the resolved credentials. The commands pass the
// global --config, --login and --base-url values and the user agent "tarn", never a token.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "internal/auth/credentials.hpp"
#include "platform/error.hpp"
#include "platform/http/http.hpp"
#include "tarnhold/client.hpp"

namespace tarn::client {

struct Options {
  std::string ConfigPath;
  std::string LoginName;
  std::string BaseURLOverride;
  std::string TokenOverride;
  std::shared_ptr<platform::http::Client> HTTPClient;  // optional
  std::string UserAgent;
  std::ostream* DebugOut = nullptr;  // optional
};

// A client and the credentials it was built from.
struct Built {
  tarnhold::Client Client;
  auth::Credentials Credentials;
};

platform::Result<Built> New(const Options& options);

}  // namespace tarn::client
