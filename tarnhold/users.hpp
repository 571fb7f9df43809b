// Accounts, organisations and teams as the service describes them; each record's JSON form
// is its field list. Also the look-up and search of user accounts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/types.hpp"

namespace tarnhold {

// An account as the look-ups, the search and the team member list return it. It also serves as the
// organisation inside a Team.
struct User {
  int64_t ID = 0;
  std::string Login;
  std::string Name;
  std::string FullName;
  std::string Email;
  std::string AvatarURL;
  std::string HTMLURL;
  std::string URL;
  std::string Bio;
  std::string Website;
  std::string Location;
  std::string Type;
  bool IsVerified = false;
  bool SiteAdmin = false;
  int64_t PublicRepos = 0;
  int64_t Followers = 0;
  int64_t Following = 0;
  int64_t StarsCount = 0;
  // Both times are kept as the text the service sent; nothing here parses them.
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string ReposURL;
  std::string FollowersURL;
  std::string FollowingURL;
  std::string OrganizationsURL;
  std::string StarredURL;
  std::string UserViewType;
};

template <std::same_as<User> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  // The only link between members and JSON keys. A member added to the record has no JSON form
  // until it is listed here too, and the compiler does not point out the gap.
  return platform::json::fields(
      "User", field("id", &R::ID), field("login", &R::Login), field("name", &R::Name),
      field("full_name", &R::FullName), field("email", &R::Email),
      field("avatar_url", &R::AvatarURL), field("html_url", &R::HTMLURL),
      field("url", &R::URL), field("bio", &R::Bio), field("website", &R::Website),
      field("location", &R::Location), field("type", &R::Type),
      field("is_verified", &R::IsVerified), field("site_admin", &R::SiteAdmin),
      field("public_repos", &R::PublicRepos), field("followers", &R::Followers),
      field("following", &R::Following), field("stars_count", &R::StarsCount),
      field("created_at", &R::CreatedAt), field("updated_at", &R::UpdatedAt),
      field("repos_url", &R::ReposURL), field("followers_url", &R::FollowersURL),
      field("following_url", &R::FollowingURL),
      field("organizations_url", &R::OrganizationsURL),
      field("starred_url", &R::StarredURL), field("user_view_type", &R::UserViewType));
}

// An organisation as a record of its own. It shares keys such as "login" and "avatar_url" with
// User, but only this one has a description.
struct Organization {
  int64_t ID = 0;
  std::string Login;
  std::string FullName;
  std::string Description;
  std::string AvatarURL;
  std::string HTMLURL;
  std::string ReposURL;
};

template <std::same_as<Organization> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields(
      "Organization", field("id", &R::ID), field("login", &R::Login),
      field("full_name", &R::FullName),
      field("description", &R::Description),
      field("avatar_url", &R::AvatarURL), field("html_url", &R::HTMLURL),
      field("repos_url", &R::ReposURL));
}

// Ties a user to an organisation with a role and a state, both kept as plain text.
struct OrganizationMembership {
  // The type is written with its namespace because the member has the same name. Inside this
  // struct a bare Organization would mean the member, and the compiler may reject the declaration.
  // The same holds for User below.
  platform::json::Box<tarnhold::Organization> Organization;
  std::string Role;
  std::string State;
  platform::json::Box<tarnhold::User> User;
};

template <std::same_as<OrganizationMembership> M>
constexpr auto jsonFields(const M*) {
  using platform::json::field;
  return platform::json::fields("OrganizationMembership", field("organization", &M::Organization),
                                field("role", &M::Role), field("state", &M::State),
                                field("user", &M::User));
}

// A team as the service describes it. What a caller sends to create one is a different record,
// CreateOrganizationTeamOption in teams.hpp.
struct Team {
  int64_t ID = 0;
  std::string Name;
  std::string Description;
  // A plain bool is enough for reading; the create option uses an optional, because there an unset
  // value must differ from false.
  bool CanCreateOrgRepo = false;
  bool IncludesAllRepositories = false;
  int64_t MembersCount = 0;
  int64_t ReposCount = 0;
  std::string Permission;
  std::string Slug;
  std::string Privacy;
  std::string NotificationSetting;
  std::string HTMLURL;
  std::string MembersURL;
  // Read into a User and not an Organization, so code that uses it finds the members of User, such
  // as Login and FullName, and no description.
  platform::json::Box<User> Organization;
};

template <std::same_as<Team> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  // The keys must match the service's spelling and not the member names, for example "repos_count"
  // for ReposCount.
  return platform::json::fields(
      "Team", field("id", &R::ID), field("name", &R::Name),
      field("description", &R::Description),
      field("can_create_org_repo", &R::CanCreateOrgRepo),
      field("includes_all_repositories", &R::IncludesAllRepositories),
      field("members_count", &R::MembersCount), field("repos_count", &R::ReposCount),
      field("permission", &R::Permission), field("slug", &R::Slug),
      field("privacy", &R::Privacy), field("notification_setting", &R::NotificationSetting),
      field("html_url", &R::HTMLURL), field("members_url", &R::MembersURL),
      field("organization", &R::Organization));
}

// The user search; the paging defaults are written back into the record.
struct SearchUsersOptions : ListOptions {
  std::string Query;  // "q", required non-blank, sent untrimmed
  // Sort and Order are each left out of the query when empty, and neither depends on the other.
  std::string Sort;
  SortOrder Order;

  // Call it on a record that may change, since listQuery fills in paging. It does not refuse a
  // blank Query itself; SearchUsers does that before calling it.
  QueryValues query();
};

// Takes no id or name: the path is just "/user", so the account follows from the client that sends
// the request.
platform::Result<Reply<User>> GetAuthenticatedUser(const Client& c);
// The path is /user/{id}; an id below 1 fails before any request.
platform::Result<Reply<User>> GetUserByID(const Client& c, int64_t id);
// The name is escaped on a copy before it goes into "/users/", and a failure to escape it is
// returned without a request.
platform::Result<Reply<User>> GetUserByUsername(const Client& c, const std::string& username);
// The answer's items only.
platform::Result<Reply<platform::json::List<User>>> SearchUsers(const Client& c, SearchUsersOptions* opts,
                                                                const platform::json::KeepEntries<User>& keep = {});

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/users.cpp.
#define TARNHOLD_USERS_RECORDS(X) \
  X(tarnhold::User) \
  X(tarnhold::Organization) \
  X(tarnhold::OrganizationMembership) \
  X(tarnhold::Team)
// Every record in the list needs its jsonFields above this line. The search wrapper is missing
// from it on purpose, as only users.cpp knows that type.
TARNHOLD_USERS_RECORDS(TARN_JSON_EXTERN_CODEC)
