/*
 * Gives commands their client, output streams, repository, browser, raw HTTP and git through one
 * Factory. A method that reaches a replaceable service uses the matching field if it is set and
 * the built-in function otherwise; the output writers come straight from the command. The
 * Factory's methods change none of its fields, while the default HTTP client is a single object
 * shared by the whole process. Errors travel back as Results, so a step that fails ends the call
 * before the next one starts.
 */
#include "internal/cmdutil/factory.hpp"

#include "internal/browser/browser.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"

namespace tarn::cmdutil {

using platform::Result;
using platform::cli::Command;

// TokenOverride, HTTPClient and DebugOut keep their empty defaults; the token is left to
// credential resolution.
client::Options clientOptions(const Command& command) {
  client::Options opts;
  opts.ConfigPath = command.String("config");
  opts.LoginName = command.String("login");
  opts.BaseURLOverride = command.String("base-url");
  opts.UserAgent = "tarn";
  return opts;
}

Result<client::Built> Factory::SDKWithCredentials(const Command& command) const {
  auto opts = clientOptions(command);
  return NewClient ? NewClient(opts) : client::New(opts);
}

Result<tarnhold::Client> Factory::SDK(const Command& command) const {
  return TRY(SDKWithCredentials(command)).Client;
}

std::ostream& Factory::Writer(const Command& command) const { return command.outWriter(); }
std::ostream& Factory::ErrWriter(const Command& command) const { return command.errWriter(); }

namespace {

// Hands over the function itself without running it, so git is asked only if the resolver needs
// the fallback.
flags::GitRepositoryResolver repositoryFallback(const Factory& factory) {
  if (factory.CurrentRepository) return factory.CurrentRepository;
  return flags::DetectCurrentGitRepository;
}

}  // namespace

Result<flags::ResolvedRepo> Factory::ResolveRepo(const Command& command) const {
  return flags::ResolveRepoWith(command, repositoryFallback(*this));
}

Result<flags::ResolvedRepo> Factory::ResolveExplicitRepo(const Command& command) const {
  return flags::ResolveExplicitRepoWith(command, repositoryFallback(*this));
}

Result<flags::ResolvedRepo> Factory::ResolveRepoContext(const Command& command) const {
  return flags::ResolveRepoContextWith(command, repositoryFallback(*this));
}

namespace {

// One client for the run, so that raw requests after the first reuse its connection.
Result<platform::http::Response> defaultHTTPDo(platform::http::Request request,
                                               const platform::http::BodyHandler& onBody) {
  // Built on the first call and kept until the process ends; initialisation of a local static is
  // thread-safe.
  static const std::shared_ptr<platform::http::Client> client = platform::http::newDefaultClient();
  return client->Do(std::move(request), onBody);
}

}  // namespace

Result<platform::http::Response> Factory::Do(platform::http::Request request,
                                             const platform::http::BodyHandler& onBody) const {
  if (HTTPDo) return HTTPDo(std::move(request), onBody);
  return defaultHTTPDo(std::move(request), onBody);
}

namespace {

// Read at call time, so a test that replaces the browser package's opener is obeyed.
Result<> packageOpener(const std::string& url) {
  return browser::defaultOpener ? browser::defaultOpener(url) : browser::defaultOpenURL(url);
}

}  // namespace

Result<> Factory::OpenURL(const std::string& url) const {
  TRY(browser::requireWebURL(url));
  return BrowserOpener ? BrowserOpener(url) : packageOpener(url);
}

Result<> Factory::OpenInBrowser(const Command& command, const std::string& url) const {
  // OpenURL checks again, but this check has to come first or a refused URL would already have
  // been announced.
  TRY(browser::requireWebURL(url));
  std::ostream& err = ErrWriter(command);
  // Control characters are escaped in the notice only; the opener still gets the URL unchanged.
  err << "Opening " << platform::text::escapeControls(url) << " in your browser.\n";
  // The flush brings out a write error that buffering would hide, and the browser stays closed if
  // the notice failed.
  err.flush();
  if (!err) return platform::fail("write notice: error stream failed");
  return OpenURL(url);
}

Result<> Factory::RunGit(const Command& command, const std::vector<std::string>& args,
                         const platform::process::Environment& environment) const {
  return GitRunner ? GitRunner(command, args, environment) : defaultRunGit(command, args, environment);
}

Result<> defaultRunGit(const Command& command, const std::vector<std::string>& args,
                       const platform::process::Environment& environment) {
  std::ostream& out = command.outWriter();
  std::ostream& err = command.errWriter();
  // Our buffered output must come before git's on shared streams.
  out.flush();
  err.flush();
  auto ran = platform::process::run("git", args, out, err, environment);
  // For the arguments fetch and origin this reads "git [fetch origin]: exit status 1".
  if (!ran) return platform::wrapErr("git " + platform::text::list(args), std::move(ran).error());
  return {};
}

platform::process::Environment OtherRepositoryEnvironment() {
  return {.unset = {"GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_CONFIG", "GIT_OBJECT_DIRECTORY", "GIT_DIR",
                    "GIT_WORK_TREE", "GIT_IMPLICIT_WORK_TREE", "GIT_GRAFT_FILE", "GIT_INDEX_FILE",
                    "GIT_NO_REPLACE_OBJECTS", "GIT_REPLACE_REF_BASE", "GIT_PREFIX", "GIT_SHALLOW_FILE",
                    "GIT_COMMON_DIR", "GIT_NAMESPACE"}};
}

Factory NewFactory() {
  // Designated initialisers must follow the order in which Factory declares its fields.
  return Factory{
      .NewClient = client::New,
      .BrowserOpener = packageOpener,
      .GitRunner = defaultRunGit,
      .HTTPDo = defaultHTTPDo,
      .CurrentRepository = flags::DetectCurrentGitRepository,
  };
}

}  // namespace tarn::cmdutil
