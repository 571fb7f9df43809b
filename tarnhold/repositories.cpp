#include "tarnhold/repositories.hpp"

#include "platform/json/decode.hpp"

namespace platform::json {

Result<> Codec<tarnhold::Repository>::decode(const nlohmann::json& doc, tarnhold::Repository& repo) {
  TRY(decodeFields(doc, repo, "owner"));
  if (!doc.is_object()) return {};
  auto owner = doc.find("owner");
  if (owner == doc.end() || owner->is_null()) return {};
  tarnhold::User user;
  if (owner->is_string()) {
    user.Login = owner->get<std::string>();
  } else {
    TRY(decodeMember(doc, "Repository", "owner", user));
  }
  repo.Owner = std::move(user);
  return {};
}

}  // namespace platform::json
