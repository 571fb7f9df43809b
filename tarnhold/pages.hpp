// Pages deployments of a repository. Deployment ids are texts, passed on unparsed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

struct PagesDeployment {
  // An integer here, while GetPagesDeploymentStatus takes the id as text, so a caller asking about
  // a new deployment converts it, 42 to "42".
  int64_t ID = 0;
  std::string PageURL;
  std::string StatusURL;
};

// std::same_as admits just this exact type, so a pointer to a derived type does not match; the
// unnamed pointer is there for its type, not its value.
template <std::same_as<PagesDeployment> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("PagesDeployment", field("id", &R::ID),
                                field("page_url", &R::PageURL),
                                field("status_url", &R::StatusURL));
}

struct PagesDeploymentStatus {
  std::string Status;
};

template <std::same_as<PagesDeploymentStatus> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("PagesDeploymentStatus",
                                field("status", &R::Status));
}

struct CreatePagesDeploymentOption {
  // Filled by position in CreatePagesDeployment, so a field added before this one would take the
  // artifact id instead.
  int64_t ArtifactID = 0;
};

template <std::same_as<CreatePagesDeploymentOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("CreatePagesDeploymentOption",
                                field("artifact_id", &R::ArtifactID));
}

// An artifact id of 0 is left out of the body, which is then {}.
platform::Result<Reply<PagesDeployment>> CreatePagesDeployment(const Client& c,
                                                               const std::string& owner,
                                                               const std::string& repo,
                                                               int64_t artifactID);
// The deployment id must be non-empty and not "." or ".."; a "/" in it is escaped, and nothing
// checks that it is a number.
platform::Result<Reply<PagesDeploymentStatus>> GetPagesDeploymentStatus(
    const Client& c, const std::string& owner, const std::string& repo,
    const std::string& deploymentID);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/pages.cpp.
#define TARNHOLD_PAGES_RECORDS(X) \
  X(tarnhold::PagesDeployment) \
  X(tarnhold::PagesDeploymentStatus) \
  X(tarnhold::CreatePagesDeploymentOption)
// The list runs here with the extern macro and in the source file with the defining one, so a new
// record must join the list to reach both.
TARNHOLD_PAGES_RECORDS(TARN_JSON_EXTERN_CODEC)
