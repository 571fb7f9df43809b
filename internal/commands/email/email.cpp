/*
 * Builds the `email` command group, which lists, adds and deletes addresses through the Tarnhold
 * client that common::SDK creates from the command. List and add share one header and one row
 * function, so their tables look alike. Add and delete send all their addresses in a single client
 * call, after checking that at least one was given.
 */
#include "internal/commands/email/email.hpp"

#include <string>
#include <vector>

#include "internal/commands/common/common.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "tarnhold/emails.hpp"

namespace tarn::commands::email {

namespace cli = platform::cli;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

struct deletedPayload {
  std::vector<std::string> Deleted;
};

constexpr auto jsonFields(const deletedPayload*) {
  using namespace platform::json;
  return fields("deletedPayload", field("deleted", &deletedPayload::Deleted, Written::Always));
}

// The static is built on the first call and lives until the program ends, so handing out a
// reference is valid.
const std::vector<std::string>& emailHeader() {
  static const std::vector<std::string> header{"EMAIL", "PRIMARY", "VERIFIED", "VISIBILITY"};
  return header;
}

// The cells must keep the order of emailHeader. An address with only its name set gives "false",
// "false" and an empty visibility.
std::vector<std::string> emailRow(const tarnhold::Email& e) {
  return {e.Email, e.Primary ? "true" : "false", e.Verified ? "true" : "false", e.Visibility};
}

common::Rows emailRows(const platform::json::List<tarnhold::Email>& emails) {
  return common::rowsOf(emailHeader(), emails, emailRow);
}

// Callers run this before common::SDK, so a missing argument is reported even when no token is
// configured.
Result<std::vector<std::string>> addresses(const cli::Command& cmd) {
  if (cmd.NArg() == 0) return fail("at least one email is required");
  return cmd.args();
}

Result<> runList(cli::Command& cmd) {
  const auto client = TRY(common::SDK(cmd));
  // The options arrive by value, so each fetch can pass the address of its own copy to the client.
  auto fetch = [&](tarnhold::ListOptions opts, const auto& keep) {
    return common::pageOf(tarnhold::ListUserEmails(client, &opts, keep));
  };
  return common::RenderFetchedList(cmd, fetch, emailHeader(), emailRow);
}

Result<> runAdd(cli::Command& cmd) {
  const auto emails = TRY(addresses(cmd));
  const auto client = TRY(common::SDK(cmd));
  const auto added = TRY(tarnhold::AddUserEmails(client, emails)).Value;
  // The rows feed the table and the items the JSON, both taken from the service's reply rather
  // than from the arguments.
  return common::RenderList(cmd, emailRows(added), common::itemsOf(added));
}

Result<> runDelete(cli::Command& cmd) {
  auto emails = TRY(addresses(cmd));
  const auto client = TRY(common::SDK(cmd));
  TRY(tarnhold::DeleteUserEmails(client, emails));
  // The addresses are moved only after the request has used them; the payload lists what was asked
  // for, not a reply.
  return common::Success(cmd, "Deleted email address", deletedPayload{std::move(emails)});
}

}  // namespace

std::unique_ptr<cli::Command> Command() {
  // With runList as the group's own action, a bare `email` lists the addresses too.
  auto group = NewCommand(listing, {.action = runList});
  group->add(NewCommand({.name = "list", .usage = "List user emails", .flags = flags::PaginationFlags(),
                         .action = runList}));
  group->add(NewCommand({.name = "add",
                         .usage = "Add user email addresses",
                         .argsUsage = "<email> [email...]",
                         .action = runAdd}));
  group->add(NewCommand({.name = "delete",
                         .aliases = {"rm"},
                         .usage = "Delete user email addresses",
                         .argsUsage = "<email> [email...]",
                         .action = runDelete}));
  return group;
}

}  // namespace tarn::commands::email
