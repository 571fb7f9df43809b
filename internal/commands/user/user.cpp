#include "internal/commands/user/user.hpp"

#include <string>
#include <vector>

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

common::Rows userRows(const platform::json::List<tarnhold::User>& users) {
  common::Rows rows = {{"LOGIN", "NAME", "EMAIL"}};
  for (const auto& u : platform::json::present(users)) rows.push_back({u.Login, u.Name, u.Email});
  return rows;
}

Result<> runSearch(cli::Command& cmd) {
  const std::string query = cmd.String("query");
  if (query.empty()) return fail("--query is required");
  const auto client = TRY(common::SDK(cmd));
  auto page = TRY(common::FetchList(cmd, [&](tarnhold::ListOptions opts) -> Result<common::Page<tarnhold::User>> {
    tarnhold::SearchUsersOptions o;
    static_cast<tarnhold::ListOptions&>(o) = opts;
    o.Query = query;
    o.Sort = cmd.String("sort");
    o.Order = cmd.String("order");
    auto reply = TRY(tarnhold::SearchUsers(client, &o));
    return common::Page<tarnhold::User>{std::move(reply.Value), std::move(reply.Response)};
  }));
  return common::RenderList(cmd, userRows(page.Items), page.Items);
}

// The client comes first, so a missing token is reported before an argument error.
Result<> runView(cli::Command& cmd) {
  const auto client = TRY(common::SDK(cmd));
  tarnhold::User user;
  if (const int64_t id = cmd.Int64("id"); id > 0) {
    user = TRY(tarnhold::GetUserByID(client, id)).Value;
  } else {
    const std::string name = cmd.Arg(0);
    if (name.empty()) return fail("username or --id is required");
    if (platform::text::parseInt64(name)) return fail("numeric user identifiers must use --id");
    user = TRY(tarnhold::GetUserByUsername(client, name)).Value;
  }
  return common::RenderList(cmd, userRows(platform::json::Entries<tarnhold::User>{user}), user);
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand({.name = "user", .usage = "Work with Tarnhold users", .argsUsage = "<username>",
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
