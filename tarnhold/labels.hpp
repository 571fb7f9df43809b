// Labels, milestones and issue types of a repository or organisation.
#pragma once

#include <cstdint>
#include <string>

#include "platform/json/record.hpp"
#include "tarnhold/types.hpp"

namespace tarnhold {

struct Label {
  int64_t ID = 0;
  std::string Name;
  std::string Color;
  std::string Description;
  bool Exclusive = false;
  bool IsArchived = false;
};

constexpr auto jsonFields(const Label*) {
  using platform::json::field;
  return platform::json::fields("Label", field("id", &Label::ID), field("name", &Label::Name),
                                field("color", &Label::Color),
                                field("description", &Label::Description),
                                field("exclusive", &Label::Exclusive),
                                field("is_archived", &Label::IsArchived));
}

struct Milestone {
  int64_t ID = 0;
  std::string Title;
  std::string Description;
  StateType State;
};

constexpr auto jsonFields(const Milestone*) {
  using platform::json::field;
  return platform::json::fields("Milestone", field("id", &Milestone::ID),
                                field("title", &Milestone::Title),
                                field("description", &Milestone::Description),
                                field("state", &Milestone::State));
}

struct IssueType {
  int64_t ID = 0;
  std::string Name;
  std::string Code;
  std::string Color;
};

constexpr auto jsonFields(const IssueType*) {
  using platform::json::field;
  return platform::json::fields("IssueType", field("id", &IssueType::ID),
                                field("name", &IssueType::Name), field("code", &IssueType::Code),
                                field("color", &IssueType::Color));
}

}  // namespace tarnhold
