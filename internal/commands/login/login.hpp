// The `auth login` subgroup: token logins added, listed, shown, edited, deleted and made the
// default. No view of a login shows its token.
#pragma once

#include <memory>
#include <string>

#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "platform/json/record.hpp"

namespace tarn::commands::login {

// The printed form of a login; every key is always written.
struct loginView {
  std::string Name;
  std::string BaseURL;
  bool Default = false;
};

template <std::same_as<loginView> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("loginView", field("name", &R::Name, Written::Always),
                field("base_url", &R::BaseURL, Written::Always),
                field("default", &R::Default, Written::Always));
}

std::unique_ptr<platform::cli::Command> Command();

// The success of a change to one login: the message, or {"login": name} as JSON. Also
// used by `auth logout` and `auth switch`.
platform::Result<> SuccessLogin(platform::cli::Command& cmd, const std::string& message,
                                const std::string& name);

}  // namespace tarn::commands::login
