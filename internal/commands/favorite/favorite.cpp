/*
 * Builds the `favorite` command group, which lists favorite repositories and checks, adds or
 * removes a single one. The last three share a path: refuse arguments, resolve repository and
 * client together with common::repoAndSDK, make one client call, then report through
 * common::Success. List instead hands a fetch function to common::RenderFetchedList, which renders
 * what it returns.
 */
#include "internal/commands/favorite/favorite.hpp"

#include <string>
#include <utility>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "tarnhold/favorites.hpp"

namespace tarn::commands::favorite {

namespace cli = platform::cli;
using common::NewCommand;
using platform::Result;

namespace {

struct favoritePayload {
  bool Favorite = false;
};

constexpr auto jsonFields(const favoritePayload*) {
  using namespace platform::json;
  return fields("favoritePayload", field("favorite", &favoritePayload::Favorite, Written::Always));
}

// Add and remove both use this payload, so their JSON is the same and only the text message tells
// them apart.
struct repoPayload {
  std::string Repo;
};

constexpr auto jsonFields(const repoPayload*) {
  using namespace platform::json;
  return fields("repoPayload", field("repo", &repoPayload::Repo, Written::Always));
}

Result<> runList(cli::Command& cmd) {
  const auto client = TRY(common::SDK(cmd));
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    tarnhold::ListFavoriteRepositoriesOptions o;
    // Copies just the paging part into the larger options type; sorting is filled in separately
    // below.
    static_cast<tarnhold::ListOptions&>(o) = opts;
    // Both flags default to an empty string and are passed on without being checked here.
    o.Sort = cmd.String("sort");
    o.Direction = cmd.String("direction");
    return common::pageOf(tarnhold::ListFavoriteRepositories(client, &o, keep));
  };
  // The cells in the lambda must match the header in number and order.
  return common::RenderFetchedList(cmd, fetch, {"NAME", "FULL NAME", "VISIBILITY"}, [](const tarnhold::Repository& r) {
    return std::vector<std::string>{r.Name, r.FullName, r.Visibility};
  });
}

Result<> runCheck(cli::Command& cmd) {
  // Repositories are not taken as arguments, so a stray one is refused before anything is
  // resolved, rather than ignored while the command acts on another repository.
  TRY(common::RequireNoArgs(cmd));
  const auto [repo, client] = TRY(common::repoAndSDK(cmd));
  const bool favorite = TRY(tarnhold::IsRepositoryFavorite(client, repo.Owner, repo.Name)).Value;
  // Not being a favorite is an answer, not an error: the command prints "false" and succeeds, so
  // callers have to read the output.
  return common::Success(cmd, favorite ? "true" : "false", favoritePayload{favorite});
}

Result<> runAdd(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  const auto [repo, client] = TRY(common::repoAndSDK(cmd));
  TRY(tarnhold::AddRepositoryToFavorites(client, repo.Owner, repo.Name));
  return common::Success(cmd, "Added favorite " + repo.String(), repoPayload{repo.String()});
}

Result<> runRemove(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  const auto [repo, client] = TRY(common::repoAndSDK(cmd));
  // TRY returns on failure, so the message below is printed only after the call has succeeded.
  TRY(tarnhold::RemoveRepositoryFromFavorites(client, repo.Owner, repo.Name));
  return common::Success(cmd, "Removed favorite " + repo.String(), repoPayload{repo.String()});
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {});
  // This is the list command's own set of flags, and the two names added must match those runList
  // reads.
  auto listFlags = flags::PaginationFlags();
  listFlags.push_back(cli::stringFlag("sort", ""));
  listFlags.push_back(cli::stringFlag("direction", ""));
  group->add(NewCommand({.name = "list", .usage = "List favorites", .flags = std::move(listFlags), .action = runList}));
  group->add(NewCommand({.name = "check", .usage = "Check favorite repository", .action = runCheck}));
  group->add(NewCommand({.name = "add", .usage = "Add favorite repository", .action = runAdd}));
  group->add(NewCommand({.name = "remove", .usage = "Remove favorite repository", .action = runRemove}));
  return group;
}

}  // namespace tarn::commands::favorite
