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

constexpr auto jsonFields(const DryRunRepo*) {
  using namespace platform::json;
  return fields("DryRunRepo", field("owner", &DryRunRepo::Owner), field("name", &DryRunRepo::Name),
                field("full_name", &DryRunRepo::FullName));
}

struct DryRunStep {
  int64_t Order = 0;
  std::string Method;
  std::string Path;
  platform::json::Map<std::string> Query;
  platform::json::RawJSON Body;  // empty text: no body
  int64_t RequiresResponseFromStep = 0;
};

constexpr auto jsonFields(const DryRunStep*) {
  using namespace platform::json;
  return fields("DryRunStep", field("order", &DryRunStep::Order, Written::Always),
                field("method", &DryRunStep::Method, Written::Always),
                field("path", &DryRunStep::Path, Written::Always),
                field("query", &DryRunStep::Query), field("body", &DryRunStep::Body),
                field("requires_response_from_step", &DryRunStep::RequiresResponseFromStep));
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

constexpr auto jsonFields(const DryRunPreview*) {
  using namespace platform::json;
  return fields("DryRunPreview", field("dry_run", &DryRunPreview::DryRun, Written::Always),
                field("command", &DryRunPreview::Command, Written::Always),
                field("method", &DryRunPreview::Method, Written::Always),
                field("path", &DryRunPreview::Path, Written::Always),
                field("query", &DryRunPreview::Query), field("body", &DryRunPreview::Body),
                field("repo", &DryRunPreview::Repo), field("steps", &DryRunPreview::Steps));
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
