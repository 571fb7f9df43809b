// Repositories, their licence and access flags, and collaborators. A repository's owner
// arrives either as a user object or as a bare login text; both decode to a User.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/record.hpp"
#include "tarnhold/users.hpp"

namespace tarnhold {

struct RepositoryLicense {
  std::string Key;
  std::string Name;
  std::string SPDXID;
  std::string URL;
};

constexpr auto jsonFields(const RepositoryLicense*) {
  using platform::json::field;
  using L = RepositoryLicense;
  return platform::json::fields("RepositoryLicense", field("key", &L::Key), field("name", &L::Name),
                                field("spdx_id", &L::SPDXID), field("url", &L::URL));
}

struct Permission {
  bool Admin = false;
  bool Push = false;
  bool Pull = false;
};

constexpr auto jsonFields(const Permission*) {
  using platform::json::field;
  return platform::json::fields("Permission", field("admin", &Permission::Admin),
                                field("push", &Permission::Push), field("pull", &Permission::Pull));
}

struct Repository {
  int64_t ID = 0;
  std::string Name;
  std::string FullName;
  std::optional<User> Owner;
  std::string Description;
  bool Private = false;
  bool Fork = false;
  bool Archived = false;
  bool Disabled = false;
  bool IsTemplate = false;
  std::string HTMLURL;
  std::string URL;
  std::string CloneURL;
  std::string SSHURL;
  std::string DefaultBranch;
  std::string Language;
  platform::json::List<std::string> Topics;
  std::string Visibility;
  int64_t Size = 0;
  int64_t Forks = 0;
  int64_t ForksCount = 0;
  int64_t OpenIssues = 0;
  int64_t OpenIssuesCount = 0;
  int64_t StargazersCount = 0;
  int64_t Watchers = 0;
  int64_t WatchersCount = 0;
  bool HasIssues = false;
  bool AllowForking = false;
  bool HasDownloads = false;
  bool HasPages = false;
  bool HasProjects = false;
  bool HasWiki = false;
  std::string Homepage;
  std::string HooksURL;
  std::optional<RepositoryLicense> License;
  std::string RoleName;
  bool AllowMergeCommit = false;
  bool AllowRebaseMerge = false;
  bool AllowSquashMerge = false;
  bool DeleteBranchOnMerge = false;
  std::optional<Permission> Permissions;
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string PushedAt;
};

// The generic form; decoding goes through Codec<Repository> below for the owner rule.
constexpr auto jsonFields(const Repository*) {
  using platform::json::field;
  using R = Repository;
  return platform::json::fields(
      "Repository", field("id", &R::ID), field("name", &R::Name),
      field("full_name", &R::FullName), field("owner", &R::Owner),
      field("description", &R::Description), field("private", &R::Private),
      field("fork", &R::Fork), field("archived", &R::Archived), field("disabled", &R::Disabled),
      field("is_template", &R::IsTemplate), field("html_url", &R::HTMLURL),
      field("url", &R::URL), field("clone_url", &R::CloneURL), field("ssh_url", &R::SSHURL),
      field("default_branch", &R::DefaultBranch), field("language", &R::Language),
      field("topics", &R::Topics), field("visibility", &R::Visibility), field("size", &R::Size),
      field("forks", &R::Forks), field("forks_count", &R::ForksCount),
      field("open_issues", &R::OpenIssues), field("open_issues_count", &R::OpenIssuesCount),
      field("stargazers_count", &R::StargazersCount), field("watchers", &R::Watchers),
      field("watchers_count", &R::WatchersCount), field("has_issues", &R::HasIssues),
      field("allow_forking", &R::AllowForking), field("has_downloads", &R::HasDownloads),
      field("has_pages", &R::HasPages), field("has_projects", &R::HasProjects),
      field("has_wiki", &R::HasWiki), field("homepage", &R::Homepage),
      field("hooks_url", &R::HooksURL), field("license", &R::License),
      field("role_name", &R::RoleName), field("allow_merge_commit", &R::AllowMergeCommit),
      field("allow_rebase_merge", &R::AllowRebaseMerge),
      field("allow_squash_merge", &R::AllowSquashMerge),
      field("delete_branch_on_merge", &R::DeleteBranchOnMerge),
      field("permissions", &R::Permissions), field("created_at", &R::CreatedAt),
      field("updated_at", &R::UpdatedAt), field("pushed_at", &R::PushedAt));
}

struct Collaborator {
  std::optional<tarnhold::User> User;
  std::optional<tarnhold::Permission> Permission;
};

constexpr auto jsonFields(const Collaborator*) {
  using platform::json::field;
  return platform::json::fields("Collaborator", field("user", &Collaborator::User),
                                field("permission", &Collaborator::Permission));
}

}  // namespace tarnhold

namespace platform::json {

// The owner may be a login text as well as a user object; encoding keeps the field list.
template <>
struct Codec<tarnhold::Repository> {
  static Result<> decode(Reader& in, tarnhold::Repository& repo);
};

}  // namespace platform::json
