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

template <std::same_as<Email> E>
constexpr auto jsonFields(const E*) {
  using platform::json::field;
  return platform::json::fields("Email", field("email", &E::Email), field("primary", &E::Primary),
                                field("verified", &E::Verified),
                                field("visibility", &E::Visibility));
}

struct EmailOptions {
  platform::json::List<std::string> Emails;
};

template <std::same_as<EmailOptions> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("EmailOptions", field("emails", &R::Emails));
}

platform::Result<Reply<platform::json::List<Email>>> ListUserEmails(
    const Client& c, ListOptions* opts, const platform::json::KeepEntries<Email>& keep = {});
// An empty list of addresses sends {}.
platform::Result<Reply<platform::json::List<Email>>> AddUserEmails(
    const Client& c, const std::vector<std::string>& addresses);
// A DELETE that carries the addresses as its JSON body.
platform::Result<Response> DeleteUserEmails(const Client& c,
                                            const std::vector<std::string>& addresses);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/emails.cpp.
#define TARNHOLD_EMAILS_RECORDS(X) \
  X(tarnhold::Email) \
  X(tarnhold::EmailOptions)
TARNHOLD_EMAILS_RECORDS(TARN_JSON_EXTERN_CODEC)
