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

struct GitObject {
  std::string Type;
  std::string SHA;
  std::string URL;
};

constexpr auto jsonFields(const GitObject*) {
  using platform::json::field;
  return platform::json::fields("GitObject", field("type", &GitObject::Type), field("sha", &GitObject::SHA),
                                field("url", &GitObject::URL));
}

struct GitReference {
  std::string Ref;
  std::string URL;
  platform::json::Box<GitObject> Object;
};

constexpr auto jsonFields(const GitReference*) {
  using platform::json::field;
  return platform::json::fields("GitReference", field("ref", &GitReference::Ref),
                                field("url", &GitReference::URL), field("object", &GitReference::Object));
}

// One entry of a tree; also what CreateTreeOptions sends.
struct TreeEntry {
  std::string Path;
  std::string Mode;
  std::string Type;
  int64_t Size = 0;
  std::string SHA;
  std::string URL;
};

constexpr auto jsonFields(const TreeEntry*) {
  using platform::json::field;
  using E = TreeEntry;
  return platform::json::fields("TreeEntry", field("path", &E::Path), field("mode", &E::Mode),
                                field("type", &E::Type), field("size", &E::Size), field("sha", &E::SHA),
                                field("url", &E::URL));
}

struct GitTree {
  std::string SHA;
  std::string URL;
  platform::json::List<TreeEntry> Tree;
  bool Truncated = false;
};

constexpr auto jsonFields(const GitTree*) {
  using platform::json::field;
  return platform::json::fields("GitTree", field("sha", &GitTree::SHA), field("url", &GitTree::URL),
                                field("tree", &GitTree::Tree), field("truncated", &GitTree::Truncated));
}

// Option records.

struct CreateGitReferenceOption {
  std::string Ref;  // the full name, beginning with refs/
  std::string SHA;
};

constexpr auto jsonFields(const CreateGitReferenceOption*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields("CreateGitReferenceOption",
                                field("ref", &CreateGitReferenceOption::Ref, Written::Always),
                                field("sha", &CreateGitReferenceOption::SHA, Written::Always));
}

struct CreateGitCommitOptions {
  std::string Message;
  std::string Tree;
  platform::json::List<std::string> Parents;
  platform::json::Box<CommitUser> Author;
};

constexpr auto jsonFields(const CreateGitCommitOptions*) {
  using platform::json::field;
  using platform::json::Written;
  using O = CreateGitCommitOptions;
  return platform::json::fields("CreateGitCommitOptions", field("message", &O::Message, Written::Always),
                                field("tree", &O::Tree), field("parents", &O::Parents),
                                field("author", &O::Author));
}

struct CreateTreeOptions {
  std::string BaseTree;
  platform::json::List<TreeEntry> Tree;
};

constexpr auto jsonFields(const CreateTreeOptions*) {
  using platform::json::field;
  return platform::json::fields("CreateTreeOptions", field("base_tree", &CreateTreeOptions::BaseTree),
                                field("tree", &CreateTreeOptions::Tree));
}

// "recursive" when present, then the paging defaults written back into the caller's record.
struct GetGitTreeOptions : ListOptions {
  std::optional<bool> Recursive;

  QueryValues query();
};

// Operations. A reference name keeps its "/" between escaped pieces (heads/release/1.0);
// callers pass it without the refs/ prefix. A tree's sha must be non-empty.

platform::Result<Reply<GitReference>> GetGitReference(const Client& c, const std::string& owner,
                                                      const std::string& repo, const std::string& ref);
platform::Result<Reply<platform::json::List<GitReference>>> ListMatchingGitReferences(const Client& c,
                                                                                      const std::string& owner,
                                                                                      const std::string& repo,
                                                                                      const std::string& ref);
platform::Result<Reply<GitReference>> CreateGitReference(const Client& c, const std::string& owner,
                                                         const std::string& repo,
                                                         const CreateGitReferenceOption& opt);
platform::Result<Response> DeleteGitReference(const Client& c, const std::string& owner,
                                              const std::string& repo, const std::string& ref);
platform::Result<Reply<Commit>> CreateGitCommit(const Client& c, const std::string& owner,
                                                const std::string& repo, const CreateGitCommitOptions& opt);
platform::Result<Reply<GitTree>> CreateGitTree(const Client& c, const std::string& owner,
                                               const std::string& repo, const CreateTreeOptions& opt);
platform::Result<Reply<GitTree>> GetGitTreeWithOptions(const Client& c, const std::string& owner,
                                                       const std::string& repo, const std::string& sha,
                                                       GetGitTreeOptions* opts);

}  // namespace tarnhold
