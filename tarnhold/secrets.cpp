/*
 * Builds the paths for CI secret calls and sends them through the client, once for repositories
 * and once for organisations. A single secret is addressed by its name, which the path helpers
 * escape, while the listings use the bare collection path. The name and the value travel apart:
 * the name is part of the path and the value goes through secretQuery. Calls that expect a record
 * use call, and deletions use do_ and return only the response.
 */
#include "tarnhold/secrets.hpp"

#include "tarnhold/call.hpp"

namespace tarnhold {

using platform::Result;

namespace {

// The name is taken by value because escapePathSegments rewrites it in place, which leaves the
// caller's text unchanged. The base path is built first, so a failure from owner or repo is
// reported before one from the name.
Result<std::string> repositorySecretPath(const std::string& owner, const std::string& repo,
                                         std::string name) {
  std::string base = TRY(repoPath(owner, repo));
  TRY(escapePathSegments(&name));
  return base + "/actions/secrets/" + name;
}

// Same order and same copy as in repositorySecretPath, with the organisation's path as the base.
Result<std::string> organizationSecretPath(const std::string& org, std::string name) {
  std::string base = TRY(organizationPath(org));
  TRY(escapePathSegments(&name));
  return base + "/actions/secrets/" + name;
}

// The value's only way out; the transport's debug line shows it as "<redacted>".
QueryValues secretQuery(const CreateOrUpdateSecretOptions* opts) {
  QueryValues q;
  // The null test has to come first, since the second test reads through opts. An empty value adds
  // no key at all, instead of sending "encrypted_value" with nothing in it.
  if (opts != nullptr && !opts->EncryptedValue.empty()) q.set("encrypted_value", opts->EncryptedValue);
  return q;
}

}  // namespace

Result<Reply<SecretList>> ListRepositorySecrets(const Client& c, const std::string& owner,
                                                const std::string& repo, ListOptions* opts) {
  // Does not use repositorySecretPath, because a listing has no name to escape and append.
  std::string path = TRY(repoPath(owner, repo)) + "/actions/secrets";
  return call<SecretList>(c, "GET", path, listQuery(opts));
}

Result<Reply<Secret>> GetRepositorySecret(const Client& c, const std::string& owner,
                                          const std::string& repo, const std::string& name) {
  std::string path = TRY(repositorySecretPath(owner, repo, name));
  return call<Secret>(c, "GET", path);
}

Result<Reply<Secret>> CreateOrUpdateRepositorySecret(const Client& c, const std::string& owner,
                                                     const std::string& repo,
                                                     const std::string& name,
                                                     const CreateOrUpdateSecretOptions* opts) {
  std::string path = TRY(repositorySecretPath(owner, repo, name));
  // Creating and updating are the same PUT on the same path, so the caller need not know whether
  // the name exists already. No body is passed, only the query.
  return call<Secret>(c, "PUT", path, secretQuery(opts));
}

Result<Response> DeleteRepositorySecret(const Client& c, const std::string& owner,
                                        const std::string& repo, const std::string& name) {
  std::string path = TRY(repositorySecretPath(owner, repo, name));
  return c.do_("DELETE", path);
}

Result<Reply<SecretList>> ListOrganizationSecrets(const Client& c, const std::string& org,
                                                  ListOptions* opts) {
  std::string path = TRY(organizationPath(org)) + "/actions/secrets";
  return call<SecretList>(c, "GET", path, listQuery(opts));
}

Result<Reply<Secret>> GetOrganizationSecret(const Client& c, const std::string& org,
                                            const std::string& name) {
  std::string path = TRY(organizationSecretPath(org, name));
  return call<Secret>(c, "GET", path);
}

Result<Reply<Secret>> CreateOrUpdateOrganizationSecret(const Client& c, const std::string& org,
                                                       const std::string& name,
                                                       const CreateOrUpdateSecretOptions* opts) {
  std::string path = TRY(organizationSecretPath(org, name));
  return call<Secret>(c, "PUT", path, secretQuery(opts));
}

Result<Response> DeleteOrganizationSecret(const Client& c, const std::string& org,
                                          const std::string& name) {
  std::string path = TRY(organizationSecretPath(org, name));
  return c.do_("DELETE", path);
}

}  // namespace tarnhold

// Defines the codecs for the records listed at the end of secrets.hpp. The write options are not
// in that list, as they have no JSON form.
TARNHOLD_SECRETS_RECORDS(TARN_JSON_CODEC)
