// CI runners of a repository or an organisation and their registration tokens.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

// One label of a runner, found only inside ActionRunner::Labels.
struct ActionRunnerLabel {
  int64_t ID = 0;
  std::string Name;
  std::string Type;
};

// The constraint admits exactly this record type, so a type derived from it does not pick up this
// field list. The pointer has no name and is never read; it only selects the overload by its type.
template <std::same_as<ActionRunnerLabel> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  // Each entry ties a JSON key to a member, and the two spellings are independent. Renaming a
  // member leaves the wire form alone, while changing the text in quotes changes it.
  return platform::json::fields("ActionRunnerLabel", field("id", &R::ID),
                                field("name", &R::Name),
                                field("type", &R::Type));
}

// A runner as the single look-up returns it and as the entries of a listing hold it.
struct ActionRunner {
  int64_t ID = 0;
  std::string Name;
  std::string Status;
  bool Busy = false;
  // Its entries are read through the field list of ActionRunnerLabel above.
  platform::json::List<ActionRunnerLabel> Labels;
};

template <std::same_as<ActionRunner> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("ActionRunner", field("id", &R::ID),
                                field("name", &R::Name),
                                field("status", &R::Status),
                                field("busy", &R::Busy),
                                field("labels", &R::Labels));
}

// The listing's answer is an object with a count beside the list, not a bare array, so this
// wrapper is needed to reach the runners.
struct ActionRunners {
  int64_t TotalCount = 0;
  platform::json::List<ActionRunner> Runners;
};

template <std::same_as<ActionRunners> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("ActionRunners", field("total_count", &R::TotalCount),
                                field("runners", &R::Runners));
}

// What the two registration token calls return. Only the token has a field here.
struct RegistrationToken {
  std::string Token;
};

template <std::same_as<RegistrationToken> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("RegistrationToken", field("token", &R::Token));
}

// Runner ids are written as given; the library does not test them.
platform::Result<Reply<ActionRunners>> ListRepositoryRunners(
    const Client& c, const std::string& owner, const std::string& repo, ListOptions* opts,
    const platform::json::KeepEntries<ActionRunner>& keep = {});
platform::Result<Reply<ActionRunner>> GetRepositoryRunner(const Client& c, const std::string& owner,
                                                          const std::string& repo,
                                                          int64_t runnerID);
// Returns the response without a record, unlike the look-up on the same path.
platform::Result<Response> DeleteRepositoryRunner(const Client& c, const std::string& owner,
                                                  const std::string& repo, int64_t runnerID);
platform::Result<Reply<RegistrationToken>> CreateRepositoryRunnerRegistrationToken(
    const Client& c, const std::string& owner, const std::string& repo);
// Only keep has a default; opts must be passed even when there is nothing to set, and it is not
// const because listQuery writes paging defaults into it.
platform::Result<Reply<ActionRunners>> ListOrganizationRunners(
    const Client& c, const std::string& org, ListOptions* opts,
    const platform::json::KeepEntries<ActionRunner>& keep = {});
platform::Result<Reply<ActionRunner>> GetOrganizationRunner(const Client& c, const std::string& org,
                                                            int64_t runnerID);
platform::Result<Response> DeleteOrganizationRunner(const Client& c, const std::string& org,
                                                    int64_t runnerID);
platform::Result<Reply<RegistrationToken>> CreateOrganizationRunnerRegistrationToken(
    const Client& c, const std::string& org);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/runners.cpp.
#define TARNHOLD_RUNNERS_RECORDS(X) \
  X(tarnhold::ActionRunnerLabel) \
  X(tarnhold::ActionRunner) \
  X(tarnhold::ActionRunners) \
  X(tarnhold::RegistrationToken)
// Uses the same list as runners.cpp does with TARN_JSON_CODEC, so a record added to the list gets
// both its declaration here and its definition there.
TARNHOLD_RUNNERS_RECORDS(TARN_JSON_EXTERN_CODEC)
