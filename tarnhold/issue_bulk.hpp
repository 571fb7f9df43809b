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

constexpr auto jsonFields(const BulkDeleteIssuesOption*) {
  using platform::json::field;
  return platform::json::fields("BulkDeleteIssuesOption",
                                field("data", &BulkDeleteIssuesOption::IssueIDs),
                                field("exclude_issue_ids", &BulkDeleteIssuesOption::ExcludeIssueIDs));
}

// One JSON object whose keys are the map's (sorted) and whose values go exactly as held;
// nothing is added.
using BulkUpdateIssuesOption = std::map<std::string, platform::json::RawJSON>;

struct IssueBulkSelection {
  platform::json::List<int64_t> IssueIDs;
  platform::json::List<int64_t> ExcludeIssueIDs;
};

constexpr auto jsonFields(const IssueBulkSelection*) {
  using platform::json::field;
  return platform::json::fields("IssueBulkSelection", field("issue_ids", &IssueBulkSelection::IssueIDs),
                                field("exclude_issue_ids", &IssueBulkSelection::ExcludeIssueIDs));
}

struct GetIssueBulkValuesOption {
  IssueBulkSelection Data;
};

constexpr auto jsonFields(const GetIssueBulkValuesOption*) {
  using platform::json::field;
  return platform::json::fields("GetIssueBulkValuesOption",
                                field("data", &GetIssueBulkValuesOption::Data,
                                      platform::json::Written::Always));
}

struct IssueBulkSummary {
  int64_t ID = 0;
  int64_t Number = 0;
  std::string Title;
};

constexpr auto jsonFields(const IssueBulkSummary*) {
  using platform::json::field;
  using platform::json::Written;
  using S = IssueBulkSummary;
  return platform::json::fields("IssueBulkSummary", field("id", &S::ID, Written::Always),
                                field("number", &S::Number, Written::Always),
                                field("title", &S::Title, Written::Always));
}

struct IssueBulkFieldError {
  std::string Field;
  std::string Message;
  std::string Reason;
};

constexpr auto jsonFields(const IssueBulkFieldError*) {
  using platform::json::field;
  using platform::json::Written;
  using E = IssueBulkFieldError;
  return platform::json::fields("IssueBulkFieldError", field("field", &E::Field, Written::Always),
                                field("message", &E::Message, Written::Always),
                                field("reason", &E::Reason, Written::Always));
}

struct IssueBulkFailure {
  IssueBulkSummary Issue;
  platform::json::List<IssueBulkFieldError> Errors;
};

constexpr auto jsonFields(const IssueBulkFailure*) {
  using platform::json::field;
  using platform::json::Written;
  return platform::json::fields("IssueBulkFailure",
                                field("issue", &IssueBulkFailure::Issue, Written::Always),
                                field("errors", &IssueBulkFailure::Errors, Written::Always));
}

// The issues that failed; a 2xx answer with failures is still a success here.
struct IssueBulkResult {
  platform::json::List<IssueBulkFailure> Data;
};

constexpr auto jsonFields(const IssueBulkResult*) {
  using platform::json::field;
  return platform::json::fields("IssueBulkResult",
                                field("data", &IssueBulkResult::Data, platform::json::Written::Always));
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

constexpr auto jsonFields(const IssueBulkValues*) {
  using platform::json::field;
  using platform::json::Written;
  using V = IssueBulkValues;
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
