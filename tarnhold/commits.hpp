// Commits with their authors, line counts, changed files and signature checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/record.hpp"

namespace tarnhold {

// Date is kept as text; nothing here parses or checks it. Commit uses this record for both Author
// and Committer, and CreateGitCommitOptions in git.hpp sends it, so a change to its fields affects
// requests as well as answers.
struct CommitUser {
  std::string Name;
  std::string Email;
  std::string Date;
};

// The pointer carries a type and no data, which is why it has no name. The same_as constraint ties
// the overload to the exact record, so a type derived from it does not match.
template <std::same_as<CommitUser> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("CommitUser", field("name", &R::Name),
                                field("email", &R::Email), field("date", &R::Date));
}

struct CommitStat {
  // The counts start at zero, and nothing here ties Total to the sum of the other two.
  int64_t Total = 0;
  int64_t Additions = 0;
  int64_t Deletions = 0;
};

template <std::same_as<CommitStat> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("CommitStat", field("total", &R::Total),
                                field("additions", &R::Additions),
                                field("deletions", &R::Deletions));
}

struct CommitFile {
  std::string Filename;
  std::string PreviousFilename;
  std::string Status;
  int64_t Changes = 0;
  int64_t Additions = 0;
  int64_t Deletions = 0;
};

template <std::same_as<CommitFile> F>
constexpr auto jsonFields(const F*) {
  using platform::json::field;
  return platform::json::fields("CommitFile", field("filename", &F::Filename),
                                field("previous_filename", &F::PreviousFilename),
                                field("status", &F::Status), field("changes", &F::Changes),
                                field("additions", &F::Additions), field("deletions", &F::Deletions));
}

struct CommitVerification {
  std::string Payload;
  std::string Reason;
  std::string Signature;
  // Starts false, so a record that nobody filled does not read as verified. The value is plain
  // data; no signature is checked here.
  bool Verified = false;
  std::string VerifiedAt;
};

template <std::same_as<CommitVerification> V>
constexpr auto jsonFields(const V*) {
  using platform::json::field;
  return platform::json::fields("CommitVerification", field("payload", &V::Payload),
                                field("reason", &V::Reason), field("signature", &V::Signature),
                                field("verified", &V::Verified),
                                field("verified_at", &V::VerifiedAt));
}

struct Commit {
  std::string SHA;
  std::string URL;
  std::string HTMLURL;
  std::string Message;
  platform::json::Box<CommitUser> Author;
  platform::json::Box<CommitUser> Committer;
  // Commit is still incomplete at this point, so List has to accept an incomplete element type. A
  // container without that property would not compile here.
  platform::json::List<Commit> Parents;
  platform::json::Box<CommitStat> Stats;
  platform::json::List<CommitFile> Files;
  std::string CreatedAt;
  std::string CommittedAt;
  platform::json::Box<CommitVerification> Verification;
};

template <std::same_as<Commit> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  // The quoted keys are the wire format and the member pointers the C++ side: a member can be
  // renamed freely, but changing a key changes the JSON.
  return platform::json::fields(
      "Commit", field("sha", &R::SHA), field("url", &R::URL),
      field("html_url", &R::HTMLURL), field("message", &R::Message),
      field("author", &R::Author), field("committer", &R::Committer),
      field("parents", &R::Parents), field("stats", &R::Stats),
      field("files", &R::Files), field("created_at", &R::CreatedAt),
      field("committed_at", &R::CommittedAt), field("verification", &R::Verification));
}

// Its time key is "created", where Commit has "created_at", so the two field tables cannot be
// swapped.
struct CommitMeta {
  std::string Created;
  std::string HTMLURL;
  std::string SHA;
  std::string URL;
};

template <std::same_as<CommitMeta> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("CommitMeta", field("created", &R::Created),
                                field("html_url", &R::HTMLURL),
                                field("sha", &R::SHA), field("url", &R::URL));
}

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/repositories.cpp.
#define TARNHOLD_COMMITS_RECORDS(X) \
  X(tarnhold::CommitUser) \
  X(tarnhold::CommitStat) \
  X(tarnhold::CommitFile) \
  X(tarnhold::CommitVerification) \
  X(tarnhold::Commit) \
  X(tarnhold::CommitMeta)
// The list takes the macro as a parameter so that the declarations here and the definitions in the
// source file come from the same names. A new record needs its own X line.
TARNHOLD_COMMITS_RECORDS(TARN_JSON_EXTERN_CODEC)
