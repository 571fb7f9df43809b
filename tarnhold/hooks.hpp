// Webhooks of a repository, an organisation or the signed-in account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "platform/json/writer.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

struct WebhookConfig {
  std::string URL;
  std::string ContentType;
  std::string HTTPMethod;
  std::string AuthorizationHeader;
  std::string BranchFilter;
};

// The pointer only selects the overload by its type and is never read. same_as holds the template
// to exactly WebhookConfig, so a pointer to a derived type does not match.
template <std::same_as<WebhookConfig> C>
constexpr auto jsonFields(const C*) {
  using platform::json::field;
  // Keys are written in the order listed here, not in the order a caller sets the members. A
  // member added to the struct needs an entry here to take part in the JSON.
  return platform::json::fields("WebhookConfig", field("url", &C::URL),
                                field("content_type", &C::ContentType),
                                field("http_method", &C::HTTPMethod),
                                field("authorization_header", &C::AuthorizationHeader),
                                field("branch_filter", &C::BranchFilter));
}

// What the list, get, create and update operations decode from an answer. Keys missing from the
// answer leave the defaults below, so {"id":7,"active":true} yields IsInherited false and empty
// strings.
struct Webhook {
  std::string Scope;
  bool IsInherited = false;
  int64_t ID = 0;
  std::string Type;
  platform::json::List<std::string> Events;
  bool Active = false;
  platform::json::Box<WebhookConfig> Config;
  std::string LastResponseStatus;
  std::string CreatedAt;
  std::string UpdatedAt;
};

template <std::same_as<Webhook> W>
constexpr auto jsonFields(const W*) {
  using platform::json::field;
  // is_inherited alone is marked Always, so a default Webhook encodes as {"is_inherited":false}.
  // The other keys are left out while empty; Active false therefore does not show in the output.
  return platform::json::fields(
      "Webhook", field("scope", &W::Scope),
      field("is_inherited", &W::IsInherited, platform::json::Written::Always),
      field("id", &W::ID), field("type", &W::Type), field("events", &W::Events),
      field("active", &W::Active), field("config", &W::Config),
      field("last_response_status", &W::LastResponseStatus), field("created_at", &W::CreatedAt),
      field("updated_at", &W::UpdatedAt));
}

// Declared ahead of its definition so that the Codec specialisation can name it. The
// specialisation has to be declared before any use that would instantiate the general Codec for
// this type.
class CreateWebhookOption;

}  // namespace tarnhold

namespace platform::json {
// An `active` set through WithActive is always written, last; otherwise only when true.
template <>
struct Codec<tarnhold::CreateWebhookOption> {
  // Taking the option by reference lets this be declared while the class is still incomplete; the
  // body, which reads its members, is in tarnhold/hooks.cpp.
  static void encode(Writer& w, const tarnhold::CreateWebhookOption& option);
};
}  // namespace platform::json

namespace tarnhold {

// The body of the webhook create operations. A record made field by field leaves `active`
// out when false; WithActive makes false travel too.
class CreateWebhookOption {
 public:
  // Assigning this directly does not touch activeSet. After WithActive(true), setting Active to
  // false still writes the key, now as false and still last.
  bool Active = false;
  platform::json::List<std::string> Events;
  // Left unset, it adds no `config` key to the body.
  platform::json::Box<WebhookConfig> Config;

  // Returns a changed copy, so the result has to be kept: option = option.WithActive(false).
  CreateWebhookOption WithActive(bool active) const;
  platform::Result<std::string> MarshalJSON() const;  // compact

 private:
  // The encoder needs activeSet, which is private, to choose between the two forms.
  friend struct platform::json::Codec<CreateWebhookOption>;
  // Raised by WithActive and carried along by copies; no method lowers it again. Being private, it
  // also stops the class from being an aggregate, so callers set the fields one by one.
  bool activeSet = false;
};

// The decoding side only; encoding goes through the Codec above.
template <std::same_as<CreateWebhookOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  // activeSet has no key, so decoding does not raise it: {"active":false} read into a fresh option
  // encodes again as {}.
  return platform::json::fields("CreateWebhookOption", field("active", &O::Active),
                                field("events", &O::Events), field("config", &O::Config));
}

// An aggregate in which nothing is set by default, so {} as an argument is a valid update and
// sends the body {}.
struct UpdateWebhookOption {
  // Three states: no value leaves the key out, while true and false are both sent. This is why
  // updates need no counterpart of WithActive.
  std::optional<bool> Active;
  // This list and the two after it travel under separate keys and are not merged or compared here;
  // one left unset adds no key.
  platform::json::List<std::string> Events;
  platform::json::List<std::string> AddEvents;
  platform::json::List<std::string> RemoveEvents;
  platform::json::Box<WebhookConfig> Config;
};

template <std::same_as<UpdateWebhookOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields("UpdateWebhookOption", field("active", &O::Active),
                                field("events", &O::Events), field("add_events", &O::AddEvents),
                                field("remove_events", &O::RemoveEvents),
                                field("config", &O::Config));
}

// Hook ids are written as given; the library does not test them.
platform::Result<Reply<platform::json::List<Webhook>>> ListRepositoryWebhooks(
    const Client& c, const std::string& owner, const std::string& repo, ListOptions* opts,
    const platform::json::KeepEntries<Webhook>& keep = {});
// An empty owner or repo gives an error and no request. On success the reply holds the hook
// decoded from the answer, not a copy of opt.
platform::Result<Reply<Webhook>> CreateRepositoryWebhook(const Client& c, const std::string& owner,
                                                         const std::string& repo,
                                                         const CreateWebhookOption& opt);
platform::Result<Reply<Webhook>> GetRepositoryWebhook(const Client& c, const std::string& owner,
                                                      const std::string& repo, int64_t hookID);
// Fields left unset in opt are not in the body, so the request names just what is to change.
platform::Result<Reply<Webhook>> UpdateRepositoryWebhook(const Client& c, const std::string& owner,
                                                         const std::string& repo, int64_t hookID,
                                                         const UpdateWebhookOption& opt);
// Yields a bare Response, as there is no hook to decode.
platform::Result<Response> DeleteRepositoryWebhook(const Client& c, const std::string& owner,
                                                   const std::string& repo, int64_t hookID);

// opts has no default argument: pass nullptr for a request without a query.
platform::Result<Reply<platform::json::List<Webhook>>> ListUserWebhooks(
    const Client& c, ListOptions* opts, const platform::json::KeepEntries<Webhook>& keep = {});
platform::Result<Reply<Webhook>> CreateUserWebhook(const Client& c, const CreateWebhookOption& opt);
// With no owner or organisation to name, there is no path text to refuse, and the call goes on to
// the request even for ID 0.
platform::Result<Reply<Webhook>> GetUserWebhook(const Client& c, int64_t hookID);
platform::Result<Reply<Webhook>> UpdateUserWebhook(const Client& c, int64_t hookID,
                                                   const UpdateWebhookOption& opt);
platform::Result<Response> DeleteUserWebhook(const Client& c, int64_t hookID);

// org is escaped as one path segment, and an empty one is refused before anything is sent.
platform::Result<Reply<platform::json::List<Webhook>>> ListOrganizationWebhooks(
    const Client& c, const std::string& org, ListOptions* opts, const platform::json::KeepEntries<Webhook>& keep = {});
platform::Result<Reply<Webhook>> CreateOrganizationWebhook(const Client& c, const std::string& org,
                                                           const CreateWebhookOption& opt);
platform::Result<Reply<Webhook>> GetOrganizationWebhook(const Client& c, const std::string& org,
                                                        int64_t hookID);
platform::Result<Reply<Webhook>> UpdateOrganizationWebhook(const Client& c, const std::string& org,
                                                           int64_t hookID,
                                                           const UpdateWebhookOption& opt);
platform::Result<Response> DeleteOrganizationWebhook(const Client& c, const std::string& org,
                                                     int64_t hookID);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/hooks.cpp.
#define TARNHOLD_HOOKS_RECORDS(X) \
  X(tarnhold::WebhookConfig) \
  X(tarnhold::Webhook) \
  X(tarnhold::CreateWebhookOption) \
  X(tarnhold::UpdateWebhookOption)
// Declares the codecs extern for files that include this header; the same list drives their
// definitions, so the two cannot drift apart.
TARNHOLD_HOOKS_RECORDS(TARN_JSON_EXTERN_CODEC)
