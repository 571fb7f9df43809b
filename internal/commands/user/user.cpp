/*
 * Searches users and views a single one, printing both through the same three columns or as JSON.
 * Command hooks runSearch and runView into the group, and the group itself also carries runView as
 * its action. The two differ in order: a search checks its query before it builds the client, a
 * view builds the client first.
 */
#include "internal/commands/user/user.hpp"

#include <string>
#include <vector>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/users.hpp"

namespace tarn::commands::user {

namespace cli = platform::cli;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

const std::vector<std::string>& userHeader() {
  static const std::vector<std::string> header{"LOGIN", "NAME", "EMAIL"};
  return header;
}
std::vector<std::string> userRow(const tarnhold::User& u) { return {u.Login, u.Name, u.Email}; }

// The query is passed on as typed. One made of spaces gets through the check here and is refused
// by the client library, which has its own message for it.
Result<> runSearch(cli::Command& cmd) {
  const std::string query = TRY(common::requiredValue(cmd.String("query"), "--query"));
  const auto client = TRY(common::SDK(cmd));
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    tarnhold::SearchUsersOptions o;
    // Copies just the paging part that the options type inherits; the search fields are filled in
    // after it.
    static_cast<tarnhold::ListOptions&>(o) = opts;
    o.Query = query;
    o.Sort = cmd.String("sort");
    o.Order = cmd.String("order");
    return common::pageOf(tarnhold::SearchUsers(client, &o, keep));
  };
  return common::RenderFetchedList(cmd, fetch, userHeader(), userRow);
}

// The client comes first, so a missing token is reported before an argument error.
Result<> runView(cli::Command& cmd) {
  const auto client = TRY(common::SDK(cmd));
  tarnhold::User user;
  // A positive id wins and the argument is not looked at. Zero and negative ids fall through to
  // the name, so "--id 0" alone ends in the message that a username or --id is required.
  if (const int64_t id = cmd.Int64("id"); id > 0) {
    user = TRY(tarnhold::GetUserByID(client, id)).Value;
  } else {
    const std::string name = TRY(common::requiredArg(cmd, 0, "username or --id"));
    // Anything that parses as an integer, "42" or "+7" for instance, is refused before a request
    // is made.
    if (platform::text::parseInt64(name)) return fail("numeric user identifiers must use --id");
    user = TRY(tarnhold::GetUserByUsername(client, name)).Value;
  }
  // The row feeds the table, the user itself the JSON.
  return common::RenderList(cmd, {userHeader(), userRow(user)}, user);
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {.argsUsage = "<username>",
                           .action = runView});
  auto searchFlags = flags::PaginationFlags();
  for (auto& f : flags::FilterFlags()) searchFlags.push_back(std::move(f));
  searchFlags.push_back(cli::stringFlag("sort", "sort field"));
  searchFlags.push_back(cli::stringFlag("order", "sort order: asc or desc"));
  group->add(NewCommand({.name = "search", .usage = "Search users", .flags = std::move(searchFlags),
                         .action = runSearch}));
  group->add(NewCommand({.name = "view",
                         .usage = "View a user",
                         .argsUsage = "<username>",
                         .flags = {cli::int64Flag("id", "account id")},
                         .action = runView}));
  return group;
}

}  // namespace tarn::commands::user
