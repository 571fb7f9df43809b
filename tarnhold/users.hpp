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
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string ReposURL;
  std::string FollowersURL;
  std::string FollowingURL;
  std::string OrganizationsURL;
  std::string StarredURL;
  std::string UserViewType;
};

constexpr auto jsonFields(const User*) {
  using platform::json::field;
  return platform::json::fields(
      "User", field("id", &User::ID), field("login", &User::Login), field("name", &User::Name),
      field("full_name", &User::FullName), field("email", &User::Email),
      field("avatar_url", &User::AvatarURL), field("html_url", &User::HTMLURL),
      field("url", &User::URL), field("bio", &User::Bio), field("website", &User::Website),
      field("location", &User::Location), field("type", &User::Type),
      field("is_verified", &User::IsVerified), field("site_admin", &User::SiteAdmin),
      field("public_repos", &User::PublicRepos), field("followers", &User::Followers),
      field("following", &User::Following), field("stars_count", &User::StarsCount),
      field("created_at", &User::CreatedAt), field("updated_at", &User::UpdatedAt),
      field("repos_url", &User::ReposURL), field("followers_url", &User::FollowersURL),
      field("following_url", &User::FollowingURL),
      field("organizations_url", &User::OrganizationsURL),
      field("starred_url", &User::StarredURL), field("user_view_type", &User::UserViewType));
}

struct Organization {
  int64_t ID = 0;
  std::string Login;
  std::string FullName;
  std::string Description;
  std::string AvatarURL;
  std::string HTMLURL;
  std::string ReposURL;
};

constexpr auto jsonFields(const Organization*) {
  using platform::json::field;
  return platform::json::fields(
      "Organization", field("id", &Organization::ID), field("login", &Organization::Login),
      field("full_name", &Organization::FullName),
      field("description", &Organization::Description),
      field("avatar_url", &Organization::AvatarURL), field("html_url", &Organization::HTMLURL),
      field("repos_url", &Organization::ReposURL));
}

struct OrganizationMembership {
  platform::json::Box<tarnhold::Organization> Organization;
  std::string Role;
  std::string State;
  platform::json::Box<tarnhold::User> User;
};

constexpr auto jsonFields(const OrganizationMembership*) {
  using platform::json::field;
  using M = OrganizationMembership;
  return platform::json::fields("OrganizationMembership", field("organization", &M::Organization),
                                field("role", &M::Role), field("state", &M::State),
                                field("user", &M::User));
}

struct Team {
  int64_t ID = 0;
  std::string Name;
  std::string Description;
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
  platform::json::Box<User> Organization;
};

constexpr auto jsonFields(const Team*) {
  using platform::json::field;
  return platform::json::fields(
      "Team", field("id", &Team::ID), field("name", &Team::Name),
      field("description", &Team::Description),
      field("can_create_org_repo", &Team::CanCreateOrgRepo),
      field("includes_all_repositories", &Team::IncludesAllRepositories),
      field("members_count", &Team::MembersCount), field("repos_count", &Team::ReposCount),
      field("permission", &Team::Permission), field("slug", &Team::Slug),
      field("privacy", &Team::Privacy), field("notification_setting", &Team::NotificationSetting),
      field("html_url", &Team::HTMLURL), field("members_url", &Team::MembersURL),
      field("organization", &Team::Organization));
}

// The user search; the paging defaults are written back into the record.
struct SearchUsersOptions : ListOptions {
  std::string Query;  // "q", required non-blank, sent untrimmed
  std::string Sort;
  SortOrder Order;

  QueryValues query();
};

platform::Result<Reply<User>> GetAuthenticatedUser(const Client& c);
// The path is /user/{id}; an id below 1 fails before any request.
platform::Result<Reply<User>> GetUserByID(const Client& c, int64_t id);
platform::Result<Reply<User>> GetUserByUsername(const Client& c, const std::string& username);
// The answer's items only.
platform::Result<Reply<platform::json::List<User>>> SearchUsers(const Client& c,
                                                                SearchUsersOptions* opts);

}  // namespace tarnhold
