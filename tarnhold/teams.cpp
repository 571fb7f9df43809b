/*
 * Sends the team calls of an organisation: creating and listing teams, listing a team's members
 * and repositories, and setting its permission on a repository. The options' query methods start
 * from the shared paging query and add their own filters when set. Listings hand that query to
 * call, while the two writing calls send a JSON body instead.
 */
#include "tarnhold/teams.hpp"

#include "tarnhold/call.hpp"

namespace tarnhold {

using platform::Result;

namespace {

// Takes the team by value, because escaping rewrites it in place and the caller's text must stay
// as it was.
Result<std::string> teamPath(const std::string& org, std::string team) {
  std::string base = TRY(organizationPath(org));
  TRY(escapePathSegments(&team));
  return base + "/teams/" + team;
}

}  // namespace

QueryValues ListTeamMembersOptions::query() {
  // listQuery gets the record itself, so paging defaults it fills in stay visible to the caller
  // afterwards.
  QueryValues q = listQuery(this);
  if (!Role.empty()) q.set("role", Role);
  return q;
}

QueryValues ListTeamRepositoriesOptions::query() {
  QueryValues q = listQuery(this);
  if (!Sort.empty()) q.set("sort", Sort);
  if (!Direction.empty()) q.set("direction", Direction);
  return q;
}

Result<Reply<Team>> CreateOrganizationTeam(const Client& c, const std::string& org,
                                           const CreateOrganizationTeamOption& opt) {
  // The empty braces hold the place of the query, so that opt is passed as the body.
  return call<Team>(c, "POST", TRY(organizationPath(org)) + "/teams", {}, opt);
}

Result<Reply<platform::json::List<Team>>> ListOrganizationTeams(const Client& c, const std::string& org,
                                                                ListOptions* opts,
                                                                const platform::json::KeepEntries<Team>& keep) {
  // The answer is a bare array, so keep needs no member pointer here.
  return call<platform::json::List<Team>>(c, "GET", TRY(organizationPath(org)) + "/teams", listQuery(opts), keep);
}

Result<Reply<platform::json::List<User>>> ListTeamMembers(const Client& c, const std::string& org,
                                                          const std::string& team, ListTeamMembersOptions* opts,
                                                          const platform::json::KeepEntries<User>& keep) {
  std::string path = TRY(teamPath(org, team)) + "/members";
  // Null options give an empty query, without even paging; query() must not be called through a
  // null pointer.
  return call<platform::json::List<User>>(c, "GET", path, opts ? opts->query() : QueryValues{}, keep);
}

Result<Reply<platform::json::List<Repository>>> ListTeamRepositories(
    const Client& c, const std::string& org, const std::string& team, ListTeamRepositoriesOptions* opts,
    const platform::json::KeepEntries<Repository>& keep) {
  std::string path = TRY(teamPath(org, team)) + "/repos";
  return call<platform::json::List<Repository>>(c, "GET", path, opts ? opts->query() : QueryValues{}, keep);
}

Result<Response> AddOrUpdateTeamRepositoryPermissions(const Client& c, const std::string& org,
                                                      const std::string& team,
                                                      const std::string& owner,
                                                      const std::string& repo,
                                                      const std::string& permission) {
  std::string base = TRY(teamPath(org, team));
  // Copies, because escapePathSegments changes both texts in place. Owner "a" and repository "b"
  // end the path in "/repos/a/b" below the team.
  std::string o = owner, r = repo;
  TRY(escapePathSegments(&o, &r));
  return c.do_("PUT", base + "/repos/" + o + "/" + r, {}, {}, {},
               TeamRepositoryPermissions{permission});
}

}  // namespace tarnhold

TARNHOLD_TEAMS_RECORDS(TARN_JSON_CODEC)
