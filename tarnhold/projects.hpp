// A repository's projects and their board columns, with the option records and the
// operations on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/types.hpp"

namespace tarnhold {

struct ProjectColumn {
  int64_t ID = 0;
  std::string Title;
  std::string Color;
  // A 0 is a real value here and is written, since the field is marked Written::Always.
  int64_t Sorting = 0;
  bool Default = false;
  // Both dates stay as the text the service sent; nothing here parses them, and empty means none
  // was given.
  std::string CreatedAt;
  std::string UpdatedAt;
};

// Written::Always keeps id, title, color, sorting and default in the output even when they are 0,
// empty or false; the two dates follow the default rule.
template <std::same_as<ProjectColumn> C>
constexpr auto jsonFields(const C*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields(
      "ProjectColumn", field("id", &C::ID, Written::Always),
      field("title", &C::Title, Written::Always), field("color", &C::Color, Written::Always),
      field("sorting", &C::Sorting, Written::Always),
      field("default", &C::Default, Written::Always), field("created_at", &C::CreatedAt),
      field("updated_at", &C::UpdatedAt));
}

// `columns` is written whenever the service sent a list, an empty one too.
struct Project {
  int64_t ID = 0;
  std::string Title;
  std::string Description;
  StateType State;
  bool Private = false;
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string ClosedAt;
  // List can tell a missing list from an empty one, which Written::IfPresent relies on to write
  // the key back just when a list was received.
  platform::json::List<ProjectColumn> Columns;
};

// Three rules meet here: Always for the first five keys, the default for the three dates,
// IfPresent for columns. Changing one changes which keys appear in the output.
template <std::same_as<Project> P>
constexpr auto jsonFields(const P*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields(
      "Project", field("id", &P::ID, Written::Always), field("title", &P::Title, Written::Always),
      field("description", &P::Description, Written::Always),
      field("state", &P::State, Written::Always), field("private", &P::Private, Written::Always),
      field("created_at", &P::CreatedAt), field("updated_at", &P::UpdatedAt),
      field("closed_at", &P::ClosedAt), field("columns", &P::Columns, Written::IfPresent));
}

struct CreateRepositoryProjectOption {
  // Plain and not optional, because the title is written even when empty; nothing here refuses an
  // empty one.
  std::string Title;
  std::optional<std::string> Description;
  // Optional, so that unset and false stay apart; a plain bool could not tell them apart.
  std::optional<bool> Private;
  std::optional<int64_t> TemplateType;
};

// title is the one key marked Always, so a record with nothing set still sends "title" with an
// empty text.
template <std::same_as<CreateRepositoryProjectOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields("CreateRepositoryProjectOption",
                                field("title", &O::Title, platform::json::Written::Always),
                                field("description", &O::Description),
                                field("private", &O::Private),
                                field("template_type", &O::TemplateType));
}

// Only present fields are sent.
struct UpdateRepositoryProjectOption {
  // Optional here though plain in the create record: an update that leaves it unset must not blank
  // the title.
  std::optional<std::string> Title;
  std::optional<std::string> Description;
  std::optional<bool> Private;
  std::optional<StateType> State;
};

// With no field marked Always, a record with nothing set becomes an empty JSON object.
template <std::same_as<UpdateRepositoryProjectOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields("UpdateRepositoryProjectOption", field("title", &O::Title),
                                field("description", &O::Description),
                                field("private", &O::Private), field("state", &O::State));
}

struct CreateProjectColumnOption {
  std::string Title;
  // Left out of the body when unset, while Title is sent even when empty.
  std::optional<std::string> Color;
};

template <std::same_as<CreateProjectColumnOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields("CreateProjectColumnOption",
                                field("title", &O::Title, platform::json::Written::Always),
                                field("color", &O::Color));
}

// Only present fields are sent.
struct UpdateProjectColumnOption {
  std::optional<std::string> Title;
  std::optional<std::string> Color;
  std::optional<bool> Default;
  // Optional so that 0 can be asked for, distinct from leaving the order alone.
  std::optional<int64_t> Sorting;
};

template <std::same_as<UpdateProjectColumnOption> O>
constexpr auto jsonFields(const O*) {
  using platform::json::field;
  return platform::json::fields("UpdateProjectColumnOption", field("title", &O::Title),
                                field("color", &O::Color), field("default", &O::Default),
                                field("sorting", &O::Sorting));
}

// Paging and filters of the project list: no defaults, "page" and "limit" only when
// positive, nothing written back.
struct ListRepositoryProjectsOptions {
  // 0 means unset, and query() drops negative values too.
  int64_t Page = 0;
  int64_t Limit = 0;
  // Sent under the key "q"; like State and Sort it is left out when empty and is otherwise passed
  // on unchecked.
  std::string Query;
  std::string State;
  std::string Sort;

  QueryValues query() const;
};

// What the service does with the tasks of a deleted column; absent fields send no key.
struct DeleteProjectColumnOptions {
  // Three states: unset sends nothing, true and false send task_action as that word.
  std::optional<bool> TaskAction;
  // Independent of TaskAction in query(): either can be sent without the other.
  std::optional<int64_t> MoveStatusID;

  QueryValues query() const;
};

// opts may be null, which sends no query. Callers with no use for keep can leave it out.
platform::Result<Reply<platform::json::List<Project>>> ListRepositoryProjects(
    const Client& c, const std::string& owner, const std::string& repo, const ListRepositoryProjectsOptions* opts,
    const platform::json::KeepEntries<Project>& keep = {});
platform::Result<Reply<Project>> CreateRepositoryProject(const Client& c, const std::string& owner,
                                                         const std::string& repo,
                                                         const CreateRepositoryProjectOption& opt);
// projectID must be positive; 0 or less fails with an error and no request is made. The same holds
// for the update, the delete and the column operations.
platform::Result<Reply<Project>> GetRepositoryProject(const Client& c, const std::string& owner,
                                                      const std::string& repo, int64_t projectID);
platform::Result<Reply<Project>> UpdateRepositoryProject(const Client& c, const std::string& owner,
                                                         const std::string& repo, int64_t projectID,
                                                         const UpdateRepositoryProjectOption& opt);
platform::Result<Response> DeleteRepositoryProject(const Client& c, const std::string& owner,
                                                   const std::string& repo, int64_t projectID);

platform::Result<Reply<ProjectColumn>> CreateProjectColumn(const Client& c, const std::string& owner,
                                                           const std::string& repo,
                                                           int64_t projectID,
                                                           const CreateProjectColumnOption& opt);
// columnID must be positive too and is checked before projectID.
platform::Result<Reply<ProjectColumn>> UpdateProjectColumn(const Client& c, const std::string& owner,
                                                           const std::string& repo,
                                                           int64_t projectID, int64_t columnID,
                                                           const UpdateProjectColumnOption& opt);
// Gives back the bare Response, with no record decoded from it; opts may be null.
platform::Result<Response> DeleteProjectColumn(const Client& c, const std::string& owner,
                                               const std::string& repo, int64_t projectID,
                                               int64_t columnID,
                                               const DeleteProjectColumnOptions* opts);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/projects.cpp.
#define TARNHOLD_PROJECTS_RECORDS(X) \
  X(tarnhold::ProjectColumn) \
  X(tarnhold::Project) \
  X(tarnhold::CreateRepositoryProjectOption) \
  X(tarnhold::UpdateRepositoryProjectOption) \
  X(tarnhold::CreateProjectColumnOption) \
  X(tarnhold::UpdateProjectColumnOption)
// A new record needs an entry in the list above; both this expansion and the one in the source
// file read it.
TARNHOLD_PROJECTS_RECORDS(TARN_JSON_EXTERN_CODEC)
