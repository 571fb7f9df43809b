// Low-level git data of a repository: references, commit objects and trees, with the option
// records and the operations on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/commits.hpp"

namespace tarnhold {

// The object a reference points to. Type is free text, such as "commit", and is not checked
// against a set of known kinds.
struct GitObject {
  std::string Type;
  std::string SHA;
  std::string URL;
};

template <std::same_as<GitObject> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("GitObject", field("type", &R::Type), field("sha", &R::SHA),
                                field("url", &R::URL));
}

struct GitReference {
  std::string Ref;
  std::string URL;
  // Boxed, so a reference without an object can be told apart from one whose object has empty
  // fields. An empty box is left out when the record is written.
  platform::json::Box<GitObject> Object;
};

template <std::same_as<GitReference> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("GitReference", field("ref", &R::Ref),
                                field("url", &R::URL), field("object", &R::Object));
}

// One entry of a tree; also what CreateTreeOptions sends.
struct TreeEntry {
  std::string Path;
  // Kept as text and passed through unchanged, for example "100644"; it is not converted to a
  // number.
  std::string Mode;
  std::string Type;
  // Zero is left out when the entry is written, so an entry built for CreateGitTree without a size
  // sends no "size" key.
  int64_t Size = 0;
  std::string SHA;
  std::string URL;
};

template <std::same_as<TreeEntry> E>
constexpr auto jsonFields(const E*) {
  using platform::json::field;
  return platform::json::fields("TreeEntry", field("path", &E::Path), field("mode", &E::Mode),
                                field("type", &E::Type), field("size", &E::Size), field("sha", &E::SHA),
                                field("url", &E::URL));
}

struct GitTree {
  std::string SHA;
  std::string URL;
  // GetGitTreeWithOptions names this member when it passes keep on, so keep concerns these entries
  // and not the tree record around them.
  platform::json::List<TreeEntry> Tree;
  // Nothing in git.cpp acts on this flag. It is handed to the caller, who has to look at it before
  // treating Tree as the full list.
  bool Truncated = false;
};

template <std::same_as<GitTree> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("GitTree", field("sha", &R::SHA), field("url", &R::URL),
                                field("tree", &R::Tree), field("truncated", &R::Truncated));
}

// Option records.

struct CreateGitReferenceOption {
  std::string Ref;  // the full name, beginning with refs/
  std::string SHA;
};

template <std::same_as<CreateGitReferenceOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  using platform::json::Written;
  // Written::Always keeps both keys in the body even when they are empty: a default record becomes
  // {"ref":"","sha":""} instead of {}.
  return platform::json::fields("CreateGitReferenceOption",
                                field("ref", &R::Ref, Written::Always),
                                field("sha", &R::SHA, Written::Always));
}

// Tree and Parents hold plain id strings here, whereas the Commit that comes back has whole Commit
// records as its parents. The record has an Author but no committer.
struct CreateGitCommitOptions {
  std::string Message;
  std::string Tree;
  platform::json::List<std::string> Parents;
  platform::json::Box<CommitUser> Author;
};

template <std::same_as<CreateGitCommitOptions> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  using platform::json::Written;
  // Message is the one key written even when empty, so a default record gives {"message":""}. The
  // other keys disappear when unset.
  return platform::json::fields("CreateGitCommitOptions", field("message", &O::Message, Written::Always),
                                field("tree", &O::Tree), field("parents", &O::Parents),
                                field("author", &O::Author));
}

// An empty BaseTree leaves "base_tree" out of the body, so the request then names no base at all.
struct CreateTreeOptions {
  std::string BaseTree;
  platform::json::List<TreeEntry> Tree;
};

template <std::same_as<CreateTreeOptions> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("CreateTreeOptions", field("base_tree", &R::BaseTree),
                                field("tree", &R::Tree));
}

// "recursive" when present, then the paging defaults written back into the caller's record.
struct GetGitTreeOptions : ListOptions {
  // Has three states: unset sends nothing, while true and false are both sent as text. A plain
  // bool could not tell "not asked" from false.
  std::optional<bool> Recursive;

  // Not const, because listQuery receives this record itself. A caller who reuses the record sends
  // the paging values it was left with.
  QueryValues query();
};

// Operations. A reference name keeps its "/" between escaped pieces (heads/release/1.0);
// callers pass it without the refs/ prefix. A tree's sha must be non-empty.

platform::Result<Reply<GitReference>> GetGitReference(const Client& c, const std::string& owner,
                                                      const std::string& repo, const std::string& ref);
// Takes a partial name in the same form as GetGitReference, but answers with a list.
platform::Result<Reply<platform::json::List<GitReference>>> ListMatchingGitReferences(
    const Client& c, const std::string& owner, const std::string& repo, const std::string& ref,
    const platform::json::KeepEntries<GitReference>& keep = {});
// Unlike the other reference operations, this one needs the full name in opt.Ref, for example
// refs/heads/x where DeleteGitReference takes heads/x.
platform::Result<Reply<GitReference>> CreateGitReference(const Client& c, const std::string& owner,
                                                         const std::string& repo,
                                                         const CreateGitReferenceOption& opt);
// Returns the bare Response, as no record is decoded from the answer.
platform::Result<Response> DeleteGitReference(const Client& c, const std::string& owner,
                                              const std::string& repo, const std::string& ref);
platform::Result<Reply<Commit>> CreateGitCommit(const Client& c, const std::string& owner,
                                                const std::string& repo, const CreateGitCommitOptions& opt);
platform::Result<Reply<GitTree>> CreateGitTree(const Client& c, const std::string& owner,
                                               const std::string& repo, const CreateTreeOptions& opt);
// A null opts sends no query at all, which differs from a default record: that one sends
// page=1&per_page=30.
platform::Result<Reply<GitTree>> GetGitTreeWithOptions(const Client& c, const std::string& owner,
                                                       const std::string& repo, const std::string& sha,
                                                       GetGitTreeOptions* opts,
                                                       const platform::json::KeepEntries<TreeEntry>& keep = {});

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/git.cpp.
#define TARNHOLD_GIT_RECORDS(X) \
  X(tarnhold::GitObject) \
  X(tarnhold::GitReference) \
  X(tarnhold::TreeEntry) \
  X(tarnhold::GitTree) \
  X(tarnhold::CreateGitReferenceOption) \
  X(tarnhold::CreateGitCommitOptions) \
  X(tarnhold::CreateTreeOptions)
// Declares the codecs for whoever includes this header; git.cpp expands the same list with
// TARN_JSON_CODEC to define them. GetGitTreeOptions is absent because it becomes a query and has
// no JSON form.
TARNHOLD_GIT_RECORDS(TARN_JSON_EXTERN_CODEC)
