// E-mail addresses of the signed-in account.
#pragma once

#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

struct Email {
  std::string Email;
  bool Primary = false;
  bool Verified = false;
  std::string Visibility;
};

constexpr auto jsonFields(const Email*) {
  using platform::json::field;
  using E = tarnhold::Email;
  return platform::json::fields("Email", field("email", &E::Email), field("primary", &E::Primary),
                                field("verified", &E::Verified),
                                field("visibility", &E::Visibility));
}

struct EmailOptions {
  platform::json::List<std::string> Emails;
};

constexpr auto jsonFields(const EmailOptions*) {
  using platform::json::field;
  return platform::json::fields("EmailOptions", field("emails", &EmailOptions::Emails));
}

platform::Result<Reply<platform::json::List<Email>>> ListUserEmails(const Client& c,
                                                                    ListOptions* opts);
// An empty list of addresses sends {}.
platform::Result<Reply<platform::json::List<Email>>> AddUserEmails(
    const Client& c, const std::vector<std::string>& addresses);
// A DELETE that carries the addresses as its JSON body.
platform::Result<Response> DeleteUserEmails(const Client& c,
                                            const std::vector<std::string>& addresses);

}  // namespace tarnhold
