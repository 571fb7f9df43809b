// CI runners of a repository or an organisation and their registration tokens.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

struct ActionRunnerLabel {
  int64_t ID = 0;
  std::string Name;
  std::string Type;
};

constexpr auto jsonFields(const ActionRunnerLabel*) {
  using platform::json::field;
  return platform::json::fields("ActionRunnerLabel", field("id", &ActionRunnerLabel::ID),
                                field("name", &ActionRunnerLabel::Name),
                                field("type", &ActionRunnerLabel::Type));
}

struct ActionRunner {
  int64_t ID = 0;
  std::string Name;
  std::string Status;
  bool Busy = false;
  platform::json::List<ActionRunnerLabel> Labels;
};

constexpr auto jsonFields(const ActionRunner*) {
  using platform::json::field;
  return platform::json::fields("ActionRunner", field("id", &ActionRunner::ID),
                                field("name", &ActionRunner::Name),
                                field("status", &ActionRunner::Status),
                                field("busy", &ActionRunner::Busy),
                                field("labels", &ActionRunner::Labels));
}

struct ActionRunners {
  int64_t TotalCount = 0;
  platform::json::List<ActionRunner> Runners;
};

constexpr auto jsonFields(const ActionRunners*) {
  using platform::json::field;
  return platform::json::fields("ActionRunners", field("total_count", &ActionRunners::TotalCount),
                                field("runners", &ActionRunners::Runners));
}

struct RegistrationToken {
  std::string Token;
};

constexpr auto jsonFields(const RegistrationToken*) {
  using platform::json::field;
  return platform::json::fields("RegistrationToken", field("token", &RegistrationToken::Token));
}

// Runner ids are written as given; the library does not test them.
platform::Result<Reply<ActionRunners>> ListRepositoryRunners(const Client& c,
                                                             const std::string& owner,
                                                             const std::string& repo,
                                                             ListOptions* opts);
platform::Result<Reply<ActionRunner>> GetRepositoryRunner(const Client& c, const std::string& owner,
                                                          const std::string& repo,
                                                          int64_t runnerID);
platform::Result<Response> DeleteRepositoryRunner(const Client& c, const std::string& owner,
                                                  const std::string& repo, int64_t runnerID);
platform::Result<Reply<RegistrationToken>> CreateRepositoryRunnerRegistrationToken(
    const Client& c, const std::string& owner, const std::string& repo);
platform::Result<Reply<ActionRunners>> ListOrganizationRunners(const Client& c,
                                                               const std::string& org,
                                                               ListOptions* opts);
platform::Result<Reply<ActionRunner>> GetOrganizationRunner(const Client& c, const std::string& org,
                                                            int64_t runnerID);
platform::Result<Response> DeleteOrganizationRunner(const Client& c, const std::string& org,
                                                    int64_t runnerID);
platform::Result<Reply<RegistrationToken>> CreateOrganizationRunnerRegistrationToken(
    const Client& c, const std::string& org);

}  // namespace tarnhold
