/*
 * Fetches the signed-in account and renders it; TRY returns an error from making the client or
 * from the request before anything is printed.
 */
#include "internal/commands/whoami/whoami.hpp"

#include "internal/commands/common/common.hpp"
#include "tarnhold/users.hpp"

namespace tarn::commands::whoami {

namespace cli = platform::cli;
using platform::Result;

namespace {

Result<> run(cli::Command& command) {
  const tarnhold::Client client = TRY(common::SDK(command));
  const auto user = TRY(tarnhold::GetAuthenticatedUser(client)).Value;
  // The first row is the heading; JSON output comes from the user itself.
  const common::Rows rows = {{"LOGIN", "NAME", "EMAIL"}, {user.Login, user.Name, user.Email}};
  return common::RenderList(command, rows, user);
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  return common::NewCommand(listing, {.action = run});
}

}  // namespace tarn::commands::whoami
