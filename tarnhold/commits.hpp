// Commits with their authors, line counts, changed files and signature checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/record.hpp"

namespace tarnhold {

struct CommitUser {
  std::string Name;
  std::string Email;
  std::string Date;
};

constexpr auto jsonFields(const CommitUser*) {
  using platform::json::field;
  return platform::json::fields("CommitUser", field("name", &CommitUser::Name),
                                field("email", &CommitUser::Email), field("date", &CommitUser::Date));
}

struct CommitStat {
  int64_t Total = 0;
  int64_t Additions = 0;
  int64_t Deletions = 0;
};

constexpr auto jsonFields(const CommitStat*) {
  using platform::json::field;
  return platform::json::fields("CommitStat", field("total", &CommitStat::Total),
                                field("additions", &CommitStat::Additions),
                                field("deletions", &CommitStat::Deletions));
}

struct CommitFile {
  std::string Filename;
  std::string PreviousFilename;
  std::string Status;
  int64_t Changes = 0;
  int64_t Additions = 0;
  int64_t Deletions = 0;
};

constexpr auto jsonFields(const CommitFile*) {
  using platform::json::field;
  using F = CommitFile;
  return platform::json::fields("CommitFile", field("filename", &F::Filename),
                                field("previous_filename", &F::PreviousFilename),
                                field("status", &F::Status), field("changes", &F::Changes),
                                field("additions", &F::Additions), field("deletions", &F::Deletions));
}

struct CommitVerification {
  std::string Payload;
  std::string Reason;
  std::string Signature;
  bool Verified = false;
  std::string VerifiedAt;
};

constexpr auto jsonFields(const CommitVerification*) {
  using platform::json::field;
  using V = CommitVerification;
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
  platform::json::List<Commit> Parents;
  platform::json::Box<CommitStat> Stats;
  platform::json::List<CommitFile> Files;
  std::string CreatedAt;
  std::string CommittedAt;
  platform::json::Box<CommitVerification> Verification;
};

constexpr auto jsonFields(const Commit*) {
  using platform::json::field;
  return platform::json::fields(
      "Commit", field("sha", &Commit::SHA), field("url", &Commit::URL),
      field("html_url", &Commit::HTMLURL), field("message", &Commit::Message),
      field("author", &Commit::Author), field("committer", &Commit::Committer),
      field("parents", &Commit::Parents), field("stats", &Commit::Stats),
      field("files", &Commit::Files), field("created_at", &Commit::CreatedAt),
      field("committed_at", &Commit::CommittedAt), field("verification", &Commit::Verification));
}

struct CommitMeta {
  std::string Created;
  std::string HTMLURL;
  std::string SHA;
  std::string URL;
};

constexpr auto jsonFields(const CommitMeta*) {
  using platform::json::field;
  return platform::json::fields("CommitMeta", field("created", &CommitMeta::Created),
                                field("html_url", &CommitMeta::HTMLURL),
                                field("sha", &CommitMeta::SHA), field("url", &CommitMeta::URL));
}

}  // namespace tarnhold
