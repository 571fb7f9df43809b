#include "internal/commands/lectoria/lectoria.hpp"

#include <string>

#include "internal/commands/common/actions.hpp"
#include "internal/commands/common/common.hpp"
#include "tarnhold/lectoria.hpp"

namespace tarn::commands::lectoria {

namespace cli = platform::cli;
using common::NewCommand;
using platform::Result;

namespace {

// The id is passed on as typed: the service decides what an assignment id looks like.
Result<> runAssignment(cli::Command& cmd) {
  const std::string id = TRY(common::requiredArg(cmd, 0, "assignment id"));
  const auto client = TRY(common::SDK(cmd));
  const auto assignment = TRY(tarnhold::GetAssignment(client, id)).Value;
  return common::JSON(cmd, assignment);
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {});
  group->add(NewCommand({.name = "assignment",
                         .usage = "Get assignment",
                         .argsUsage = "<assignment-id>",
                         .action = runAssignment}));
  return group;
}

}  // namespace tarn::commands::lectoria
