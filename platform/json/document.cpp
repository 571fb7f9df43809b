#include "platform/json/document.hpp"

namespace platform::json {

void release(nlohmann::json& value) noexcept {
  // Empty arrays and objects, and scalars, are freed without a list of children.
  if (value.is_array()) {
    auto& items = value.get_ref<nlohmann::json::array_t&>();
    for (auto& item : items) release(item);
    items.clear();
  } else if (value.is_object()) {
    auto& members = value.get_ref<nlohmann::json::object_t&>();
    for (auto& [key, member] : members) release(member);
    members.clear();
  }
  value = nullptr;
}

}  // namespace platform::json
