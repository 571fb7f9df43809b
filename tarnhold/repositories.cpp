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

Result<> Codec<tarnhold::Repository>::decode(Reader& in, tarnhold::Repository& repo) {
  return decodeFields(in, repo, [&](std::string_view key) -> Result<bool> {
    if (key != "owner") return false;
    Kind kind = TRY(in.peek());
    if (kind == Kind::Null) {
      // Null after an earlier owner key: the last one wins, as in the document form.
      TRY(in.null());
      repo.Owner.reset();
      return true;
    }
    tarnhold::User user;
    if (kind == Kind::String) {
      TRY(in.string(user.Login));
    } else {
      TRY(decodeMember(in, "Repository", "owner", user));
    }
    repo.Owner = std::move(user);
    return true;
  });
}

}  // namespace platform::json
