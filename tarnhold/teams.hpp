// Teams of an organisation: creating and listing them, their members and repositories, and
// a team's permission on a repository.
#pragma once

#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/repositories.hpp"
#include "tarnhold/users.hpp"

namespace tarnhold {

// The body of the call that creates a team. Members left empty are not sent, except for the name.
struct CreateOrganizationTeamOption {
  std::string Name;
  std::string Description;
  platform::json::List<std::string> Maintainers;
  platform::json::List<std::string> RepoNames;
  std::string Permission;
  std::string Privacy;
  std::string NotificationSetting;
  // Three states: unset leaves the key out, while true and false are both an explicit choice. A
  // plain bool could not tell "not set" from false.
  std::optional<bool> CanCreateOrgRepo;
};

template <std::same_as<CreateOrganizationTeamOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  // The name is marked Always, so the key is sent even when the text is empty, and the service
  // gets to judge it. The other fields follow the default rule for empty values.
  return platform::json::fields(
      "CreateOrganizationTeamOption", field("name", &O::Name, platform::json::Written::Always),
      field("description", &O::Description), field("maintainers", &O::Maintainers),
      field("repo_names", &O::RepoNames), field("permission", &O::Permission),
      field("privacy", &O::Privacy), field("notification_setting", &O::NotificationSetting),
      field("can_create_org_repo", &O::CanCreateOrgRepo));
}

// The body sent by AddOrUpdateTeamRepositoryPermissions. It is made there from the permission
// argument, so callers do not build it themselves.
struct TeamRepositoryPermissions {
  std::string Permission;
};

template <std::same_as<TeamRepositoryPermissions> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("TeamRepositoryPermissions",
                                field("permission", &R::Permission));
}

// Filters of the team member list; the paging defaults are written back into the record.
struct ListTeamMembersOptions : ListOptions {
  // Sent as "role" unless empty; the text is not checked against a set of known roles.
  std::string Role;

  // Not const, because it passes the record to listQuery, which may change it. Calling it is
  // therefore more than a read.
  QueryValues query();
};

// Paging plus an order for a team's repositories. Sort and Direction are tested separately, so a
// direction without a sort key is still sent.
struct ListTeamRepositoriesOptions : ListOptions {
  std::string Sort;
  SortOrder Direction;

  QueryValues query();
};

// The option is a reference and so required, unlike the pointers of the listings, which may be
// null for members and repositories.
platform::Result<Reply<Team>> CreateOrganizationTeam(const Client& c, const std::string& org,
                                                     const CreateOrganizationTeamOption& opt);
platform::Result<Reply<platform::json::List<Team>>> ListOrganizationTeams(
    const Client& c, const std::string& org, ListOptions* opts, const platform::json::KeepEntries<Team>& keep = {});
platform::Result<Reply<platform::json::List<User>>> ListTeamMembers(const Client& c, const std::string& org,
                                                                    const std::string& team,
                                                                    ListTeamMembersOptions* opts,
                                                                    const platform::json::KeepEntries<User>& keep = {});
// A null opts sends no query at all. The entries are full Repository records.
platform::Result<Reply<platform::json::List<Repository>>> ListTeamRepositories(
    const Client& c, const std::string& org, const std::string& team, ListTeamRepositoriesOptions* opts,
    const platform::json::KeepEntries<Repository>& keep = {});
// An empty permission is left out, so the body is then {}.
platform::Result<Response> AddOrUpdateTeamRepositoryPermissions(const Client& c,
                                                                const std::string& org,
                                                                const std::string& team,
                                                                const std::string& owner,
                                                                const std::string& repo,
                                                                const std::string& permission);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/teams.cpp.
#define TARNHOLD_TEAMS_RECORDS(X) \
  X(tarnhold::CreateOrganizationTeamOption) \
  X(tarnhold::TeamRepositoryPermissions)
// Covers only the two records that are sent as bodies. Team and User are declared in users.hpp,
// and the list options are not JSON, so neither belongs in this list.
TARNHOLD_TEAMS_RECORDS(TARN_JSON_EXTERN_CODEC)
