// CI artifacts of a repository and their zip downloads. Artifact ids are texts here,
// passed on unparsed and escaped as one path segment.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

struct ActionWorkflowRun {
  // The ids stay 0 and the hash empty in a record that nothing has filled.
  int64_t ID = 0;
  int64_t RepositoryID = 0;
  std::string HeadSHA;
};

// The pointer is unnamed and never read; it only carries the type for overload selection. The
// constraint limits the overload to exactly this record, so a type derived from it does not match.
template <std::same_as<ActionWorkflowRun> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  // The quoted keys are the names in the JSON text, so a C++ member can be renamed freely but a
  // key cannot.
  return platform::json::fields("ActionWorkflowRun", field("id", &R::ID),
                                field("repository_id", &R::RepositoryID),
                                field("head_sha", &R::HeadSHA));
}

struct ActionArtifact {
  // A number here, while the functions below take the id as text: a caller going from a listed
  // artifact to its download turns 42 into "42".
  int64_t ID = 0;
  std::string Name;
  int64_t SizeInBytes = 0;
  std::string URL;
  // The download functions do not read this; they build their own path from owner, repository and
  // id.
  std::string ArchiveDownloadURL;
  // Nothing here consults this flag before a download; the request is sent either way.
  bool Expired = false;
  // The three times are held as text and are not parsed here, so comparing them as times is up to
  // the caller.
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string ExpiresAt;
  platform::json::Box<ActionWorkflowRun> WorkflowRun;
};

template <std::same_as<ActionArtifact> A>
constexpr auto jsonFields(const A*) {
  using platform::json::field;
  return platform::json::fields(
      "ActionArtifact", field("id", &A::ID), field("name", &A::Name),
      field("size_in_bytes", &A::SizeInBytes), field("url", &A::URL),
      field("archive_download_url", &A::ArchiveDownloadURL), field("expired", &A::Expired),
      field("created_at", &A::CreatedAt), field("updated_at", &A::UpdatedAt),
      field("expires_at", &A::ExpiresAt), field("workflow_run", &A::WorkflowRun));
}

struct ActionArtifactList {
  // Read from its own key and not computed from Artifacts, which can be shorter when a page or a
  // keep filter leaves entries out.
  int64_t TotalCount = 0;
  platform::json::List<ActionArtifact> Artifacts;
};

template <std::same_as<ActionArtifactList> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("ActionArtifactList",
                                field("total_count", &R::TotalCount),
                                field("artifacts", &R::Artifacts));
}

// Filters of the artifact list.
struct ListRepositoryArtifactsOptions : ListOptions {
  // Empty means no filter, so a search for an empty name cannot be expressed.
  std::string Name;

  // Sets the paging defaults in this record, then the paging keys and "name" when not empty.
  QueryValues query();
};

// The options may be null. Otherwise the call writes to them: Page 0 comes back as 1, so a loop
// over pages can continue by adding one to the same record.
platform::Result<Reply<ActionArtifactList>> ListRepositoryArtifacts(
    const Client& c, const std::string& owner, const std::string& repo, ListRepositoryArtifactsOptions* opts,
    const platform::json::KeepEntries<ActionArtifact>& keep = {});
platform::Result<Reply<ActionArtifact>> GetRepositoryArtifact(const Client& c,
                                                              const std::string& owner,
                                                              const std::string& repo,
                                                              const std::string& artifactID);
platform::Result<Response> DeleteRepositoryArtifact(const Client& c, const std::string& owner,
                                                    const std::string& repo,
                                                    const std::string& artifactID);
// The downloads stream the archive into w as it arrives; w stays open. A failed answer
// writes nothing.
platform::Result<Response> DownloadRepositoryArtifactZip(const Client& c, const std::string& owner,
                                                         const std::string& repo,
                                                         const std::string& artifactID,
                                                         std::ostream* w);
// Differs from the plain zip download only in the path ending, "/zip/raw" instead of "/zip". A
// null writer gives an error before a request is made.
platform::Result<Response> DownloadRepositoryArtifactZipRaw(const Client& c,
                                                            const std::string& owner,
                                                            const std::string& repo,
                                                            const std::string& artifactID,
                                                            std::ostream* w);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/artifacts.cpp.
#define TARNHOLD_ARTIFACTS_RECORDS(X) \
  X(tarnhold::ActionWorkflowRun) \
  X(tarnhold::ActionArtifact) \
  X(tarnhold::ActionArtifactList)
// The same list drives these extern declarations and the definitions, so a record added to it gets
// both.
TARNHOLD_ARTIFACTS_RECORDS(TARN_JSON_EXTERN_CODEC)
