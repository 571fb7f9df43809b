// Assignments of the Lectoria feature. The service names the starter repository key
// "stater_code_repository"; that spelling is its, and kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"

namespace tarnhold {

// Arrives nested under an assignment's "lectoria" key; no operation here fetches it by itself.
struct AssignmentClass {
  int64_t ID = 0;
  std::string Name;
  std::string URL;
  bool Archived = false;
};

// The parameter is unnamed and never read: its type alone picks the overload, so no object is
// needed to obtain the field table.
template <std::same_as<AssignmentClass> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("AssignmentClass", field("id", &R::ID),
                                field("name", &R::Name),
                                field("url", &R::URL),
                                field("archived", &R::Archived));
}

// Describes the starter repository inside an assignment. It is a separate, smaller record than the
// Repository used by the organisation calls.
struct AssignmentRepository {
  int64_t ID = 0;
  std::string NodeID;
  std::string FullName;
  std::string HTMLURL;
  std::string DefaultBranch;
  bool Private = false;
};

template <std::same_as<AssignmentRepository> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("AssignmentRepository", field("id", &R::ID),
                                field("node_id", &R::NodeID), field("full_name", &R::FullName),
                                field("html_url", &R::HTMLURL),
                                field("default_branch", &R::DefaultBranch),
                                field("private", &R::Private));
}

// Read only: it is decoded from an answer, and no operation here sends it back. The scalar members
// start at zero or false, so a default-constructed record holds no indeterminate values.
struct Assignment {
  int64_t ID = 0;
  std::string Title;
  std::string Slug;
  std::string Type;
  std::string Language;
  std::string Editor;
  // Kept as the text the service sent, not parsed into a time; code that compares deadlines has to
  // parse it first.
  std::string Deadline;
  std::string InviteLink;
  // The counters are plain integers, so a zero does not show whether the service sent zero or the
  // field was never filled.
  int64_t Accepted = 0;
  int64_t Submitted = 0;
  int64_t Passing = 0;
  int64_t MaxMembers = 0;
  int64_t MaxTeams = 0;
  bool PublicRepo = false;
  bool InvitationsEnabled = false;
  bool FeedbackPullRequestsEnabled = false;
  bool StudentAreRepoAdmins = false;
  // Both nested records sit behind a Box instead of inline, and each is described by its own
  // jsonFields above.
  platform::json::Box<AssignmentClass> Lectoria;
  platform::json::Box<AssignmentRepository> StarterCodeRepository;
};

template <std::same_as<Assignment> A>
constexpr auto jsonFields(const A*) {
  using platform::json::field;
  // Each entry ties a wire key to a member, so members can be renamed freely while the quoted keys
  // must stay as the service spells them. A new member also needs an entry here; without one it
  // compiles but is never filled.
  return platform::json::fields(
      "Assignment", field("id", &A::ID), field("title", &A::Title), field("slug", &A::Slug),
      field("type", &A::Type), field("language", &A::Language), field("editor", &A::Editor),
      field("deadline", &A::Deadline), field("invite_link", &A::InviteLink),
      field("accepted", &A::Accepted), field("submitted", &A::Submitted),
      field("passing", &A::Passing), field("max_members", &A::MaxMembers),
      field("max_teams", &A::MaxTeams), field("public_repo", &A::PublicRepo),
      field("invitations_enabled", &A::InvitationsEnabled),
      field("feedback_pull_requests_enabled", &A::FeedbackPullRequestsEnabled),
      field("student_are_repo_admins", &A::StudentAreRepoAdmins),
      field("lectoria", &A::Lectoria),
      field("stater_code_repository", &A::StarterCodeRepository));
}

// The id is text: neither parsed nor restricted, only tested for emptiness.
platform::Result<Reply<Assignment>> GetAssignment(const Client& c, const std::string& id);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/lectoria.cpp.
#define TARNHOLD_LECTORIA_RECORDS(X) \
  X(tarnhold::AssignmentClass) \
  X(tarnhold::AssignmentRepository) \
  X(tarnhold::Assignment)
// Covers the two nested records as well as Assignment, since each has a codec of its own.
TARNHOLD_LECTORIA_RECORDS(TARN_JSON_EXTERN_CODEC)
