/*
 * Sends the webhook requests for three scopes, a repository, the signed-in user and an
 * organisation, and decides how a create body is written as JSON. An operation starts from the
 * collection path of its scope, appends the hook ID when it addresses a single hook, and passes
 * the path to listWebhooks, doWebhook or, for deletes, straight to the client. A path step that
 * fails ends the operation through TRY before a request is made. Nothing is kept between calls;
 * the one shared value is the constant user path.
 */
#include "tarnhold/hooks.hpp"

#include "platform/json/codec.hpp"
#include "tarnhold/call.hpp"

namespace platform::json {

// The two tests of activeSet are exact opposites, so the key is written at most once, either
// before `events` or after `config`. With Active true and a push event the plain form gives
// {"active":true,"events":["push"]}, while WithActive(false) on the same record gives
// {"events":["push"],"active":false}.
void Codec<tarnhold::CreateWebhookOption>::encode(Writer& w, const tarnhold::CreateWebhookOption& o) {
  w.beginObject();
  // IfNonEmpty counts false as empty, so a default record encodes as {}.
  if (!o.activeSet) encodeMember(w, "active", o.Active, Written::IfNonEmpty);
  encodeMember(w, "events", o.Events, Written::IfNonEmpty);
  encodeMember(w, "config", o.Config, Written::IfNonEmpty);
  // Always is what lets false through. With IfNonEmpty here, WithActive(false) would send the same
  // body as an option whose Active was never touched.
  if (o.activeSet) encodeMember(w, "active", o.Active, Written::Always);
  w.endObject();
}

}  // namespace platform::json

namespace tarnhold {

using platform::Result;
using WebhookList = platform::json::List<Webhook>;

// Works on a copy that keeps events and config, and raises the flag the encoder reads. The
// receiver stays as it was, so a caller who drops the result loses the setting. A repeated call
// replaces the value and leaves the flag raised.
CreateWebhookOption CreateWebhookOption::WithActive(bool active) const {
  CreateWebhookOption copy = *this;
  copy.activeSet = true;
  copy.Active = active;
  return copy;
}

// Reaches the Codec specialisation above through marshal, so the rule for `active` holds here too.
Result<std::string> CreateWebhookOption::MarshalJSON() const {
  return platform::json::marshal(*this, false);
}

namespace {

// An empty owner or repo makes repoPath fail, and TRY returns that error in place of a path. For o
// and r the result is /repos/o/r/hooks.
Result<std::string> repositoryHooksPath(const std::string& owner, const std::string& repo) {
  return TRY(repoPath(owner, repo)) + "/hooks";
}

// The name stays one path segment: a/b gives /orgs/a%2Fb/hooks, with its slash escaped so that it
// does not split the path.
Result<std::string> organizationHooksPath(const std::string& org) {
  return TRY(organizationPath(org)) + "/hooks";
}

// No caller's text goes into this path, so the user operations have no path step that can fail and
// need no TRY.
const std::string kUserHooksPath = "/user/hooks";

// The collection must come without a trailing slash, since one is added here. The ID is written in
// plain decimal, so 7 gives /user/hooks/7 and 0 gives /user/hooks/0.
std::string hookPath(const std::string& collection, int64_t hookID) {
  return collection + "/" + std::to_string(hookID);
}

// opts may be null: the request then has no query, while a default ListOptions gives
// page=1&per_page=30.
Result<Reply<WebhookList>> listWebhooks(const Client& c, const std::string& path, ListOptions* opts,
                                        const platform::json::KeepEntries<Webhook>& keep) {
  return call<platform::json::List<Webhook>>(c, "GET", path, listQuery(opts), keep);
}

// The empty braces fill the query slot so that the body lands in the parameter after it. The get
// operations leave body at its default and send none; create and update options convert to Body at
// the call.
Result<Reply<Webhook>> doWebhook(const Client& c, std::string_view method, const std::string& path,
                                 const Body& body = {}) {
  return call<Webhook>(c, method, path, {}, body);
}

}  // namespace

Result<Reply<WebhookList>> ListRepositoryWebhooks(const Client& c, const std::string& owner, const std::string& repo,
                                                  ListOptions* opts, const platform::json::KeepEntries<Webhook>& keep) {
  return listWebhooks(c, TRY(repositoryHooksPath(owner, repo)), opts, keep);
}

Result<Reply<Webhook>> CreateRepositoryWebhook(const Client& c, const std::string& owner,
                                               const std::string& repo,
                                               const CreateWebhookOption& opt) {
  return doWebhook(c, "POST", TRY(repositoryHooksPath(owner, repo)), opt);
}

Result<Reply<Webhook>> GetRepositoryWebhook(const Client& c, const std::string& owner,
                                            const std::string& repo, int64_t hookID) {
  return doWebhook(c, "GET", hookPath(TRY(repositoryHooksPath(owner, repo)), hookID));
}

Result<Reply<Webhook>> UpdateRepositoryWebhook(const Client& c, const std::string& owner,
                                               const std::string& repo, int64_t hookID,
                                               const UpdateWebhookOption& opt) {
  return doWebhook(c, "PATCH", hookPath(TRY(repositoryHooksPath(owner, repo)), hookID), opt);
}

// A delete has no record to decode, so it bypasses call and returns the client's bare Response.
Result<Response> DeleteRepositoryWebhook(const Client& c, const std::string& owner,
                                         const std::string& repo, int64_t hookID) {
  return c.do_("DELETE", hookPath(TRY(repositoryHooksPath(owner, repo)), hookID));
}

Result<Reply<WebhookList>> ListUserWebhooks(const Client& c, ListOptions* opts,
                                            const platform::json::KeepEntries<Webhook>& keep) {
  return listWebhooks(c, kUserHooksPath, opts, keep);
}

Result<Reply<Webhook>> CreateUserWebhook(const Client& c, const CreateWebhookOption& opt) {
  return doWebhook(c, "POST", kUserHooksPath, opt);
}

Result<Reply<Webhook>> GetUserWebhook(const Client& c, int64_t hookID) {
  return doWebhook(c, "GET", hookPath(kUserHooksPath, hookID));
}

Result<Reply<Webhook>> UpdateUserWebhook(const Client& c, int64_t hookID,
                                         const UpdateWebhookOption& opt) {
  return doWebhook(c, "PATCH", hookPath(kUserHooksPath, hookID), opt);
}

Result<Response> DeleteUserWebhook(const Client& c, int64_t hookID) {
  return c.do_("DELETE", hookPath(kUserHooksPath, hookID));
}

Result<Reply<WebhookList>> ListOrganizationWebhooks(const Client& c, const std::string& org, ListOptions* opts,
                                                    const platform::json::KeepEntries<Webhook>& keep) {
  return listWebhooks(c, TRY(organizationHooksPath(org)), opts, keep);
}

Result<Reply<Webhook>> CreateOrganizationWebhook(const Client& c, const std::string& org,
                                                 const CreateWebhookOption& opt) {
  return doWebhook(c, "POST", TRY(organizationHooksPath(org)), opt);
}

Result<Reply<Webhook>> GetOrganizationWebhook(const Client& c, const std::string& org,
                                              int64_t hookID) {
  return doWebhook(c, "GET", hookPath(TRY(organizationHooksPath(org)), hookID));
}

Result<Reply<Webhook>> UpdateOrganizationWebhook(const Client& c, const std::string& org,
                                                 int64_t hookID, const UpdateWebhookOption& opt) {
  return doWebhook(c, "PATCH", hookPath(TRY(organizationHooksPath(org)), hookID), opt);
}

Result<Response> DeleteOrganizationWebhook(const Client& c, const std::string& org,
                                           int64_t hookID) {
  return c.do_("DELETE", hookPath(TRY(organizationHooksPath(org)), hookID));
}

}  // namespace tarnhold

// Expands TARN_JSON_CODEC for the records in the header's list, the counterpart of the
// TARN_JSON_EXTERN_CODEC line there. Both read the same list, so a new record is added in one
// place.
TARNHOLD_HOOKS_RECORDS(TARN_JSON_CODEC)
