// Pages deployments of a repository. Deployment ids are texts, passed on unparsed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

struct PagesDeployment {
  int64_t ID = 0;
  std::string PageURL;
  std::string StatusURL;
};

constexpr auto jsonFields(const PagesDeployment*) {
  using platform::json::field;
  return platform::json::fields("PagesDeployment", field("id", &PagesDeployment::ID),
                                field("page_url", &PagesDeployment::PageURL),
                                field("status_url", &PagesDeployment::StatusURL));
}

struct PagesDeploymentStatus {
  std::string Status;
};

constexpr auto jsonFields(const PagesDeploymentStatus*) {
  using platform::json::field;
  return platform::json::fields("PagesDeploymentStatus",
                                field("status", &PagesDeploymentStatus::Status));
}

struct CreatePagesDeploymentOption {
  int64_t ArtifactID = 0;
};

constexpr auto jsonFields(const CreatePagesDeploymentOption*) {
  using platform::json::field;
  return platform::json::fields("CreatePagesDeploymentOption",
                                field("artifact_id", &CreatePagesDeploymentOption::ArtifactID));
}

// An artifact id of 0 is left out of the body, which is then {}.
platform::Result<Reply<PagesDeployment>> CreatePagesDeployment(const Client& c,
                                                               const std::string& owner,
                                                               const std::string& repo,
                                                               int64_t artifactID);
platform::Result<Reply<PagesDeploymentStatus>> GetPagesDeploymentStatus(
    const Client& c, const std::string& owner, const std::string& repo,
    const std::string& deploymentID);

}  // namespace tarnhold
