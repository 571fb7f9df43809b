// Bulk changes to many issues of one repository in one request: delete, update with a
// free-form JSON object, and the values the selected issues carry. Issues are chosen by
// internal IDs in the body and by the filters (IssueBulkFilters, tarnhold/issues.hpp) in
// the query.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/issues.hpp"
#include "tarnhold/labels.hpp"
#include "tarnhold/projects.hpp"
#include "tarnhold/types.hpp"
#include "tarnhold/users.hpp"

namespace tarnhold {

// The IDs to delete travel under "data".
struct BulkDeleteIssuesOption {
  platform::json::List<int64_t> IssueIDs;
  platform::json::List<int64_t> ExcludeIssueIDs;
};

template <std::same_as<BulkDeleteIssuesOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("BulkDeleteIssuesOption",
                                field("data", &R::IssueIDs),
                                field("exclude_issue_ids", &R::ExcludeIssueIDs));
}

// One JSON object whose keys are the map's (sorted) and whose values go exactly as held;
// nothing is added.
using BulkUpdateIssuesOption = std::map<std::string, platform::json::RawJSON>;

struct IssueBulkSelection {
  platform::json::List<int64_t> IssueIDs;
  platform::json::List<int64_t> ExcludeIssueIDs;
};

template <std::same_as<IssueBulkSelection> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("IssueBulkSelection", field("issue_ids", &R::IssueIDs),
                                field("exclude_issue_ids", &R::ExcludeIssueIDs));
}

struct GetIssueBulkValuesOption {
  IssueBulkSelection Data;
};

template <std::same_as<GetIssueBulkValuesOption> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("GetIssueBulkValuesOption",
                                field("data", &R::Data,
                                      platform::json::Written::Always));
}

struct IssueBulkSummary {
  int64_t ID = 0;
  int64_t Number = 0;
  std::string Title;
};

template <std::same_as<IssueBulkSummary> S>
constexpr auto jsonFields(const S*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields("IssueBulkSummary", field("id", &S::ID, Written::Always),
                                field("number", &S::Number, Written::Always),
                                field("title", &S::Title, Written::Always));
}

struct IssueBulkFieldError {
  std::string Field;
  std::string Message;
  std::string Reason;
};

template <std::same_as<IssueBulkFieldError> E>
constexpr auto jsonFields(const E*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields("IssueBulkFieldError", field("field", &E::Field, Written::Always),
                                field("message", &E::Message, Written::Always),
                                field("reason", &E::Reason, Written::Always));
}

struct IssueBulkFailure {
  IssueBulkSummary Issue;
  platform::json::List<IssueBulkFieldError> Errors;
};

template <std::same_as<IssueBulkFailure> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields("IssueBulkFailure",
                                field("issue", &R::Issue, Written::Always),
                                field("errors", &R::Errors, Written::Always));
}

// The issues that failed; a 2xx answer with failures is still a success here.
struct IssueBulkResult {
  platform::json::List<IssueBulkFailure> Data;
};

template <std::same_as<IssueBulkResult> R>
constexpr auto jsonFields(const R*) {
  using platform::json::field;
  return platform::json::fields("IssueBulkResult",
                                field("data", &R::Data, platform::json::Written::Always));
}

struct IssueBulkValues {
  platform::json::List<User> Assignees;
  platform::json::List<std::string> DueDates;
  bool HasEmptyAssignees = false;
  bool HasEmptyLabels = false;
  bool HasEmptyProjects = false;
  platform::json::List<IssueType> IssueTypes;
  platform::json::List<Label> Labels;
  platform::json::List<Project> Projects;
  platform::json::List<StateType> States;
};

template <std::same_as<IssueBulkValues> V>
constexpr auto jsonFields(const V*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields(
      "IssueBulkValues", field("assignees", &V::Assignees, Written::Always),
      field("due_dates", &V::DueDates, Written::Always),
      field("has_empty_assignees", &V::HasEmptyAssignees, Written::Always),
      field("has_empty_labels", &V::HasEmptyLabels, Written::Always),
      field("has_empty_projects", &V::HasEmptyProjects, Written::Always),
      field("issue_types", &V::IssueTypes, Written::Always),
      field("labels", &V::Labels, Written::Always),
      field("projects", &V::Projects, Written::Always),
      field("states", &V::States, Written::Always));
}

// A null `filters` sends no query. The library makes no check of the IDs and needs no
// selection: with none the body is {}.
platform::Result<Reply<IssueBulkResult>> BulkDeleteIssues(const Client& c, const std::string& owner,
                                                          const std::string& repo,
                                                          const IssueBulkFilters* filters,
                                                          const std::vector<int64_t>& issueIDs,
                                                          const std::vector<int64_t>& excludeIssueIDs);
// A null `update` is refused with "tarnhold: bulk issue update requires a JSON object";
// an empty one is sent as {}.
platform::Result<Reply<IssueBulkResult>> BulkUpdateIssues(const Client& c, const std::string& owner,
                                                          const std::string& repo,
                                                          const BulkUpdateIssuesOption* update,
                                                          const IssueBulkFilters* filters);
// A read sent as POST; with no IDs the body is {"data":{}}.
platform::Result<Reply<IssueBulkValues>> GetIssueBulkValues(const Client& c, const std::string& owner,
                                                            const std::string& repo,
                                                            const IssueBulkFilters* filters,
                                                            const std::vector<int64_t>& issueIDs,
                                                            const std::vector<int64_t>& excludeIssueIDs);

}  // namespace tarnhold

// The records' codecs, compiled once in tarnhold/issue_bulk.cpp.
#define TARNHOLD_ISSUE_BULK_RECORDS(X) \
  X(tarnhold::BulkDeleteIssuesOption) \
  X(tarnhold::IssueBulkSelection) \
  X(tarnhold::GetIssueBulkValuesOption) \
  X(tarnhold::IssueBulkSummary) \
  X(tarnhold::IssueBulkFieldError) \
  X(tarnhold::IssueBulkFailure) \
  X(tarnhold::IssueBulkResult) \
  X(tarnhold::IssueBulkValues)
TARNHOLD_ISSUE_BULK_RECORDS(TARN_JSON_EXTERN_CODEC)
