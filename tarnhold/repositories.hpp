// Repositories with their licence, access flags and collaborators; branches, file contents,
// commits and comparisons, migrations, forks and languages; the option records and the
// operations on them. A repository's owner arrives either as a user object or as a bare
// login text; both decode to a User.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/commits.hpp"
#include "tarnhold/users.hpp"

namespace tarnhold {

// Held through a Box in Repository, so a repository without a licence is told apart from one whose
// licence has empty fields.
struct RepositoryLicense {
  std::string Key;
  std::string Name;
  std::string SPDXID;
  std::string URL;
};

// The same_as constraint makes this overload match this exact type only, so a derived record
// cannot silently pick up its base's field list. The pointer argument is unnamed because only its
// type matters; no object is read. The other records below follow the same pattern.
template <std::same_as<RepositoryLicense> L>
constexpr auto jsonFields(const L*) {
  using platform::json::field;
  return platform::json::fields("RepositoryLicense", field("key", &L::Key), field("name", &L::Name),
                                field("spdx_id", &L::SPDXID), field("url", &L::URL));
}

// The flags start false, so one missing from the JSON reads as not granted.
struct Permission {
  bool Admin = false;
  bool Push = false;
  bool Pull = false;
};

template <std::same_as<Permission> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  // The three flags are listed separately and none implies another here: admin set to true does
  // not turn on push or pull.
  return platform::json::fields("Permission", field("admin", &R::Admin),
                                field("push", &R::Push), field("pull", &R::Pull));
}

// One record serves listing, fetching, creating, updating and forking. Scalars start at zero or
// false and strings start empty, so a key that was not sent looks the same as one sent with that
// value; only the Box members can show absence.
struct Repository {
  int64_t ID = 0;
  std::string Name;
  std::string FullName;
  // Empty when the JSON had no owner or a null one, so test it before use. When the service sent a
  // bare login, only Login is filled in.
  platform::json::Box<User> Owner;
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
  // Forks and ForksCount are read from separate keys, "forks" and "forks_count", and neither is
  // derived from the other. The same holds for the open issue and watcher pairs, so an answer
  // carrying just one key of a pair leaves the other member at 0.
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
  // Stays empty when no licence object was decoded; check before reading its name.
  platform::json::Box<RepositoryLicense> License;
  std::string RoleName;
  bool AllowMergeCommit = false;
  bool AllowRebaseMerge = false;
  bool AllowSquashMerge = false;
  bool DeleteBranchOnMerge = false;
  // An empty box means the answer carried no permissions, which is different from a record whose
  // three flags are all false.
  platform::json::Box<Permission> Permissions;
  // The three times are kept as the text received. Nothing here parses them, so comparing or
  // converting them is up to the caller.
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string PushedAt;
};

// The generic form; decoding goes through Codec<Repository> below for the owner rule.
template <std::same_as<Repository> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  // Adding a member to the struct is not enough: without an entry here it is neither read nor
  // written. The "owner" entry serves encoding, because on decoding the codec's hook takes that
  // key before this list is consulted.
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
  // The types are written with tarnhold:: because each member has the same name as its type.
  // Inside the struct the plain name would change meaning once the member is declared, which the
  // language does not allow. Both boxes can be empty.
  platform::json::Box<tarnhold::User> User;
  platform::json::Box<tarnhold::Permission> Permission;
};

template <std::same_as<Collaborator> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  // The key is "permission" in the singular and holds an object of flags, while a repository
  // carries the same kind of object under "permissions".
  return platform::json::fields("Collaborator", field("user", &R::User),
                                field("permission", &R::Permission));
}

// Branches.

struct Branch {
  std::string Name;
  // Qualified for the same reason as the members of Collaborator: the member hides the type's
  // name. The box is empty when no commit was decoded.
  platform::json::Box<tarnhold::Commit> Commit;
  bool Protected = false;
  platform::json::Any Links;  // whatever the service sent; an empty object is kept
  platform::json::Any Raw;    // never part of the JSON form
};

template <std::same_as<Branch> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  using platform::json::Written;
  // Raw has an entry marked Written::Never, so encoding a Branch leaves out whatever Raw holds,
  // while "_links" has no such mark.
  return platform::json::fields("Branch", field("name", &R::Name), field("commit", &R::Commit),
                                field("protected", &R::Protected), field("_links", &R::Links),
                                field("raw", &R::Raw, Written::Never));
}

// The typed form of the links, used by FullBranch. Branch keeps its own "_links" as an untyped
// value, so code moving from one record to the other cannot share link handling.
struct BranchLinks {
  std::string HTML;
  std::string Self;
};

template <std::same_as<BranchLinks> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("BranchLinks", field("html", &R::HTML),
                                field("self", &R::Self));
}

// Wraps a single name in an object, so {"context": "build"} decodes to Context "build".
struct StatusCheck {
  std::string Context;
};

template <std::same_as<StatusCheck> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("StatusCheck", field("context", &R::Context));
}

// The same sort of name can arrive in two shapes: as objects under "checks" and as bare strings
// under "contexts". The lists are filled independently and nothing here merges them, so a reader
// who wants every name has to look at both.
struct RequiredStatusChecks {
  platform::json::List<StatusCheck> Checks;
  platform::json::List<std::string> Contexts;
};

template <std::same_as<RequiredStatusChecks> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("RequiredStatusChecks", field("checks", &R::Checks),
                                field("contexts", &R::Contexts));
}

// Enabled and the required checks are separate facts. Protection can be enabled with an empty box,
// so do not take a missing checks record to mean that protection is off.
struct BranchProtection {
  bool Enabled = false;
  platform::json::Box<tarnhold::RequiredStatusChecks> RequiredStatusChecks;
};

template <std::same_as<BranchProtection> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("BranchProtection", field("enabled", &R::Enabled),
                                field("required_status_checks", &R::RequiredStatusChecks));
}

// What fetching one branch returns; listing branches yields the smaller Branch instead. This one
// adds typed links and the protection details.
struct FullBranch {
  platform::json::Box<BranchLinks> Links;
  platform::json::Box<tarnhold::Commit> Commit;
  std::string Name;
  // Read from its own key and not worked out from Protection, so the two are not forced to agree
  // by this code.
  bool Protected = false;
  // Two boxes deep on the way to the checks: Protection may be empty, and so may
  // RequiredStatusChecks inside it. Test each before going on.
  platform::json::Box<BranchProtection> Protection;
};

template <std::same_as<FullBranch> B>
constexpr auto jsonFields(const B*) {
  using platform::json::field;
  return platform::json::fields("FullBranch", field("_links", &B::Links), field("commit", &B::Commit),
                                field("name", &B::Name), field("protected", &B::Protected),
                                field("protection", &B::Protection));
}

// Contents and comparisons.

// The content is kept as the service sent it (base64 for files); nothing decodes it here.
struct ContentsResponse {
  std::string Name;
  std::string Path;
  std::string SHA;
  std::string Type;
  // The size comes from the JSON and is not measured from Content. Base64 turns 3 bytes into 4
  // characters, so the length of the encoded text is no substitute for a byte count.
  int64_t Size = 0;
  std::string Content;
  // Read this before interpreting Content, because the two are stored side by side as received and
  // the text alone does not say how it is encoded.
  std::string Encoding;
  std::string URL;
  std::string HTMLURL;
  std::string DownloadURL;
};

template <std::same_as<ContentsResponse> C>
constexpr auto jsonFields(const C*) {
  using platform::json::field;
  return platform::json::fields("ContentsResponse", field("name", &C::Name), field("path", &C::Path),
                                field("sha", &C::SHA), field("type", &C::Type), field("size", &C::Size),
                                field("content", &C::Content), field("encoding", &C::Encoding),
                                field("url", &C::URL), field("html_url", &C::HTMLURL),
                                field("download_url", &C::DownloadURL));
}

// The shared answer for creating, updating and deleting a file. Either box can be empty, so code
// handling all three must not assume that Content is there.
struct FileCommitResponse {
  platform::json::Box<ContentsResponse> Content;
  platform::json::Box<tarnhold::Commit> Commit;
};

template <std::same_as<FileCommitResponse> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("FileCommitResponse", field("content", &R::Content),
                                field("commit", &R::Commit));
}

// Unlike the listing calls, a comparison returns its commits inside a larger record, so the keep
// filter is pointed at Commits alone.
struct CompareResponse {
  platform::json::Box<Commit> BaseCommit;
  // The merge base is given by its hash only, under the longer key "merge_base_commit_sha", while
  // the base commit is a full record.
  std::string MergeBaseSHA;
  std::string Status;
  int64_t AheadBy = 0;
  int64_t BehindBy = 0;
  // Taken from "total_commits" and not counted from Commits. If the service reports 5 and the keep
  // filter retains 3, this stays 5 while the list holds 3.
  int64_t TotalCommits = 0;
  platform::json::List<Commit> Commits;
  // The keep filter does not reach this list; dropping commits leaves the files as decoded.
  platform::json::List<CommitFile> Files;
};

template <std::same_as<CompareResponse> C>
constexpr auto jsonFields(const C*) {
  using platform::json::field;
  return platform::json::fields("CompareResponse", field("base_commit", &C::BaseCommit),
                                field("merge_base_commit_sha", &C::MergeBaseSHA),
                                field("status", &C::Status), field("ahead_by", &C::AheadBy),
                                field("behind_by", &C::BehindBy), field("total_commits", &C::TotalCommits),
                                field("commits", &C::Commits), field("files", &C::Files));
}

// Migrations.

struct MigrationRepository {
  // A migration describes its repository with just these three fields, so getting the full
  // Repository takes a separate fetch.
  std::string FullName;
  int64_t ID = 0;
  std::string Name;
};

template <std::same_as<MigrationRepository> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("MigrationRepository", field("full_name", &R::FullName),
                                field("id", &R::ID),
                                field("name", &R::Name));
}

// Returned both when a migration is started and when its status is asked for, so one handler can
// serve the first answer and later polls.
struct RepositoryMigration {
  // The member is called Repository but holds the short MigrationRepository, not the full record
  // of that name.
  platform::json::Box<MigrationRepository> Repository;
  // Kept as received, with no check against a set of known values; callers need a branch for text
  // they do not recognise.
  std::string Status;
  std::string StatusURL;
};

template <std::same_as<RepositoryMigration> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("RepositoryMigration", field("repository", &R::Repository),
                                field("status", &R::Status),
                                field("status_url", &R::StatusURL));
}

// Option records of repositories.

struct CreateRepositoryOption {
  std::string Name;
  std::string Description;
  // An optional keeps "not set" apart from an explicit false. With a plain bool, a caller who
  // never touched the field could not be told from one asking for a public repository.
  std::optional<bool> Private;
  std::optional<bool> AutoInit;
  std::string DefaultBranch;
  platform::json::List<std::string> Gitignores;
  std::optional<bool> IsTemplate;
};

template <std::same_as<CreateRepositoryOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  using platform::json::Written;
  // Written::Always sends the name even when it is empty, so the key is in every request. The
  // other fields carry no such mark.
  return platform::json::fields("CreateRepositoryOption", field("name", &O::Name, Written::Always),
                                field("description", &O::Description), field("private", &O::Private),
                                field("auto_init", &O::AutoInit), field("default_branch", &O::DefaultBranch),
                                field("gitignores", &O::Gitignores), field("is_template", &O::IsTemplate));
}

// Has the fields of CreateRepositoryOption plus visibility, a licence template and the merge
// settings. The two are separate structs with separate field lists, so a change to a shared field
// has to be made in both.
struct CreateOrganizationRepositoryOption {
  std::string Name;
  std::string Description;
  std::optional<bool> Private;
  // Independent of Private: both can be set, and nothing here derives one from the other or checks
  // that they agree.
  std::string Visibility;
  std::optional<bool> AutoInit;
  std::string DefaultBranch;
  platform::json::List<std::string> Gitignores;
  std::string LicenseTemplate;
  std::optional<bool> IsTemplate;
  // The merge settings are optional so that false can be sent as a real choice and not mistaken
  // for a field left alone.
  std::optional<bool> AllowMergeCommit;
  std::optional<bool> AllowRebaseMerge;
  std::optional<bool> AllowSquashMerge;
  std::optional<bool> DeleteBranchOnMerge;
};

template <std::same_as<CreateOrganizationRepositoryOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  using platform::json::Written;
  // As with the personal form, only the name is marked as written in every case.
  return platform::json::fields(
      "CreateOrganizationRepositoryOption", field("name", &O::Name, Written::Always),
      field("description", &O::Description), field("private", &O::Private),
      field("visibility", &O::Visibility), field("auto_init", &O::AutoInit),
      field("default_branch", &O::DefaultBranch), field("gitignores", &O::Gitignores),
      field("license_template", &O::LicenseTemplate), field("is_template", &O::IsTemplate),
      field("allow_merge_commit", &O::AllowMergeCommit), field("allow_rebase_merge", &O::AllowRebaseMerge),
      field("allow_squash_merge", &O::AllowSquashMerge),
      field("delete_branch_on_merge", &O::DeleteBranchOnMerge));
}

// Only the fields that are present are sent.
struct UpdateRepositoryOption {
  // Text is optional here, unlike in the create records. An optional holding "" is still present,
  // so Description = "" asks for an empty description, while leaving it unset does not mention it
  // at all. Plain strings could not express that difference.
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<bool> Private;
  // False is a request in its own right, to unarchive; leave it unset to keep the present state.
  std::optional<bool> Archived;
  std::optional<std::string> DefaultBranch;
  std::optional<bool> AllowMergeCommit;
  std::optional<bool> AllowRebaseMerge;
  std::optional<bool> AllowSquashMerge;
  std::optional<bool> DeleteBranchOnMerge;
};

template <std::same_as<UpdateRepositoryOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  // No field is marked Written::Always, not even the name, so an update does not have to repeat
  // the current name. A record with nothing set encodes to an object without fields.
  return platform::json::fields(
      "UpdateRepositoryOption", field("name", &O::Name), field("description", &O::Description),
      field("private", &O::Private), field("archived", &O::Archived),
      field("default_branch", &O::DefaultBranch), field("allow_merge_commit", &O::AllowMergeCommit),
      field("allow_rebase_merge", &O::AllowRebaseMerge), field("allow_squash_merge", &O::AllowSquashMerge),
      field("delete_branch_on_merge", &O::DeleteBranchOnMerge));
}

// Neither field is forced into the JSON, so a default record is a valid argument to
// ForkRepository.
struct ForkRepositoryOption {
  std::string Name;
  std::string Organization;
};

template <std::same_as<ForkRepositoryOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("ForkRepositoryOption", field("name", &R::Name),
                                field("organization", &R::Organization));
}

// SourcePassword and SourceToken are the credentials for the source repository.
struct MigrateRepositoryOption {
  std::string Name;
  // Together with Name, this is written even when empty; everything else in the record depends on
  // being set.
  std::string SourceURL;
  std::string Description;
  std::string LFSEndpoint;
  // A plain text name, not a User record, unlike the Owner of a Repository.
  std::string Owner;
  // The switches are optional so that turning something off explicitly differs from not mentioning
  // it.
  std::optional<bool> Private;
  std::optional<bool> PullRequests;
  std::optional<bool> Releases;
  // This and SourceToken are encoded into the request body as ordinary text, so keep the record
  // and its JSON out of logs and error messages.
  std::string SourcePassword;
  std::string SourceToken;
  std::string SourceType;
  std::string SourceUsername;
  std::optional<bool> UseLFS;
};

template <std::same_as<MigrateRepositoryOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  using platform::json::Written;
  // The source_ keys describe where the repository comes from, while name, owner, description and
  // private describe the new one. Keep the two groups apart when adding fields.
  return platform::json::fields(
      "MigrateRepositoryOption", field("name", &O::Name, Written::Always),
      field("source_url", &O::SourceURL, Written::Always), field("description", &O::Description),
      field("lfs_endpoint", &O::LFSEndpoint), field("owner", &O::Owner), field("private", &O::Private),
      field("pull_requests", &O::PullRequests), field("releases", &O::Releases),
      field("source_password", &O::SourcePassword), field("source_token", &O::SourceToken),
      field("source_type", &O::SourceType), field("source_username", &O::SourceUsername),
      field("use_lfs", &O::UseLFS));
}

struct AddCollaboratorOptions {
  // A single text value to send. The Permission read back in a Collaborator is a record of three
  // flags, so one cannot be copied into the other.
  std::string Permission;
};

template <std::same_as<AddCollaboratorOptions> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("AddCollaboratorOptions", field("permission", &R::Permission));
}

// Option records of contents.

struct CreateOrUpdateFileOptions {
  // Message and Content are the two fields sent even when empty, so an empty file can be written:
  // its Content is "" and the key is still there.
  std::string Message;
  std::string Content;  // base64, as the caller gives it
  std::string Branch;
  std::string NewBranch;
  // Not forced into the JSON, because the same record serves a new file, which has no earlier
  // version to name. DeleteFileOptions does force its sha.
  std::string SHA;
  // Author and Committer are separate boxes; filling one does not fill the other.
  platform::json::Box<CommitUser> Author;
  platform::json::Box<CommitUser> Committer;
};

template <std::same_as<CreateOrUpdateFileOptions> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields("CreateOrUpdateFileOptions", field("message", &O::Message, Written::Always),
                                field("content", &O::Content, Written::Always), field("branch", &O::Branch),
                                field("new_branch", &O::NewBranch), field("sha", &O::SHA),
                                field("author", &O::Author), field("committer", &O::Committer));
}

// Carries no content, and its sha is written in every case because a deletion always concerns an
// existing file.
struct DeleteFileOptions {
  std::string Message;
  std::string SHA;
  std::string Branch;
  std::string NewBranch;
  platform::json::Box<CommitUser> Author;
  platform::json::Box<CommitUser> Committer;
};

template <std::same_as<DeleteFileOptions> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  using platform::json::Written;
  // The two marks differ from those of the create record: here message and sha are forced, there
  // message and content.
  return platform::json::fields("DeleteFileOptions", field("message", &O::Message, Written::Always),
                                field("sha", &O::SHA, Written::Always), field("branch", &O::Branch),
                                field("new_branch", &O::NewBranch), field("author", &O::Author),
                                field("committer", &O::Committer));
}

// List options. Each `query` applies the paging defaults to the caller's record first.

struct ListRepositoriesOptions : ListOptions {
  // Not const, because the paging defaults are written into this object. After the call the caller
  // sees the filled-in values, and one record should not be used by two threads at once.
  QueryValues query();
};

struct ListUserRepositoriesOptions : ListOptions {
  // The three filters are free text, left out when empty; no value is checked before sending.
  std::string Type;
  std::string Sort;
  std::string Direction;

  QueryValues query();
};

struct ListRepositoryBranchesOptions : ListOptions {
  std::string Query;  // sent as "q"
  // Unset lists branches without this filter, true and false each send it. Assigning false is
  // therefore not the same as clearing it.
  std::optional<bool> Protected;

  QueryValues query();
};

struct ListCommitsOptions : ListOptions {
  // Each filter is sent only when non-empty. Path goes as a query value here, so it does not pass
  // through the path escaping that the contents calls use and keeps its leading "/" if it has one.
  std::string SHA;
  std::string Path;

  QueryValues query();
};

// Adds no filter of its own, but must remain a separate type with a query() member for the shared
// null check to work on it.
struct CompareCommitsOptions : ListOptions {
  QueryValues query();
};

// Never paged.
struct GetContentsOptions {
  // Empty sends no "ref", which leaves the choice of version to the service.
  std::string Ref;

  // Const, unlike the paged records: building this query changes nothing, so one record can be
  // reused freely.
  QueryValues query() const;
};

// Operations. Owner, repository and the single named segments (username, branch, sha) must
// be non-empty and are escaped as one path segment; file paths keep their "/" (one leading
// "/" is dropped). A null options record sends no query.

platform::Result<Reply<platform::json::List<Repository>>> ListAuthenticatedUserRepositories(
    const Client& c, ListRepositoriesOptions* opts, const platform::json::KeepEntries<Repository>& keep = {});
// The default keep binds to a temporary that lives until the end of the full expression containing
// the call. The same default is used by the other listing calls.
platform::Result<Reply<platform::json::List<Repository>>> ListUserRepositories(
    const Client& c, const std::string& username, ListUserRepositoriesOptions* opts,
    const platform::json::KeepEntries<Repository>& keep = {});
// Takes the options by reference, so there is no null form; the record is always sent as the body.
platform::Result<Reply<Repository>> CreateRepository(const Client& c, const CreateRepositoryOption& opt);
platform::Result<Reply<Repository>> GetRepository(const Client& c, const std::string& owner,
                                                  const std::string& repo);
// Owner and repository name the target as it is now. A new name goes in opt.Name, and later calls
// that rely on the path should take the name from the returned record.
platform::Result<Reply<Repository>> UpdateRepository(const Client& c, const std::string& owner,
                                                     const std::string& repo,
                                                     const UpdateRepositoryOption& opt);
// Yields only the Response, as there is no record to decode.
platform::Result<Response> DeleteRepository(const Client& c, const std::string& owner,
                                            const std::string& repo);
platform::Result<Reply<platform::json::List<Branch>>> ListRepositoryBranches(
    const Client& c, const std::string& owner, const std::string& repo, ListRepositoryBranchesOptions* opts,
    const platform::json::KeepEntries<Branch>& keep = {});
// The branch is one segment even when its name holds a "/", so pass "feature/x" as it is; escaping
// it beforehand would escape it twice.
platform::Result<Reply<FullBranch>> GetRepositoryBranch(const Client& c, const std::string& owner,
                                                        const std::string& repo, const std::string& branch);
// The target's name and owner travel in opt and not in the path, so they are not checked as path
// segments are.
platform::Result<Reply<RepositoryMigration>> MigrateRepository(const Client& c,
                                                               const MigrateRepositoryOption& opt);
// Identifies the migration by its repository's owner and name; no migration id is needed or kept.
platform::Result<Reply<RepositoryMigration>> GetRepositoryMigrationStatus(const Client& c,
                                                                          const std::string& owner,
                                                                          const std::string& repo);
platform::Result<Reply<platform::json::List<Commit>>> ListRepositoryCommits(
    const Client& c, const std::string& owner, const std::string& repo, ListCommitsOptions* opts,
    const platform::json::KeepEntries<Commit>& keep = {});
platform::Result<Reply<Commit>> GetRepositoryCommit(const Client& c, const std::string& owner,
                                                    const std::string& repo, const std::string& sha);
// basehead is "base...head", escaped whole as one segment and not checked for emptiness.
platform::Result<Reply<CompareResponse>> CompareCommitsWithOptions(
    const Client& c, const std::string& owner, const std::string& repo, const std::string& basehead,
    CompareCommitsOptions* opts, const platform::json::KeepEntries<Commit>& keep = {});
// Takes a pointer so that null can mean no "ref". The result is a single ContentsResponse, not a
// list.
platform::Result<Reply<ContentsResponse>> GetRepositoryContents(const Client& c, const std::string& owner,
                                                                const std::string& repo,
                                                                const std::string& path,
                                                                GetContentsOptions* opts);
// Creating and replacing share this call, and the path names the file in both cases; what differs
// is whether opt.SHA is filled in.
platform::Result<Reply<FileCommitResponse>> CreateOrUpdateRepositoryFile(const Client& c,
                                                                         const std::string& owner,
                                                                         const std::string& repo,
                                                                         const std::string& path,
                                                                         const CreateOrUpdateFileOptions& opt);
platform::Result<Reply<FileCommitResponse>> DeleteRepositoryFile(const Client& c, const std::string& owner,
                                                                 const std::string& repo,
                                                                 const std::string& path,
                                                                 const DeleteFileOptions& opt);
// Uses plain ListOptions because this listing has no filters. The pointer is not const, since the
// paging step may write to the record.
platform::Result<Reply<platform::json::List<Collaborator>>> ListRepositoryCollaborators(
    const Client& c, const std::string& owner, const std::string& repo, ListOptions* opts,
    const platform::json::KeepEntries<Collaborator>& keep = {});
// The username goes into the path and the permission into the body; only the username must be
// non-empty.
platform::Result<Response> AddOrUpdateRepositoryCollaborator(const Client& c, const std::string& owner,
                                                             const std::string& repo,
                                                             const std::string& username,
                                                             const AddCollaboratorOptions& opt);
// The path names the repository being forked, while opt describes the fork.
platform::Result<Reply<Repository>> ForkRepository(const Client& c, const std::string& owner,
                                                   const std::string& repo, const ForkRepositoryOption& opt);
// Language name to byte count; a 204 answer gives an empty map.
platform::Result<Reply<std::map<std::string, int64_t>>> GetRepositoryLanguages(const Client& c,
                                                                               const std::string& owner,
                                                                               const std::string& repo);

}  // namespace tarnhold

namespace platform::json {

// The owner may be a login text as well as a user object; encoding keeps the field list.
template <>
struct Codec<tarnhold::Repository> {
  // Only decoding is customised. The specialisation has to be declared before anything uses this
  // codec, since the language forbids specialising a template after it has been instantiated; that
  // is why it sits in the header while its body is in the source file.
  static Result<> decode(Reader& in, tarnhold::Repository& repo);
};

}  // namespace platform::json

// The records' codecs, compiled once in tarnhold/repositories.cpp.
#define TARNHOLD_REPOSITORIES_RECORDS(X) \
  X(tarnhold::RepositoryLicense) \
  X(tarnhold::Permission) \
  X(tarnhold::Repository) \
  X(tarnhold::Collaborator) \
  X(tarnhold::Branch) \
  X(tarnhold::BranchLinks) \
  X(tarnhold::StatusCheck) \
  X(tarnhold::RequiredStatusChecks) \
  X(tarnhold::BranchProtection) \
  X(tarnhold::FullBranch) \
  X(tarnhold::ContentsResponse) \
  X(tarnhold::FileCommitResponse) \
  X(tarnhold::CompareResponse) \
  X(tarnhold::MigrationRepository) \
  X(tarnhold::RepositoryMigration) \
  X(tarnhold::CreateRepositoryOption) \
  X(tarnhold::CreateOrganizationRepositoryOption) \
  X(tarnhold::UpdateRepositoryOption) \
  X(tarnhold::ForkRepositoryOption) \
  X(tarnhold::MigrateRepositoryOption) \
  X(tarnhold::AddCollaboratorOptions) \
  X(tarnhold::CreateOrUpdateFileOptions) \
  X(tarnhold::DeleteFileOptions)
// Expands the list above into extern declarations, and the source file expands the same list into
// the definitions. A new record must be added to the list once, and both sides follow.
TARNHOLD_REPOSITORIES_RECORDS(TARN_JSON_EXTERN_CODEC)
