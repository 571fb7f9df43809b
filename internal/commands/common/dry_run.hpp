// Dry-run previews: the planned request or requests of a mutating command, printed instead
// of being sent. Commands build them after their argument checks and before any client, so
// a preview needs no login and sends nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/flags/repo.hpp"
#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "platform/json/codec.hpp"
#include "platform/json/record.hpp"

namespace tarn::commands::common {

struct DryRunRepo {
  std::string Owner;
  std::string Name;
  std::string FullName;
};

template <std::same_as<DryRunRepo> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("DryRunRepo", field("owner", &R::Owner), field("name", &R::Name),
                field("full_name", &R::FullName));
}

struct DryRunStep {
  int64_t Order = 0;
  std::string Method;
  std::string Path;
  platform::json::Map<std::string> Query;
  platform::json::RawJSON Body;  // empty text: no body
  int64_t RequiresResponseFromStep = 0;
};

template <std::same_as<DryRunStep> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("DryRunStep", field("order", &R::Order, Written::Always),
                field("method", &R::Method, Written::Always),
                field("path", &R::Path, Written::Always),
                field("query", &R::Query), field("body", &R::Body),
                field("requires_response_from_step", &R::RequiresResponseFromStep));
}

struct DryRunPreview {
  bool DryRun = false;
  std::string Command;  // the command path without the program name: "label create"
  std::string Method;
  std::string Path;
  platform::json::Map<std::string> Query;
  platform::json::RawJSON Body;  // empty text: no body
  std::optional<DryRunRepo> Repo;
  std::optional<std::vector<DryRunStep>> Steps;  // built here, never decoded
};

template <std::same_as<DryRunPreview> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("DryRunPreview", field("dry_run", &R::DryRun, Written::Always),
                field("command", &R::Command, Written::Always),
                field("method", &R::Method, Written::Always),
                field("path", &R::Path, Written::Always),
                field("query", &R::Query), field("body", &R::Body),
                field("repo", &R::Repo), field("steps", &R::Steps));
}

// The JSON of a request body for a preview.
template <class T>
platform::Result<platform::json::RawJSON> dryRunBody(const T& body) {
  return platform::json::RawJSON{TRY(platform::json::marshal(body, false))};
}

DryRunRepo DryRunRepoFromRef(const flags::RepoRef& ref);

// JSON formats print the preview; the table shows one row per step (or one for the request).
platform::Result<> RenderDryRun(const platform::cli::Command& command, DryRunPreview preview);

}  // namespace tarn::commands::common
