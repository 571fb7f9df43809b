#include "internal/auth/credentials.hpp"

#include "platform/fs/fs.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/client.hpp"

namespace tarn::auth {

using platform::Result;
using platform::text::trimSpace;

Result<config::Config> loadConfig(const std::string& path) {
  // A blank path means the default location; a non-blank one is loaded as given.
  if (!trimSpace(path).empty()) return config::Load(path);
  return config::Load(TRY(config::DefaultPath()));
}

Result<Credentials> Resolve(const std::string& configPath, const std::string& loginName,
                            const std::string& baseURLOverride, const std::string& tokenOverride) {
  config::Config cfg = TRY(loadConfig(configPath));

  std::string token = trimSpace(tokenOverride);
  if (token.empty()) token = trimSpace(platform::fs::lookupEnv("TARNHOLD_TOKEN").value_or(""));
  std::string baseURL = trimSpace(baseURLOverride);
  std::string name = trimSpace(loginName);

  if (const config::Login* login = cfg.SelectedLogin(name)) {
    if (name.empty()) name = login->Name;
    if (token.empty()) token = login->Token;
    if (baseURL.empty()) baseURL = login->BaseURL;
  } else if (!name.empty()) {
    // Checked before the token, so a mistyped --login fails even with TARNHOLD_TOKEN set.
    return platform::fail("login " + platform::text::quote(name) + " not found");
  }

  if (token.empty()) return platform::fail(ErrMissingToken());
  if (baseURL.empty()) baseURL = tarnhold::kDefaultBaseURL;
  return Credentials{name, platform::text::trimRight(baseURL, "/"), token};
}

}  // namespace tarn::auth
