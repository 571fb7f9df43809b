// The one file where tarn keeps state: token logins and aliases, with the rules for adding,
// replacing, deleting and selecting logins. Saving replaces the file atomically (a crash
// half-way keeps the old file); a change is made under a lock on "config.json.lock" beside
// the file, from a read made under that lock, so concurrent changes never undo each other.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/json/record.hpp"

namespace tarn::config {

struct Login {
  std::string Name;
  std::string BaseURL;
  std::string Token;
  bool Default = false;
};

template <std::same_as<Login> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("Login", field("name", &R::Name, Written::Always),
                field("base_url", &R::BaseURL, Written::Always), field("token", &R::Token),
                field("default", &R::Default));
}

struct Config {
  std::string DefaultLogin;
  std::optional<std::vector<Login>> Logins;  // our own file: no null entries to keep            // insertion order
  platform::json::Map<std::string> Aliases;      // absent rather than empty

  // Logins are returned as stored: changing one through the pointer changes the Config.
  Login* FindLogin(std::string_view name);
  const Login* FindLogin(std::string_view name) const;
  // The login a command uses: the named one, else the default, else the only one.
  Login* SelectedLogin(std::string_view name);
  const Login* SelectedLogin(std::string_view name) const;

  platform::Result<> UpsertLogin(Login login);
  bool DeleteLogin(std::string_view name);
  platform::Result<> SetDefault(std::string_view name);

  platform::Result<> SetAlias(std::string_view name, std::string_view expansion);
  std::optional<std::string> GetAlias(std::string_view name) const;
  bool DeleteAlias(std::string_view name);

 private:
  void normalizeDefault();
};

template <std::same_as<Config> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("Config", field("default_login", &R::DefaultLogin),
                field("logins", &R::Logins), field("aliases", &R::Aliases));
}

platform::Result<> validateLogin(const Login& login);

// <user config dir>/tarn/config.json
platform::Result<std::string> DefaultPath();

// A missing or zero-byte file, or the null device, is an empty Config; anything else must
// be a regular file of at most 16 MiB that parses.
platform::Result<Config> Load(const std::string& path);
// Refuses, before it touches anything, a path that is there but no regular file (the null
// device too): only a file is ever replaced.
platform::Result<> Save(const std::string& path, const Config& config);

// How commands change the file: waits for the lock, reads the file again, applies `change` to
// that read and saves the result (removing the temporary files of saves that were killed
// outright). What Save refuses is refused before the lock. Gives the Config as saved. Readers
// take no lock: the rename keeps every read whole.
platform::Result<Config> Update(const std::string& path, const std::function<platform::Result<>(Config&)>& change,
                                std::chrono::milliseconds lockWait = std::chrono::seconds(10));

}  // namespace tarn::config
