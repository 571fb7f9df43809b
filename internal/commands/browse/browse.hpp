// The browse command: the web page of a repository, its releases, an issue, a pull request
// or a release, opened with the system's URL handler, printed, or given as JSON.
#pragma once

#include <memory>
#include <string>

#include "internal/cmdutil/factory.hpp"
#include "platform/cli/command.hpp"
#include "platform/json/record.hpp"

namespace tarn::commands::browse {

// Repository resolution, client, writers and browser opener all come from the factory.
// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "browse", .usage = "Open Tarnhold resources in a browser"};
std::unique_ptr<platform::cli::Command> CommandWithFactory(std::shared_ptr<cmdutil::Factory> factory);

struct urlPayload {
  std::string URL;
  std::string Kind;  // "repository", "releases", "issue", "pull" or "release"
  std::string Repo;
};

template <std::same_as<urlPayload> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("urlPayload", field("url", &R::URL, Written::Always),
                field("kind", &R::Kind, Written::Always), field("repo", &R::Repo));
}

}  // namespace tarn::commands::browse
