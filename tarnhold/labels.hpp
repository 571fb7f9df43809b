// Labels, milestones and issue types of a repository or organisation, and the operations
// on a repository's labels (there is none that deletes one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/types.hpp"

namespace tarnhold {

// The answer type of the operations below, alone or inside a List. ID is not what addresses a
// label in a request: the path carries the name, so after a rename later calls must use the new
// one.
struct Label {
  int64_t ID = 0;
  std::string Name;
  std::string Color;
  std::string Description;
  bool Exclusive = false;
  bool IsArchived = false;
};

// Constrained to exactly Label instead of taking a plain const Label*: a pointer to a derived type
// would convert to the plain form and silently be described by the base's fields alone. Here R is
// deduced as the derived type, the constraint fails and the overload drops out. The other records
// in this header follow the same pattern.
template <std::same_as<Label> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("Label", field("id", &R::ID), field("name", &R::Name),
                                field("color", &R::Color),
                                field("description", &R::Description),
                                field("exclusive", &R::Exclusive),
                                field("is_archived", &R::IsArchived));
}

struct Milestone {
  int64_t ID = 0;
  std::string Title;
  std::string Description;
  StateType State;
};

template <std::same_as<Milestone> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("Milestone", field("id", &R::ID),
                                field("title", &R::Title),
                                field("description", &R::Description),
                                field("state", &R::State));
}

// Element type of the organisation issue-type list, which is fetched in tarnhold/orgs.cpp.
struct IssueType {
  int64_t ID = 0;
  std::string Name;
  std::string Code;
  std::string Color;
};

template <std::same_as<IssueType> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("IssueType", field("id", &R::ID),
                                field("name", &R::Name), field("code", &R::Code),
                                field("color", &R::Color));
}

// Has no ID, as a label being created has none to give. Its members are plain values, so a false
// or empty one cannot be told from one the caller never set; the update record below uses
// optionals for that reason.
struct CreateRepositoryLabelOption {
  std::string Name;
  std::string Color;
  std::string Description;
  bool Exclusive = false;
  bool IsArchived = false;
};

template <std::same_as<CreateRepositoryLabelOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  // Written::Always keeps the "name" key in the body even when Name is empty. The other fields
  // follow the default rule of field().
  return platform::json::fields("CreateRepositoryLabelOption",
                                field("name", &O::Name, platform::json::Written::Always),
                                field("color", &O::Color), field("description", &O::Description),
                                field("exclusive", &O::Exclusive),
                                field("is_archived", &O::IsArchived));
}

// Only present fields are sent.
struct UpdateRepositoryLabelOption {
  // An optional separates "leave as it is" from "set to empty or false". With Description = "" and
  // Exclusive = false, both keys are sent and the label's name, colour and archived state are not
  // mentioned; a default-constructed record names no field at all. Plain members would lose that
  // difference.
  std::optional<std::string> Name;
  std::optional<std::string> Color;
  std::optional<std::string> Description;
  std::optional<bool> Exclusive;
  std::optional<bool> IsArchived;
};

// The same keys as in the create record, but without Written::Always on "name", so a label can be
// changed without repeating its name.
template <std::same_as<UpdateRepositoryLabelOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields("UpdateRepositoryLabelOption", field("name", &O::Name),
                                field("color", &O::Color), field("description", &O::Description),
                                field("exclusive", &O::Exclusive),
                                field("is_archived", &O::IsArchived));
}

// Paging of the label list: no defaults, "page" and "limit" only when positive, nothing
// written back.
struct ListRepositoryLabelsOptions {
  // Zero means not set, for Limit as well, so a page size of zero cannot be requested.
  int64_t Page = 0;
  int64_t Limit = 0;
  std::string Sort;

  // Const because it only reads the options; one object can serve several calls and stays
  // unchanged.
  QueryValues query() const;
};

// opts may be null. The default keep is a temporary that lives until the end of the calling
// expression, long enough for the call itself but not for a reference stored beyond it.
platform::Result<Reply<platform::json::List<Label>>> ListRepositoryLabels(
    const Client& c, const std::string& owner, const std::string& repo, const ListRepositoryLabelsOptions* opts,
    const platform::json::KeepEntries<Label>& keep = {});
platform::Result<Reply<Label>> CreateRepositoryLabel(const Client& c, const std::string& owner,
                                                     const std::string& repo,
                                                     const CreateRepositoryLabelOption& opt);
// The label is addressed by its name, escaped as one path segment ("scope/value" ->
// "scope%2Fvalue").
platform::Result<Reply<Label>> GetRepositoryLabel(const Client& c, const std::string& owner,
                                                  const std::string& repo, const std::string& name);
// name is the label's current name and goes into the path; a new name goes into opt.Name.
platform::Result<Reply<Label>> UpdateRepositoryLabel(const Client& c, const std::string& owner,
                                                     const std::string& repo,
                                                     const std::string& name,
                                                     const UpdateRepositoryLabelOption& opt);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/labels.cpp.
#define TARNHOLD_LABELS_RECORDS(X) \
  X(tarnhold::Label) \
  X(tarnhold::Milestone) \
  X(tarnhold::IssueType) \
  X(tarnhold::CreateRepositoryLabelOption) \
  X(tarnhold::UpdateRepositoryLabelOption)
// Declares the codecs from the same list that the source file uses to define them, so the two
// cannot drift apart. A new record has to be added to that list. The names are fully qualified
// because the expansion stands outside the namespace.
TARNHOLD_LABELS_RECORDS(TARN_JSON_EXTERN_CODEC)
