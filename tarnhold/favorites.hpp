// Favourite repositories of the signed-in account.
#pragma once

#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/repositories.hpp"
#include "tarnhold/types.hpp"

namespace tarnhold {

// Filters of the favourite list; the paging defaults are written back into the record.
struct ListFavoriteRepositoriesOptions : ListOptions {
  std::string Sort;
  SortOrder Direction;

  QueryValues query();
};

platform::Result<Reply<platform::json::List<Repository>>> ListFavoriteRepositories(
    const Client& c, ListFavoriteRepositoriesOptions* opts, const platform::json::KeepEntries<Repository>& keep = {});
// A 404 answer means not a favourite: false, no error.
platform::Result<Reply<bool>> IsRepositoryFavorite(const Client& c, const std::string& owner,
                                                   const std::string& repo);
platform::Result<Response> AddRepositoryToFavorites(const Client& c, const std::string& owner,
                                                    const std::string& repo);
platform::Result<Response> RemoveRepositoryFromFavorites(const Client& c, const std::string& owner,
                                                         const std::string& repo);

}  // namespace tarnhold
