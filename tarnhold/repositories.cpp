/*
 * Turns typed calls on repositories, branches, commits, file contents and collaborators into HTTP
 * requests, and the JSON answers into records. Where a path holds caller text it is built and
 * escaped first, and TRY returns on a path error before anything is sent. The options record then
 * becomes the query, and both go to call, or to the client's do_ where no record is decoded. Paged
 * options pass through listQuery, which fills defaults into the caller's own record, so building a
 * query can change its input. Repositories are decoded by a hook of their own because the owner
 * comes in two shapes.
 */
#include "tarnhold/repositories.hpp"

#include "platform/json/decode.hpp"
#include "tarnhold/call.hpp"
#include "tarnhold/request.hpp"

namespace platform::json {

// The lambda sees each key first: true means it has consumed the value, false leaves the key to
// decodeFields. A path that returns true without reading the value would leave the reader at the
// wrong place.
Result<> Codec<tarnhold::Repository>::decode(Reader& in, tarnhold::Repository& repo) {
  return decodeFields(in, repo, [&](std::string_view key) -> Result<bool> {
    if (key != "owner") return false;
    // Peeking leaves the value unread, so the branch chosen below can still read it whole.
    Kind kind = TRY(in.peek());
    if (kind == Kind::Null) {
      // Null after an earlier owner key: the last one wins.
      TRY(in.null());
      repo.Owner.reset();
      return true;
    }
    // A fresh user for each owner key, so a repeated key replaces the earlier owner instead of
    // merging with it.
    tarnhold::User user;
    if (kind == Kind::String) {
      // Only the login is known in this form: "owner": "sam" gives a User with Login "sam" and its
      // other fields at their defaults.
      TRY(in.string(user.Login));
    } else {
      // Every kind other than null and text lands here, so a number or an array is left to
      // decodeMember to judge.
      TRY(decodeMember(in, "Repository", "owner", user));
    }
    // Assigned only after the value has decoded; a failure above returns with the previous Owner
    // still in place.
    repo.Owner = std::move(user);
    return true;
  });
}

}  // namespace platform::json

namespace tarnhold {

using platform::Result;
using platform::json::List;

namespace {

// One named segment after the repository's path ("/branches/" and the branch).
Result<std::string> repoSegmentPath(const std::string& owner, const std::string& repo, std::string_view dir,
                                    std::string segment) {
  // Owner and repository are checked before the segment, so their error is the one reported when
  // both are bad.
  std::string base = TRY(repoPath(owner, repo));
  // Escapes the by-value copy in place, so the caller's string stays as it was. A "/" inside the
  // name is escaped too: branch "feature/x" ends as "/branches/feature%2Fx", not as two segments.
  TRY(escapePathSegments(&segment));
  return base + std::string(dir) + segment;
}

// A file path keeps its "/" between escaped pieces; only one leading "/" goes.
Result<std::string> contentsPath(const std::string& owner, const std::string& repo, std::string_view path) {
  // The path is a view, so dropping its first character below moves the view and leaves the
  // caller's text alone. "/docs/a.md" and "docs/a.md" give the same request path, while
  // "//docs/a.md" keeps its second slash.
  std::string base = TRY(repoPath(owner, repo));
  if (path.starts_with('/')) path.remove_prefix(1);
  return base + "/contents/" + TRY(pathEscapeSegments(path));
}

// Takes a non-const pointer because the paged records' query() writes defaults into them. Null is
// answered here, so the query() members never run on a null record.
template <class O>
QueryValues queryOf(O* opts) {
  return opts == nullptr ? QueryValues{} : opts->query();
}

// An empty string stands for "not set", so a parameter cannot be sent with an empty value through
// this helper.
void setIfNotEmpty(QueryValues& q, const std::string& key, const std::string& value) {
  if (!value.empty()) q.set(key, value);
}

}  // namespace

QueryValues ListRepositoriesOptions::query() { return listQuery(this); }

// Starts from the paging values and adds the filters to them; an empty filter adds no parameter.
QueryValues ListUserRepositoriesOptions::query() {
  QueryValues q = listQuery(this);
  setIfNotEmpty(q, "type", Type);
  setIfNotEmpty(q, "sort", Sort);
  setIfNotEmpty(q, "direction", Direction);
  return q;
}

QueryValues ListRepositoryBranchesOptions::query() {
  QueryValues q = listQuery(this);
  setIfNotEmpty(q, "q", Query);
  // Three states: unset sends no parameter, while true and false are both sent. Testing the value
  // instead of its presence would lose "false".
  if (Protected) q.set("protected", *Protected ? "true" : "false");
  return q;
}

QueryValues ListCommitsOptions::query() {
  QueryValues q = listQuery(this);
  setIfNotEmpty(q, "sha", SHA);
  setIfNotEmpty(q, "path", Path);
  return q;
}

QueryValues CompareCommitsOptions::query() { return listQuery(this); }

// Skips listQuery because there is no paging to fill in, which is also why this one can be const.
QueryValues GetContentsOptions::query() const {
  QueryValues q;
  setIfNotEmpty(q, "ref", Ref);
  return q;
}

Result<Reply<List<Repository>>> ListAuthenticatedUserRepositories(const Client& c, ListRepositoriesOptions* opts,
                                                                  const platform::json::KeepEntries<Repository>& keep) {
  return call<List<Repository>>(c, "GET", "/user/repos", queryOf(opts), keep);
}

Result<Reply<List<Repository>>> ListUserRepositories(const Client& c, const std::string& username,
                                                     ListUserRepositoriesOptions* opts,
                                                     const platform::json::KeepEntries<Repository>& keep) {
  // Escaping works in place and the argument is const, hence the copy.
  std::string user = username;
  TRY(escapePathSegments(&user));
  return call<List<Repository>>(c, "GET", "/users/" + user + "/repos", queryOf(opts), keep);
}

Result<Reply<Repository>> CreateRepository(const Client& c, const CreateRepositoryOption& opt) {
  // The empty braces hold the query's place so that opt lands as the request body.
  return call<Repository>(c, "POST", "/user/repos", {}, opt);
}

Result<Reply<Repository>> GetRepository(const Client& c, const std::string& owner, const std::string& repo) {
  return call<Repository>(c, "GET", TRY(repoPath(owner, repo)));
}

Result<Reply<Repository>> UpdateRepository(const Client& c, const std::string& owner, const std::string& repo,
                                           const UpdateRepositoryOption& opt) {
  return call<Repository>(c, "PATCH", TRY(repoPath(owner, repo)), {}, opt);
}

Result<Response> DeleteRepository(const Client& c, const std::string& owner, const std::string& repo) {
  // Calls the client directly, since the caller gets the plain Response and no record is decoded.
  return c.do_("DELETE", TRY(repoPath(owner, repo)));
}

Result<Reply<List<Branch>>> ListRepositoryBranches(const Client& c, const std::string& owner, const std::string& repo,
                                                   ListRepositoryBranchesOptions* opts,
                                                   const platform::json::KeepEntries<Branch>& keep) {
  // The path is finished before the options are touched, so a bad owner or repository returns with
  // the caller's paging fields unchanged.
  std::string path = TRY(repoPath(owner, repo)) + "/branches";
  return call<List<Branch>>(c, "GET", path, queryOf(opts), keep);
}

Result<Reply<FullBranch>> GetRepositoryBranch(const Client& c, const std::string& owner, const std::string& repo,
                                              const std::string& branch) {
  return call<FullBranch>(c, "GET", TRY(repoSegmentPath(owner, repo, "/branches/", branch)));
}

Result<Reply<RepositoryMigration>> MigrateRepository(const Client& c, const MigrateRepositoryOption& opt) {
  return call<RepositoryMigration>(c, "POST", "/repos/migrate", {}, opt);
}

Result<Reply<RepositoryMigration>> GetRepositoryMigrationStatus(const Client& c, const std::string& owner,
                                                                const std::string& repo) {
  return call<RepositoryMigration>(c, "GET", TRY(repoPath(owner, repo)) + "/migration/status");
}

Result<Reply<List<Commit>>> ListRepositoryCommits(const Client& c, const std::string& owner, const std::string& repo,
                                                  ListCommitsOptions* opts,
                                                  const platform::json::KeepEntries<Commit>& keep) {
  std::string path = TRY(repoPath(owner, repo)) + "/commits";
  return call<List<Commit>>(c, "GET", path, queryOf(opts), keep);
}

Result<Reply<Commit>> GetRepositoryCommit(const Client& c, const std::string& owner, const std::string& repo,
                                          const std::string& sha) {
  // The sha is escaped like any other name; nothing here checks its length or that it is
  // hexadecimal.
  return call<Commit>(c, "GET", TRY(repoSegmentPath(owner, repo, "/commits/", sha)));
}

Result<Reply<CompareResponse>> CompareCommitsWithOptions(const Client& c, const std::string& owner,
                                                         const std::string& repo, const std::string& basehead,
                                                         CompareCommitsOptions* opts,
                                                         const platform::json::KeepEntries<Commit>& keep) {
  std::string path = TRY(repoPath(owner, repo)) + "/compare/";
  // Escaped whole, "/" included; an empty one is sent as it is.
  std::string segment = basehead;
  // Escaping refuses an empty segment, so the guard lets one through. "main...feature/x" becomes
  // "main...feature%2Fx".
  if (!segment.empty()) TRY(escapePathSegments(&segment));
  // The answer is one record rather than a list, so the member pointer tells call which list
  // inside it the keep filter applies to.
  return call<CompareResponse>(c, "GET", path + segment, queryOf(opts), &CompareResponse::Commits, keep);
}

Result<Reply<ContentsResponse>> GetRepositoryContents(const Client& c, const std::string& owner,
                                                      const std::string& repo, const std::string& path,
                                                      GetContentsOptions* opts) {
  return call<ContentsResponse>(c, "GET", TRY(contentsPath(owner, repo, path)), queryOf(opts));
}

Result<Reply<FileCommitResponse>> CreateOrUpdateRepositoryFile(const Client& c, const std::string& owner,
                                                               const std::string& repo, const std::string& path,
                                                               const CreateOrUpdateFileOptions& opt) {
  return call<FileCommitResponse>(c, "PUT", TRY(contentsPath(owner, repo, path)), {}, opt);
}

Result<Reply<FileCommitResponse>> DeleteRepositoryFile(const Client& c, const std::string& owner,
                                                       const std::string& repo, const std::string& path,
                                                       const DeleteFileOptions& opt) {
  // A DELETE with a body: the message and sha travel in opt, so this goes through call and not the
  // bare do_ used for deleting a repository.
  return call<FileCommitResponse>(c, "DELETE", TRY(contentsPath(owner, repo, path)), {}, opt);
}

Result<Reply<List<Collaborator>>> ListRepositoryCollaborators(const Client& c, const std::string& owner,
                                                              const std::string& repo, ListOptions* opts,
                                                              const platform::json::KeepEntries<Collaborator>& keep) {
  std::string path = TRY(repoPath(owner, repo)) + "/collaborators";
  // Plain ListOptions are handed to listQuery directly, null included, without going through
  // queryOf.
  return call<List<Collaborator>>(c, "GET", path, listQuery(opts), keep);
}

Result<Response> AddOrUpdateRepositoryCollaborator(const Client& c, const std::string& owner,
                                                   const std::string& repo, const std::string& username,
                                                   const AddCollaboratorOptions& opt) {
  std::string path = TRY(repoSegmentPath(owner, repo, "/collaborators/", username));
  // The three empty braces fill the parameters that come before the body.
  return c.do_("PUT", path, {}, {}, {}, opt);
}

Result<Reply<Repository>> ForkRepository(const Client& c, const std::string& owner, const std::string& repo,
                                         const ForkRepositoryOption& opt) {
  return call<Repository>(c, "POST", TRY(repoPath(owner, repo)) + "/forks", {}, opt);
}

Result<Reply<std::map<std::string, int64_t>>> GetRepositoryLanguages(const Client& c, const std::string& owner,
                                                                     const std::string& repo) {
  // Decodes straight into a std::map, so languages come out sorted by name and not in the order
  // sent or by size.
  return call<std::map<std::string, int64_t>>(c, "GET", TRY(repoPath(owner, repo)) + "/languages");
}

}  // namespace tarnhold

// The commit records' codecs are compiled here too. Both lists sit outside the namespaces; the
// repository list names its types in full for that reason.
TARNHOLD_COMMITS_RECORDS(TARN_JSON_CODEC)

TARNHOLD_REPOSITORIES_RECORDS(TARN_JSON_CODEC)
