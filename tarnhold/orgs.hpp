// Organisations of the signed-in account and their memberships, an organisation's
// repositories and issue types, and the membership test.
#pragma once

#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/labels.hpp"
#include "tarnhold/repositories.hpp"
#include "tarnhold/types.hpp"
#include "tarnhold/users.hpp"

namespace tarnhold {

// Filters of an organisation's repository list; the paging defaults are written back.
struct ListOrganizationRepositoriesOptions : ListOptions {
  std::string Type;
  std::string Sort;
  SortOrder Direction;

  QueryValues query();
};

platform::Result<Reply<platform::json::List<Organization>>> ListUserOrganizations(
    const Client& c, ListOptions* opts, const platform::json::KeepEntries<Organization>& keep = {});
platform::Result<Reply<platform::json::List<OrganizationMembership>>> ListUserOrganizationMemberships(
    const Client& c, ListOptions* opts, const platform::json::KeepEntries<OrganizationMembership>& keep = {});
platform::Result<Reply<platform::json::List<Repository>>> ListOrganizationRepositories(
    const Client& c, const std::string& org, ListOrganizationRepositoriesOptions* opts,
    const platform::json::KeepEntries<Repository>& keep = {});
platform::Result<Reply<Repository>> CreateOrganizationRepository(
    const Client& c, const std::string& org, const CreateOrganizationRepositoryOption& opt);
// The list is the answer's "data" member; present and empty when the member is missing.
platform::Result<Reply<platform::json::List<IssueType>>> ListOrganizationIssueTypes(
    const Client& c, const std::string& org, const platform::json::KeepEntries<IssueType>& keep = {});
// A 404 or 302 answer means not a member: false, no error.
platform::Result<Reply<bool>> IsOrganizationMember(const Client& c, const std::string& org,
                                                   const std::string& username);

}  // namespace tarnhold
