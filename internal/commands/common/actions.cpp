/*
 * Does the checks that command actions start with: resolving the repository, making the client and
 * testing the positional arguments. The argument helpers build on each other, positiveArg on
 * positiveNumber and requiredArg on requiredValue, so each pair shares one test and one form of
 * message. Failures are returned as a Result for the caller to pass on.
 */
#include "internal/commands/common/actions.hpp"

#include "internal/commands/common/common.hpp"
#include "internal/flags/flags.hpp"
#include "platform/text/text.hpp"

namespace tarn::commands::common {

namespace cli = platform::cli;
using platform::Result;

Result<RepoClient> repoAndSDK(const cli::Command& command) {
  auto resolved = TRY(flags::ResolveRepo(command));
  auto client = TRY(SDK(command));
  return RepoClient{std::move(resolved.Repo), std::move(client)};
}

Result<RepoClient> repoContextAndSDK(const cli::Command& command) {
  auto resolved = TRY(flags::ResolveRepoContext(command));
  auto client = TRY(SDK(command));
  return RepoClient{std::move(resolved.Repo), std::move(client)};
}

Result<int64_t> positiveNumber(std::string_view text, std::string_view message) {
  auto n = platform::text::parseInt64(text);
  // n is empty when the text is not a number or does not fit, so it has to be tested before it is
  // read. "0" parses and is refused by the second test.
  if (!n || *n < 1) return platform::fail(std::string(message));
  return *n;
}

Result<int64_t> positiveArg(const cli::Command& command, size_t index, std::string_view what) {
  // A missing argument reads as the empty text, which is no number.
  return positiveNumber(command.Arg(index), "positive " + std::string(what) + " is required");
}

Result<std::string> requiredValue(std::string value, std::string_view what) {
  if (value.empty()) return platform::fail(std::string(what) + " is required");
  return value;
}

Result<std::string> requiredArg(const cli::Command& command, size_t index, std::string_view what) {
  return requiredValue(command.Arg(index), what);
}

bool givenExactly(const cli::Command& command, size_t count) {
  if (command.NArg() != count) return false;
  for (const auto& arg : command.args()) {
    // An empty argument typed as "" still counts towards NArg(), so the count alone would let it
    // through.
    if (arg.empty()) return false;
  }
  return true;
}

std::vector<cli::Flag> withPaging(std::vector<cli::Flag> own) {
  auto all = flags::PaginationFlags();
  // own was taken by value, so its flags can be moved out instead of copied.
  for (auto& f : own) all.push_back(std::move(f));
  return all;
}

}  // namespace tarn::commands::common
