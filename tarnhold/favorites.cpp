/*
 * Lists, tests, adds and removes the account's favourite repositories. The three operations on a
 * single repository build the same escaped path and differ in HTTP method and in how the answer is
 * read.
 */
#include "tarnhold/favorites.hpp"

#include "tarnhold/call.hpp"

namespace tarnhold {

using platform::Result;

namespace {

// Both names are taken by value because escapePathSegments rewrites them in place; the callers'
// strings stay as they were.
Result<std::string> favoriteRepositoryPath(std::string owner, std::string repo) {
  TRY(escapePathSegments(&owner, &repo));
  return "/user/starred/" + owner + "/" + repo;
}

}  // namespace

QueryValues ListFavoriteRepositoriesOptions::query() {
  QueryValues q = listQuery(this);
  // An unset filter is left out of the query instead of being sent empty.
  if (!Sort.empty()) q.set("sort", Sort);
  if (!Direction.empty()) q.set("direction", Direction);
  return q;
}

Result<Reply<platform::json::List<Repository>>> ListFavoriteRepositories(
    const Client& c, ListFavoriteRepositoriesOptions* opts, const platform::json::KeepEntries<Repository>& keep) {
  return call<platform::json::List<Repository>>(c, "GET", "/user/starred", opts ? opts->query() : QueryValues{}, keep);
}

Result<Reply<bool>> IsRepositoryFavorite(const Client& c, const std::string& owner,
                                         const std::string& repo) {
  std::string path = TRY(favoriteRepositoryPath(owner, repo));
  return yesNo(c.do_("GET", path), {404});
}

Result<Response> AddRepositoryToFavorites(const Client& c, const std::string& owner,
                                          const std::string& repo) {
  // TRY returns a path error from here before do_ runs, so no request goes out.
  return c.do_("PUT", TRY(favoriteRepositoryPath(owner, repo)));
}

Result<Response> RemoveRepositoryFromFavorites(const Client& c, const std::string& owner,
                                               const std::string& repo) {
  return c.do_("DELETE", TRY(favoriteRepositoryPath(owner, repo)));
}

}  // namespace tarnhold
