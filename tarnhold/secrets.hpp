// CI secrets of a repository or an organisation. A secret's value is write-only: the caller
// passes it already encrypted, it travels only as the query value "encrypted_value" (shown
// as "<redacted>" in the debug line), and no record holds it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

struct Secret {
  std::string Name;
  std::string CreatedAt;
};

template <std::same_as<Secret> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("Secret", field("name", &R::Name),
                                field("created_at", &R::CreatedAt));
}

struct SecretList {
  int64_t TotalCount = 0;
  platform::json::List<Secret> Secrets;
};

template <std::same_as<SecretList> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("SecretList", field("total_count", &R::TotalCount),
                                field("secrets", &R::Secrets));
}

// Not JSON: the value is sent only as the query key "encrypted_value", when not empty.
struct CreateOrUpdateSecretOptions {
  std::string EncryptedValue;
};

platform::Result<Reply<SecretList>> ListRepositorySecrets(const Client& c,
                                                          const std::string& owner,
                                                          const std::string& repo,
                                                          ListOptions* opts);
platform::Result<Reply<Secret>> GetRepositorySecret(const Client& c, const std::string& owner,
                                                    const std::string& repo,
                                                    const std::string& name);
// Absent options or an empty value send the PUT with no query.
platform::Result<Reply<Secret>> CreateOrUpdateRepositorySecret(const Client& c,
                                                               const std::string& owner,
                                                               const std::string& repo,
                                                               const std::string& name,
                                                               const CreateOrUpdateSecretOptions* opts);
platform::Result<Response> DeleteRepositorySecret(const Client& c, const std::string& owner,
                                                  const std::string& repo,
                                                  const std::string& name);
platform::Result<Reply<SecretList>> ListOrganizationSecrets(const Client& c,
                                                            const std::string& org,
                                                            ListOptions* opts);
platform::Result<Reply<Secret>> GetOrganizationSecret(const Client& c, const std::string& org,
                                                      const std::string& name);
platform::Result<Reply<Secret>> CreateOrUpdateOrganizationSecret(
    const Client& c, const std::string& org, const std::string& name,
    const CreateOrUpdateSecretOptions* opts);
platform::Result<Response> DeleteOrganizationSecret(const Client& c, const std::string& org,
                                                    const std::string& name);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/secrets.cpp.
#define TARNHOLD_SECRETS_RECORDS(X) \
  X(tarnhold::Secret) \
  X(tarnhold::SecretList)
TARNHOLD_SECRETS_RECORDS(TARN_JSON_EXTERN_CODEC)
