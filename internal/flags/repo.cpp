#include "internal/flags/repo.hpp"

#include "platform/http/url.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"

namespace tarn::flags {

using platform::fail;
using platform::Result;
using platform::text::quote;
using platform::text::trimSpace;

GitRepositoryResolver defaultRepositoryDetector = DetectCurrentGitRepository;

std::string RepoRef::String() const {
  if (Owner.empty() || Name.empty()) return "";
  return Owner + "/" + Name;
}

namespace {

constexpr const char* kRepoRequired =
    "repository is required; use -R owner/repo, set TARNHOLD_REPO, or run in a git repository";

Result<ResolvedRepo> fromFlags(const platform::cli::Command& command, bool useArgument,
                               const GitRepositoryResolver& resolver) {
  const std::string argument = useArgument ? trimSpace(command.Arg(0)) : std::string();
  const std::string owner = trimSpace(command.String("owner"));
  const std::string repo = trimSpace(command.String("repo"));
  if (!argument.empty()) {
    return ResolvedRepo{TRY(ParseRepo(argument, owner, repo)), 1};
  }
  if (!owner.empty() || !repo.empty()) {
    return ResolvedRepo{TRY(ParseRepo("", owner, repo)), 0};
  }
  const GitRepositoryResolver& detect = resolver ? resolver : defaultRepositoryDetector;
  if (!detect) return ResolvedRepo{TRY(DetectCurrentGitRepository()), 0};
  return ResolvedRepo{TRY(detect()), 0};
}

}  // namespace

Result<ResolvedRepo> ResolveRepo(const platform::cli::Command& command) {
  return fromFlags(command, false, nullptr);
}
Result<ResolvedRepo> ResolveRepoWith(const platform::cli::Command& command,
                                     const GitRepositoryResolver& resolver) {
  return fromFlags(command, false, resolver);
}
Result<ResolvedRepo> ResolveRepoContext(const platform::cli::Command& command) {
  return fromFlags(command, false, nullptr);
}
Result<ResolvedRepo> ResolveRepoContextWith(const platform::cli::Command& command,
                                            const GitRepositoryResolver& resolver) {
  return fromFlags(command, false, resolver);
}
Result<ResolvedRepo> ResolveExplicitRepo(const platform::cli::Command& command) {
  return fromFlags(command, true, nullptr);
}
Result<ResolvedRepo> ResolveExplicitRepoWith(const platform::cli::Command& command,
                                             const GitRepositoryResolver& resolver) {
  return fromFlags(command, true, resolver);
}

Result<RepoRef> ParseRepo(std::string_view rawArgument, std::string_view rawOwner,
                          std::string_view rawRepo) {
  std::string argument = trimSpace(rawArgument);
  std::string owner = trimSpace(rawOwner);
  std::string repo = trimSpace(rawRepo);
  bool repoHasOwner = repo.find('/') != std::string::npos;

  if (!argument.empty()) {
    RepoRef ref = TRY(parseRepoRef(argument));
    if (!owner.empty() && owner != ref.Owner) {
      return fail("repository owner " + quote(ref.Owner) + " conflicts with owner " + quote(owner));
    }
    if (repoHasOwner) {
      RepoRef other = TRY(parseRepoRef(repo));
      if (other.Owner == ref.Owner && other.Name == ref.Name) return ref;
      return fail("repository " + quote(ref.Owner + "/" + ref.Name) + " conflicts with repo " +
                  quote(other.Owner + "/" + other.Name));
    }
    if (!repo.empty() && repo != ref.Name) {
      return fail("repository name " + quote(ref.Name) + " conflicts with repo " + quote(repo));
    }
    return ref;
  }
  if (repoHasOwner) {
    RepoRef ref = TRY(parseRepoRef(repo));
    if (!owner.empty() && owner != ref.Owner) {
      return fail("repository owner " + quote(ref.Owner) + " conflicts with owner " + quote(owner));
    }
    return ref;
  }
  if (!owner.empty() && !repo.empty()) return RepoRef{owner, repo};
  return fail(kRepoRequired);
}

Result<RepoRef> parseRepoRef(std::string_view text) {
  auto parts = platform::text::split(text, "/");
  auto clean = [](const std::string& part) {
    return !trimSpace(part).empty() && !platform::text::containsSpace(part);
  };
  if (parts.size() != 2 || !clean(parts[0]) || !clean(parts[1])) {
    return fail("repository must be in owner/repo form");
  }
  return RepoRef{parts[0], parts[1]};
}

Result<RepoRef> DetectCurrentGitRepository() {
  auto url = platform::process::output("git", {"config", "--get", "remote.origin.url"});
  if (!url) return fail(std::string(kRepoRequired) + " with remote origin");
  return TRY_WRAP("cannot resolve repository from git remote origin",
                  parseRemoteURL(trimSpace(*url)));
}

namespace {

// An https remote may carry a token ("https://user:token@host/..."); the parse error quotes
// the URL, so the user information is masked before parsing. Only the path matters here.
std::string maskUserinfo(std::string_view url) {
  const size_t start = url.find("://") + 3;
  const size_t end = url.find_first_of("/?#", start);
  const size_t at = url.substr(start, end == std::string_view::npos ? end : end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)) + "xxxxx" + std::string(url.substr(start + at));
}

}  // namespace

Result<RepoRef> parseRemoteURL(std::string_view text) {
  if (text.empty()) return fail("empty remote URL");
  if (text.find("://") == std::string_view::npos) {
    // user@host:path, the short form of ssh remotes.
    size_t colon = text.find(':');
    if (colon != std::string_view::npos && text.substr(0, colon).find('@') != std::string_view::npos) {
      return parseRemotePath(text.substr(colon + 1));
    }
    return parseRemotePath(text);
  }
  auto url = TRY(platform::http::parseURL(maskUserinfo(text)));
  return parseRemotePath(url.path);
}

Result<RepoRef> parseRemotePath(std::string_view rawPath) {
  std::string path = platform::text::trim(rawPath, "/");
  if (path.ends_with(".git")) path.resize(path.size() - 4);
  auto segments = platform::text::split(path, "/");
  if (segments.size() < 2) return fail("remote path must contain owner and repo");
  return parseRepoRef(segments[segments.size() - 2] + "/" + segments.back());
}

}  // namespace tarn::flags
