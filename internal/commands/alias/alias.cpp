/*
 * Lists, adds and removes the aliases kept in the configuration file. Listing only loads that
 * file, while set and delete do their checks and their change inside one config::Update callback,
 * so that the decision rests on the same configuration that is changed. An error returned from the
 * callback ends the command before its success message. Command() ties the three handlers to their
 * names and flags.
 */
#include "internal/commands/alias/alias.hpp"

#include <fmt/format.h>

#include "internal/aliases/aliases.hpp"
#include "internal/commands/common/common.hpp"
#include "internal/config/config.hpp"
#include "platform/text/text.hpp"

namespace tarn::commands::alias {

namespace cli = platform::cli;
using platform::fail;
using common::NewCommand;
using platform::Result;
using platform::text::quote;

namespace {

Result<> runList(cli::Command& cmd) {
  if (cmd.NArg() > 0) return fail("alias list does not accept arguments");
  auto cfg = TRY(config::Load(TRY(aliases::ConfigPathForCommand(cmd))));
  std::vector<aliases::Entry> entries = aliases::SortedEntries(aliases::AliasesOf(cfg));
  // The rows, headed by their column names, make the table; the entries are passed along for the
  // JSON formats.
  common::Rows rows = {{"ALIAS", "EXPANSION"}};
  for (const auto& e : entries) rows.push_back({e.Name, e.Expansion});
  return common::RenderList(cmd, rows, entries);
}

Result<> runSet(cli::Command& cmd) {
  if (cmd.NArg() != 2) return fail("alias name and expansion are required");
  const std::string name = cmd.Arg(0);
  const std::string expansion = cmd.Arg(1);
  const std::string path = TRY(aliases::ConfigPathForCommand(cmd));
  TRY(config::Update(path, [&](config::Config& cfg) -> Result<> {
    const bool exists = cfg.GetAlias(name).has_value();
    const bool clobber = cmd.Bool("clobber");
    // The name test is skipped only when a stored alias is being replaced. Otherwise a
    // hand-written alias called like a command, say issue, could never be overwritten.
    if (!(exists && clobber)) TRY(aliases::ValidateName(cmd.root(), name));
    if (exists && !clobber) {
      return fail(fmt::format("alias {} already exists; use --clobber to overwrite it", quote(name)));
    }
    // The aliases are those stored before this change, so a new alias that starts with its own
    // name is refused here as unknown.
    TRY(aliases::ValidateExpansion(cmd.root(), aliases::AliasesOf(cfg), expansion));
    auto words = TRY_WRAP("parse alias expansion", aliases::Split(expansion));
    const std::string trimmedName = platform::text::trimSpace(name);
    // Matters when replacing: with foo already stored, "foo --json" passes the test above because
    // foo is a known alias, and only this comparison stops it.
    if (!words.empty() && words[0] == trimmedName) {
      return fail(fmt::format("alias {} cannot expand to itself", quote(trimmedName)));
    }
    return cfg.SetAlias(name, expansion);
  }));
  return common::Success(cmd, fmt::format("Added alias {}", quote(name)), aliases::Entry{name, expansion});
}

Result<> runDelete(cli::Command& cmd) {
  if (cmd.NArg() != 1) return fail("alias name is required");
  const std::string name = cmd.Arg(0);
  const std::string path = TRY(aliases::ConfigPathForCommand(cmd));
  // Declared outside the callback so that the removed text outlives it and can be reported below.
  std::string expansion;
  TRY(config::Update(path, [&](config::Config& cfg) -> Result<> {
    auto stored = cfg.GetAlias(name);
    if (!stored) return fail(fmt::format("alias {} not found", quote(name)));
    expansion = *stored;
    cfg.DeleteAlias(name);
    return {};
  }));
  return common::Success(cmd, fmt::format("Deleted alias {}", quote(name)), aliases::Entry{name, expansion});
}

}  // namespace

// Builds a fresh group on each call and hands its ownership to the caller.
std::unique_ptr<cli::Command> Command() {
  auto group = NewCommand(listing, {.description = "Create and manage safe shortcuts for tarn commands."});
  group->add(NewCommand({.name = "list", .aliases = {"ls"}, .usage = "List aliases", .action = runList}));
  group->add(NewCommand({.name = "set",
                         .usage = "Create an alias",
                         .argsUsage = "<alias> <expansion>",
                         .flags = {cli::boolFlag("clobber", "overwrite an existing alias")},
                         .action = runSet}));
  group->add(NewCommand({.name = "delete",
                         .aliases = {"rm"},
                         .usage = "Delete an alias",
                         .argsUsage = "<alias>",
                         .action = runDelete}));
  return group;
}

}  // namespace tarn::commands::alias
