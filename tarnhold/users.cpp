/*
 * Looks up and searches user accounts through the client. Input is checked or escaped before a
 * request is sent, and a failure there returns at once. The search reads a wrapper record private
 * to this file and hands back only its list and the response.
 */
#include "tarnhold/users.hpp"

#include "platform/text/text.hpp"
#include "tarnhold/call.hpp"

namespace tarnhold {

using platform::Result;

namespace {

// The search answer; only its items are returned.
struct searchUsersResult {
  int64_t TotalCount = 0;
  bool IncompleteResults = false;
  platform::json::List<User> Items;
};

// A plain overload is enough here, as the record is local to this file and stays out of the list
// in users.hpp.
constexpr auto jsonFields(const searchUsersResult*) {
  using platform::json::field;
  using S = searchUsersResult;
  return platform::json::fields("searchUsersResult", field("total_count", &S::TotalCount),
                                field("incomplete_results", &S::IncompleteResults),
                                field("items", &S::Items));
}

}  // namespace

QueryValues SearchUsersOptions::query() {
  QueryValues q = listQuery(this);
  if (!Query.empty()) q.set("q", Query);
  if (!Sort.empty()) q.set("sort", Sort);
  if (!Order.empty()) q.set("order", Order);
  return q;
}

Result<Reply<User>> GetAuthenticatedUser(const Client& c) { return call<User>(c, "GET", "/user"); }

Result<Reply<User>> GetUserByID(const Client& c, int64_t id) {
  if (id < 1) return platform::fail("tarnhold: account id must be positive");
  return call<User>(c, "GET", "/user/" + std::to_string(id));
}

Result<Reply<User>> GetUserByUsername(const Client& c, const std::string& username) {
  // Copied because the escaping works in place on its argument.
  std::string name = username;
  TRY(escapePathSegments(&name));
  return call<User>(c, "GET", "/users/" + name);
}

Result<Reply<platform::json::List<User>>> SearchUsers(const Client& c, SearchUsersOptions* opts,
                                                      const platform::json::KeepEntries<User>& keep) {
  // The null test must stand first, since the second test reads opts. A query of three blanks
  // trims to nothing and is refused.
  if (opts == nullptr || platform::text::trimSpace(opts->Query).empty()) {
    return platform::fail("tarnhold: user search query is required");
  }
  auto answer = TRY(call<searchUsersResult>(c, "GET", "/search/users", opts->query(), &searchUsersResult::Items, keep));
  // Moves the list and the response out of the local answer, which is not used again.
  return Reply<platform::json::List<User>>{std::move(answer.Value.Items), std::move(answer.Response)};
}

}  // namespace tarnhold

TARNHOLD_USERS_RECORDS(TARN_JSON_CODEC)
