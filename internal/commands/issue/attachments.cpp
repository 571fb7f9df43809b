// Files attached to an issue or to one's own comment: list, upload one local file, delete
// one, and (issues only) download one by UUID to a new file or standard output. The target
// checks and previews build no client; a download never overwrites and never leaves a
// partial file behind.
#include <filesystem>

#include <fmt/format.h>

#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/commands/issue/shared.hpp"
#include "internal/flags/flags.hpp"
#include "platform/fs/fs.hpp"
#include "platform/text/text.hpp"

namespace tarn::commands::issue {

namespace cli = platform::cli;
using common::NewCommand;
using platform::fail;
using platform::Result;

namespace {

// What a finished download reports through common::Success. Bytes is the size found on disk, not
// one announced by the service.
struct downloaded {
  int64_t Bytes = 0;
  std::string Path;
  std::string UUID;
};

// The unnamed pointer is never read; its type alone selects this overload for the JSON code.
constexpr auto jsonFields(const downloaded*) {
  using namespace platform::json;
  return fields("downloaded", field("bytes", &downloaded::Bytes, Written::Always),
                field("path", &downloaded::Path, Written::Always),
                field("uuid", &downloaded::UUID, Written::Always));
}

struct uploadFile {
  std::string File;
};

constexpr auto jsonFields(const uploadFile*) {
  using namespace platform::json;
  return fields("uploadFile", field("file", &uploadFile::File, Written::Always));
}

// The body shown by an upload preview, such as {"attachment":{"file":"log.txt"}}. It names the
// file as typed and holds none of its contents, so a preview needs no readable file.
struct uploadPreview {
  uploadFile Attachment;
};

constexpr auto jsonFields(const uploadPreview*) {
  using namespace platform::json;
  return fields("uploadPreview", field("attachment", &uploadPreview::Attachment, Written::Always));
}

struct AttachmentTarget {
  flags::RepoRef Repo;
  int64_t ID = 0;  // issue number or comment ID
};

// Reads what the attachment commands other than download have in common: the repository and the
// issue or comment ID. `count` is the number of arguments expected beyond resolved.Offset, so with
// an offset of 0 a delete passes 2 and "delete 4" is refused. The count is checked before the ID
// is parsed, so a wrong number of arguments is reported ahead of a malformed ID.
Result<AttachmentTarget> attachmentTarget(const cli::Command& cmd, size_t count) {
  auto resolved = TRY(flags::ResolveRepo(cmd));
  if (cmd.NArg() != count + resolved.Offset) {
    return fail(fmt::format(
        "expected {} arguments: issue number or comment ID, followed by attachment ID for deletion", count));
  }
  int64_t id = TRY(positiveArg(cmd, resolved.Offset, "issue number or comment ID"));
  return AttachmentTarget{std::move(resolved.Repo), id};
}

// Shared by list, upload and delete, so all three print alike. The first row is the table header;
// JSON output takes the items themselves instead of the rows. An empty list prints as [] in JSON.
Result<> renderAttachments(cli::Command& cmd, const platform::json::List<tarnhold::IssueAttachment>& list) {
  common::Rows rows = {{"ID", "UUID", "NAME", "SIZE"}};
  for (const auto& a : platform::json::present(list)) {
    rows.push_back({std::to_string(a.ID), a.UUID, a.Name, std::to_string(a.Size)});
  }
  return common::RenderList(cmd, rows, common::itemsOf(list));
}

// Makes no separate attachments request: the list is a field of the issue or comment, so one fetch
// of that object is enough. The target is checked before the client is built, so a bad argument is
// reported even without a token.
Result<> runAttachmentsList(cli::Command& cmd, bool comment) {
  auto target = TRY(attachmentTarget(cmd, 1));
  auto client = TRY(common::SDK(cmd));
  const auto& repo = target.Repo;
  if (comment) {
    auto reply = TRY(tarnhold::GetIssueComment(client, repo.Owner, repo.Name, target.ID));
    return renderAttachments(cmd, reply.Value.Attachments);
  }
  auto reply = TRY(tarnhold::GetIssue(client, repo.Owner, repo.Name, target.ID));
  return renderAttachments(cmd, reply.Value.Attachments);
}

// Handles both upload and delete. The order matters: arguments and flags first, then the preview,
// then the local file, and the client last. A mistake that can be found locally therefore costs no
// login and no request.
Result<> runAttachmentMutation(cli::Command& cmd, bool comment) {
  // The command's own name decides the branch. Renaming "delete" in attachmentsCommand without
  // changing this line would send deletions down the upload path.
  const bool remove = cmd.name == "delete";
  auto target = TRY(attachmentTarget(cmd, remove ? 2 : 1));
  int64_t attachmentID = 0;
  if (remove) {
    attachmentID = TRY(positiveArg(cmd, 1, "attachment ID"));
    // A preview changes nothing, so it needs no --yes. Both IDs are parsed by now, so a bad ID is
    // reported before the missing confirmation.
    if (!common::DryRun(cmd) && !cmd.Bool("yes")) return fail("--yes is required to delete an attachment");
  }
  const std::string file = remove ? std::string() : cmd.String("file");  // delete has no --file
  if (!remove) {
    // Only "-" itself would mean standard input; " - " is a file name like any other.
    if (platform::text::trimSpace(file).empty() || file == "-") return fail("--file must select a local file");
  }

  const auto& repo = target.Repo;
  // Used for the preview only; the tarnhold calls below are not given this path. If a route
  // changes, both places have to follow. Comment 31 in acme/tools gives
  // /repos/acme/tools/issues/comments/31/attachments.
  const std::string collection =
      comment ? fmt::format("/repos/{}/{}/issues/comments/{}/attachments", repo.Owner, repo.Name, target.ID)
              : issueItemPath(repo, target.ID) + "/attachments";
  const std::string commandText = std::string(comment ? "issue comments attachments " : "issue attachments ") + cmd.name;
  // Returns before the file is opened or a client is built, so a preview works without a token and
  // with a file that does not exist.
  if (common::DryRun(cmd)) {
    common::DryRunPreview preview{.DryRun = true,
                                  .Command = commandText,
                                  .Method = remove ? "DELETE" : "POST",
                                  .Path = remove ? collection + "/" + std::to_string(attachmentID) : collection,
                                  .Repo = common::DryRunRepoFromRef(repo)};
    if (!remove) preview.Body = TRY(common::dryRunBody(uploadPreview{{file}}));
    return common::RenderDryRun(cmd, std::move(preview));
  }

  // Stays null for a delete. For an upload, `part` below shares ownership as its Reader.
  std::shared_ptr<platform::fs::File> upload;
  if (!remove) {
    // Its kind is read before anything waits on it: a FIFO without a writer is refused at once.
    auto opened = platform::fs::File::openRegular(file);
    // Only this kind of failure is reworded to name the flag. Others, such as a missing file, go
    // through the TRY below with their own "open ..." text.
    if (!opened && opened.error().as<platform::fs::NotRegularFile>() != nullptr) {
      return fail("--file must be a regular file");
    }
    upload = TRY(std::move(opened));
  }
  // From here the upload file closes with `upload`, on every way out.
  auto client = TRY(common::SDK(cmd));
  // The service answers both an upload and a delete with a list of attachments, so the result is
  // shown without a second request.
  platform::json::List<tarnhold::IssueAttachment> remaining;
  if (remove) {
    remaining = comment ? TRY(tarnhold::DeleteIssueCommentAttachment(client, repo.Owner, repo.Name, target.ID,
                                                                     attachmentID)).Value
                        : TRY(tarnhold::DeleteIssueAttachment(client, repo.Owner, repo.Name, target.ID,
                                                              attachmentID)).Value;
  } else {
    // Only the base name is sent: docs/report.pdf goes out as report.pdf, which keeps local
    // directories out of the request.
    tarnhold::MultipartFile part{.FieldName = "attachment", .FileName = platform::fs::baseName(file), .Reader = upload};
    remaining = comment ? TRY(tarnhold::UploadIssueCommentAttachment(client, repo.Owner, repo.Name, target.ID, part)).Value
                        : TRY(tarnhold::UploadIssueAttachment(client, repo.Owner, repo.Name, target.ID, part)).Value;
  }
  return renderAttachments(cmd, remaining);
}

// Streams into the new file, flushed within the step so that a failed write is a failed
// download and the size read afterwards is what reached the disk.
Result<> downloadInto(const tarnhold::Client& client, const std::string& uuid, platform::fs::OutFile& out) {
  TRY(tarnhold::DownloadIssueAttachment(client, uuid, &out.stream()));
  return platform::fs::flushAll(out.stream());
}

// Resolves no repository, since the UUID alone addresses the attachment; the command therefore
// works outside a git checkout. Flags are checked first, then the client is built, and only then
// is the destination created, so a missing token leaves no empty file.
Result<> runAttachmentDownload(cli::Command& cmd) {
  if (cmd.NArg() != 1 || platform::text::trimSpace(cmd.Arg(0)).empty()) {
    return fail("exactly one attachment UUID is required");
  }
  // Trimming above serves only to refuse a blank argument; the UUID is sent as typed.
  const std::string uuid = cmd.Arg(0);
  const std::string path = cmd.String("output-file");
  if (path.empty()) return fail("--output-file must select a file or -");
  // The raw bytes and the JSON result would both go to standard output and spoil each other.
  if (flags::WantsJSONOutput(cmd) && path == "-") {
    return fail("JSON download requires --output-file with a file destination");
  }
  auto client = TRY(common::SDK(cmd));
  // Prints no success message here, because standard output must hold nothing but the attachment's
  // bytes.
  if (path == "-") {
    TRY(tarnhold::DownloadIssueAttachment(client, uuid, &common::Writer(cmd)));
    return {};
  }

  // Fails if the path exists, before the service is asked for anything. Mode 0600 leaves the new
  // file readable and writable by its owner only.
  auto out = TRY(platform::fs::OutFile::createExclusive(path, 0600));
  // The file is closed before it is removed, as Windows generally refuses to delete an open one.
  // Errors from this cleanup are dropped so that the caller sees why the download failed.
  if (auto got = downloadInto(client, uuid, *out); !got) {
    (void)out->close();
    (void)platform::fs::remove(path);
    return got;
  }
  // Reached only after the whole body has been written and flushed.
  out->keep();
  std::error_code ec;
  const std::u8string utf8(path.begin(), path.end());  // our paths are UTF-8, also on Windows
  // The file is still open here; the size is right because downloadInto has already flushed the
  // stream. The error_code form reports a failure as a Result and does not throw.
  const auto size = std::filesystem::file_size(std::filesystem::path(utf8), ec);
  if (ec) return fail(fmt::format("stat {}: {}", path, ec.message()));
  // Closing can still report a failed write, so it is checked before success is printed.
  TRY(out->close());
  return common::Success(cmd, "Downloaded attachment",
                         downloaded{.Bytes = static_cast<int64_t>(size), .Path = path, .UUID = uuid});
}

}  // namespace

// Builds the same group for issues and for comments. `comment` selects the wording, the target's
// meaning and the service calls, and leaves out download for comments.
std::unique_ptr<cli::Command> attachmentsCommand(bool comment) {
  const std::string target = comment ? "<comment-id>" : "<number>";
  // Under issue, the group's listing names it.
  auto group = comment ? NewCommand({.name = "attachments", .usage = "Work with attachments of your own issue comment"})
                       : NewCommand({});
  // `comment` is captured by value because the action runs after this function has returned.
  auto mutation = [comment](cli::Command& cmd) { return runAttachmentMutation(cmd, comment); };
  group->add(NewCommand({.name = "list",
                         .usage = "List attachments",
                         .argsUsage = target,
                         .action = [comment](cli::Command& cmd) { return runAttachmentsList(cmd, comment); }}));
  group->add(NewCommand({.name = "upload",
                         .usage = "Upload one file",
                         .argsUsage = target,
                         .flags = {cli::pathFlag("file", "local file to upload"), flags::DryRun()},
                         .action = mutation}));
  group->add(NewCommand({.name = "delete",
                         .usage = "Delete an attachment and list remaining files",
                         .argsUsage = target + " <attachment-id>",
                         .flags = {cli::boolFlag("yes", "", {"y"}), flags::DryRun()},
                         .action = mutation}));
  if (!comment) {
    // The default of "-" sends the bytes to standard output, so plain --json without --output-file
    // is refused by runAttachmentDownload.
    group->add(NewCommand(
        {.name = "download",
         .usage = "Download by UUID; JSON requires a new file destination",
         .argsUsage = "<uuid>",
         .flags = {withDefault(cli::pathFlag("output-file", "new destination file, or - for binary stdout"), "-")},
         .action = runAttachmentDownload}));
  }
  return group;
}

}  // namespace tarn::commands::issue
