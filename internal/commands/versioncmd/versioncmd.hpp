// The version command: the version text that --version prints, or its parts as JSON.
#pragma once

#include <memory>
#include <string>

#include "internal/version/version.hpp"
#include "platform/cli/command.hpp"
#include "platform/json/record.hpp"

namespace tarn::commands::versioncmd {

// Reports the build values.
// Its name and usage, which the root's listing shows.
inline constexpr platform::cli::Listing listing{.name = "version", .usage = "Print the tarn version"};
std::unique_ptr<platform::cli::Command> Command();
// Reports the given values instead.
std::unique_ptr<platform::cli::Command> CommandFor(version::Info info);

struct payload {
  std::string Version;
  std::string Commit;
  std::string Date;
  std::string Formatted;
};

template <std::same_as<payload> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("payload", field("version", &R::Version, Written::Always),
                field("commit", &R::Commit), field("date", &R::Date),
                field("formatted", &R::Formatted, Written::Always));
}

}  // namespace tarn::commands::versioncmd
