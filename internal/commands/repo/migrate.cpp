/*
 * Starts a migration of a remote repository into Tarnhold and reports the state of one. The
 * migrate handler validates its flags, builds the request option and then either prints a preview
 * or creates the client and sends it. Secrets are named by environment variable and looked up only
 * for a real run. Both commands render their answer through the same row builder.
 */
#include <optional>

#include <fmt/format.h>

#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/repo/shared.hpp"
#include "internal/flags/flags.hpp"
#include "platform/fs/fs.hpp"
#include "platform/text/text.hpp"
#include "tarnhold/repositories.hpp"

namespace tarn::commands::repo {

namespace cli = platform::cli;
namespace text = platform::text;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

// Stands in for a secret in the preview. It is never sent, because the dry run returns before a
// client exists.
constexpr std::string_view redacted = "<redacted>";

common::Rows migrationRows(const tarnhold::RepositoryMigration& m) {
  return {{"REPOSITORY", "STATUS", "STATUS URL"},
          {m.Repository ? m.Repository->FullName : "", m.Status, m.StatusURL}};
}

// The value of the variable the user named; no name means no value.
Result<std::string> requiredEnvValue(const std::string& name) {
  const std::string trimmed = text::trimSpace(name);
  // Success with an empty string, so a migration that needs no credentials goes ahead.
  if (trimmed.empty()) return std::string();
  auto value = platform::fs::lookupEnv(trimmed);
  // A variable that was named must hold something, otherwise the migration would start without the
  // credential the user asked for. The message gives the variable's name, never a value.
  if (!value || value->empty()) return fail(fmt::format("environment variable {} is empty or unset", trimmed));
  return *value;
}

// Under a dry run the secrets are never read; the preview only says that one would be sent.
Result<tarnhold::MigrateRepositoryOption> migrateOption(const cli::Command& cmd, bool dryRun) {
  tarnhold::MigrateRepositoryOption option;
  option.Name = cmd.String("name");
  option.SourceURL = cmd.String("source-url");
  option.Description = cmd.String("description");
  option.LFSEndpoint = cmd.String("lfs-endpoint");
  option.Owner = cmd.String("owner");
  option.SourceType = cmd.String("source-type");
  option.SourceUsername = cmd.String("source-username");
  option.Private = givenBool(cmd, "private");
  option.PullRequests = givenBool(cmd, "pull-requests");
  option.Releases = givenBool(cmd, "releases");
  option.UseLFS = givenBool(cmd, "use-lfs");
  // These hold variable names, not the secrets, which therefore need not appear on the command
  // line.
  const std::string tokenEnv = cmd.String("source-token-env");
  const std::string passwordEnv = cmd.String("source-password-env");
  // Has to stay ahead of the lookups below: a preview works even when the named variables are not
  // set.
  if (dryRun) {
    if (!tokenEnv.empty()) option.SourceToken = redacted;
    if (!passwordEnv.empty()) option.SourcePassword = redacted;
    return option;
  }
  // The wrapper says which secret failed. The token is looked up first, so its error wins when
  // both variables are missing.
  option.SourceToken = TRY_WRAP("source token", requiredEnvValue(tokenEnv));
  option.SourcePassword = TRY_WRAP("source password", requiredEnvValue(passwordEnv));
  return option;
}

Result<> runMigrate(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  // Trimming serves the test alone: a name of blanks is refused, but an accepted value goes into
  // the request as typed.
  if (text::trimSpace(cmd.String("name")).empty() || text::trimSpace(cmd.String("source-url")).empty()) {
    return fail("--name and --source-url are required");
  }
  // An unknown source type is refused before any secret is read or a client is created.
  TRY(validateEnumFlags(cmd, {{"source-type", {"git", "github", "gitea", "gitlab"}}}));
  const bool dryRun = common::DryRun(cmd);
  auto option = TRY(migrateOption(cmd, dryRun));
  // The preview leaves before SDK is called, so it opens no client and sends nothing. Its body
  // comes from the same option a real run would send, apart from the placeholders.
  if (dryRun) {
    return common::RenderDryRun(cmd, {.DryRun = true,
                                      .Command = "repo migrate",
                                      .Method = "POST",
                                      .Path = "/repos/migrate",
                                      .Body = TRY(common::dryRunBody(option))});
  }
  auto client = TRY(common::SDK(cmd));
  auto migration = TRY(tarnhold::MigrateRepository(client, option)).Value;
  return common::RenderList(cmd, migrationRows(migration), migration);
}

Result<> runMigrationStatus(cli::Command& cmd) {
  TRY(common::RequireNoArgs(cmd));
  auto rc = TRY(repoAndSDK(cmd));
  auto migration = TRY(tarnhold::GetRepositoryMigrationStatus(rc.Client, rc.Repo.Owner, rc.Repo.Name)).Value;
  return common::RenderList(cmd, migrationRows(migration), migration);
}

}  // namespace

CommandPtr migrateCommand() {
  auto sourceType = cli::stringFlag("source-type", "source type: git, github, gitea, or gitlab");
  // The default must be set before the flag is moved into the list below. With --source-type
  // omitted the migration uses git.
  sourceType.defaultValue = "git";
  return NewCommand({.name = "migrate",
                     .usage = "Migrate a remote repository into Tarnhold",
                     .flags = {cli::stringFlag("name", "destination repository name"),
                               cli::stringFlag("source-url", "source repository URL"), std::move(sourceType),
                               cli::stringFlag("owner", "destination owner"), cli::stringFlag("description", ""),
                               cli::boolFlag("private", ""), cli::boolFlag("pull-requests", ""),
                               cli::boolFlag("releases", ""), cli::stringFlag("lfs-endpoint", ""),
                               cli::boolFlag("use-lfs", ""), cli::stringFlag("source-username", ""),
                               cli::stringFlag("source-token-env", "environment variable containing the source token"),
                               cli::stringFlag("source-password-env",
                                               "environment variable containing the source password"),
                               flags::DryRun()},
                     .action = runMigrate});
}

CommandPtr migrationStatusCommand() {
  return NewCommand(
      {.name = "migration-status", .usage = "Show repository migration status", .action = runMigrationStatus});
}

}  // namespace tarn::commands::repo
