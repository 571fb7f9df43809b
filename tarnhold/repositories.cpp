#include "tarnhold/repositories.hpp"

#include "platform/json/decode.hpp"

namespace platform::json {

Result<> Codec<tarnhold::Repository>::decode(Reader& in, tarnhold::Repository& repo) {
  return decodeFields(in, repo, [&](std::string_view key) -> Result<bool> {
    if (key != "owner") return false;
    Kind kind = TRY(in.peek());
    if (kind == Kind::Null) {
      // Null after an earlier owner key: the last one wins.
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
