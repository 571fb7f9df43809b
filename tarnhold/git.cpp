/*
 * Reads and writes a repository's references, commits and trees. Each operation builds an escaped
 * path first, returns early if that fails, and then hands the request to call, or to do_ where
 * there is no record to decode. Reference names and tree ids are escaped by different rules, so
 * their path code is not interchangeable.
 */
#include "tarnhold/git.hpp"

#include "tarnhold/call.hpp"
#include "tarnhold/request.hpp"

namespace tarnhold {

using platform::Result;
using platform::json::List;

namespace {

// A reference name keeps its "/" between escaped pieces and is not checked for emptiness.
Result<std::string> refPath(const std::string& owner, const std::string& repo, std::string_view dir,
                            const std::string& ref) {
  // With owner "o", repo "r", dir "ref" and ref "heads/release/1.0" this gives
  // /repos/o/r/git/ref/heads/release/1.0. A space inside a piece is escaped, so "tags/v 1" ends as
  // tags/v%201.
  return TRY(repoPath(owner, repo)) + "/git/" + std::string(dir) + "/" + TRY(pathEscapeSegments(ref));
}

}  // namespace

QueryValues GetGitTreeOptions::query() {
  QueryValues q = listQuery(this);
  // Tests whether the option is present, not whether it is true: an explicit false is sent as
  // recursive=false, and an unset option adds no key.
  if (Recursive) q.set("recursive", *Recursive ? "true" : "false");
  return q;
}

Result<Reply<GitReference>> GetGitReference(const Client& c, const std::string& owner, const std::string& repo,
                                            const std::string& ref) {
  return call<GitReference>(c, "GET", TRY(refPath(owner, repo, "ref", ref)));
}

Result<Reply<List<GitReference>>> ListMatchingGitReferences(const Client& c, const std::string& owner,
                                                            const std::string& repo, const std::string& ref,
                                                            const platform::json::KeepEntries<GitReference>& keep) {
  return call<List<GitReference>>(c, "GET", TRY(refPath(owner, repo, "matching-refs", ref)), {}, keep);
}

Result<Reply<GitReference>> CreateGitReference(const Client& c, const std::string& owner, const std::string& repo,
                                               const CreateGitReferenceOption& opt) {
  // The name travels in the JSON body, so it is not path-escaped.
  return call<GitReference>(c, "POST", TRY(repoPath(owner, repo)) + "/git/refs", {}, opt);
}

Result<Response> DeleteGitReference(const Client& c, const std::string& owner, const std::string& repo,
                                    const std::string& ref) {
  // Deleting uses the plural "refs" directory, while reading one reference uses the singular
  // "ref".
  return c.do_("DELETE", TRY(refPath(owner, repo, "refs", ref)));
}

Result<Reply<Commit>> CreateGitCommit(const Client& c, const std::string& owner, const std::string& repo,
                                      const CreateGitCommitOptions& opt) {
  return call<Commit>(c, "POST", TRY(repoPath(owner, repo)) + "/git/commits", {}, opt);
}

Result<Reply<GitTree>> CreateGitTree(const Client& c, const std::string& owner, const std::string& repo,
                                     const CreateTreeOptions& opt) {
  return call<GitTree>(c, "POST", TRY(repoPath(owner, repo)) + "/git/trees", {}, opt);
}

Result<Reply<GitTree>> GetGitTreeWithOptions(const Client& c, const std::string& owner, const std::string& repo,
                                             const std::string& sha, GetGitTreeOptions* opts,
                                             const platform::json::KeepEntries<TreeEntry>& keep) {
  std::string path = TRY(repoPath(owner, repo)) + "/git/trees/";
  std::string segment = sha;
  // The whole value is one path segment, so "main/x" becomes main%2Fx, unlike a reference name.
  // The escape works in place, hence the copy of the const argument.
  TRY(escapePathSegments(&segment));
  // The member pointer tells call which list inside the answer keep belongs to, since the answer
  // is a GitTree and not a bare list.
  return call<GitTree>(c, "GET", path + segment, opts == nullptr ? QueryValues{} : opts->query(), &GitTree::Tree, keep);
}

}  // namespace tarnhold

TARNHOLD_GIT_RECORDS(TARN_JSON_CODEC)
