/*
 * Lists the account's organisations and memberships, lists and creates an organisation's
 * repositories, lists its issue types and tests membership. Paths with an organisation name are
 * escaped or built under TRY, so a bad name returns its error before a request goes out. Most
 * answers decode straight into the returned type; issue types are unwrapped from an envelope
 * first, and membership is read through yesNo.
 */
#include "tarnhold/orgs.hpp"

#include "tarnhold/call.hpp"

namespace tarnhold {

using platform::Result;

namespace {

// The issue-type answer wraps its list in "data".
struct issueTypesAnswer {
  // May be null after decoding, which ListOrganizationIssueTypes settles before returning.
  platform::json::List<IssueType> Data;
};

constexpr auto jsonFields(const issueTypesAnswer*) {
  using platform::json::field;
  return platform::json::fields("issueTypesAnswer", field("data", &issueTypesAnswer::Data));
}

}  // namespace

// Not const, because listQuery works on this object's paging part and may change it. The filters
// are added afterwards, and empty ones are left out.
QueryValues ListOrganizationRepositoriesOptions::query() {
  QueryValues q = listQuery(this);
  if (!Type.empty()) q.set("type", Type);
  if (!Sort.empty()) q.set("sort", Sort);
  if (!Direction.empty()) q.set("direction", Direction);
  return q;
}

Result<Reply<platform::json::List<Organization>>> ListUserOrganizations(
    const Client& c, ListOptions* opts, const platform::json::KeepEntries<Organization>& keep) {
  return call<platform::json::List<Organization>>(c, "GET", "/user/orgs", listQuery(opts), keep);
}

Result<Reply<platform::json::List<OrganizationMembership>>> ListUserOrganizationMemberships(
    const Client& c, ListOptions* opts, const platform::json::KeepEntries<OrganizationMembership>& keep) {
  return call<platform::json::List<OrganizationMembership>>(c, "GET", "/user/memberships/orgs", listQuery(opts), keep);
}

Result<Reply<platform::json::List<Repository>>> ListOrganizationRepositories(
    const Client& c, const std::string& org, ListOrganizationRepositoriesOptions* opts,
    const platform::json::KeepEntries<Repository>& keep) {
  // Null is tested here because query() is a member function and cannot be called through a null
  // pointer. Without options the query stays empty, so no paging defaults are sent.
  return call<platform::json::List<Repository>>(c, "GET", TRY(organizationPath(org)) + "/repos",
                                                opts ? opts->query() : QueryValues{}, keep);
}

Result<Reply<Repository>> CreateOrganizationRepository(const Client& c, const std::string& org,
                                                     const CreateOrganizationRepositoryOption& opt) {
  return call<Repository>(c, "POST", TRY(organizationPath(org)) + "/repos", {}, opt);
}

Result<Reply<platform::json::List<IssueType>>> ListOrganizationIssueTypes(
    const Client& c, const std::string& org, const platform::json::KeepEntries<IssueType>& keep) {
  // The member pointer tells call which list inside the envelope keep applies to, as the list is
  // not the top-level value.
  auto answer = TRY(
      call<issueTypesAnswer>(c, "GET", TRY(organizationPath(org)) + "/issue-types", {}, &issueTypesAnswer::Data, keep));
  // Moves the list and the response out of the envelope; answer must not be used after this.
  Reply<platform::json::List<IssueType>> reply{std::move(answer.Value.Data), std::move(answer.Response)};
  // A body of {} leaves Value null, and this turns it into an empty list that callers can loop
  // over without a test. An answer with "data": [] is already a list and passes unchanged.
  if (!reply.Value) reply.Value.emplace();
  return reply;
}

Result<Reply<bool>> IsOrganizationMember(const Client& c, const std::string& org,
                                         const std::string& username) {
  // Copies, since escaping rewrites the strings in place and the parameters are const.
  std::string o = org, u = username;
  TRY(escapePathSegments(&o, &u));
  return yesNo(c.do_("GET", "/orgs/" + o + "/members/" + u), {404, 302});
}

}  // namespace tarnhold
