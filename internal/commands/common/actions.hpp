// The first steps that many actions share: the repository and its client, a positive id
// among the positional arguments, their count; and the flag lists and payload they repeat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/flags/repo.hpp"
#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"

namespace tarn::commands::common {

struct RepoClient {
  flags::RepoRef Repo;
  tarnhold::Client Client;
};

// The repository, then the client: a resolution error comes first, and a missing token
// before any test of the remaining arguments. Neither resolution takes a positional argument.
platform::Result<RepoClient> repoAndSDK(const platform::cli::Command& command);
// The same through ResolveRepoContext.
platform::Result<RepoClient> repoContextAndSDK(const platform::cli::Command& command);

// A signed decimal of at least 1 (a leading "+" too), else `message`.
platform::Result<int64_t> positiveNumber(std::string_view text, std::string_view message);
// The positional argument at `index` as above; missing or not: "positive %s is required".
platform::Result<int64_t> positiveArg(const platform::cli::Command& command, size_t index, std::string_view what);

// `value` unless it is empty, else "%s is required" with `what` (a flag's "--body" or an
// argument's "tag"); a caller that trims passes the trimmed value.
platform::Result<std::string> requiredValue(std::string value, std::string_view what);
// The positional argument at `index` as typed; missing or empty: "%s is required".
platform::Result<std::string> requiredArg(const platform::cli::Command& command, size_t index, std::string_view what);

// Exactly `count` positional arguments as typed, none of them empty.
bool givenExactly(const platform::cli::Command& command, size_t count);

// The paging flags first, then the command's own.
std::vector<platform::cli::Flag> withPaging(std::vector<platform::cli::Flag> own = {});
using platform::cli::withDefault;

// {"status": "ok"}: the JSON of a change whose answer has nothing to show.
struct statusPayload {
  std::string Status = "ok";
};

constexpr auto jsonFields(const statusPayload*) {
  using namespace platform::json;
  return fields("statusPayload", field("status", &statusPayload::Status, Written::Always));
}

}  // namespace tarn::commands::common
