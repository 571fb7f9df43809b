#include "cmd/tarn/entry.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>

#include "internal/aliases/aliases.hpp"
#include "internal/flags/flags.hpp"
#include "internal/output/output.hpp"
#include "platform/out_of_memory.hpp"
#include "platform/text/text.hpp"

namespace tarn::entry {

using platform::Error;
using platform::Result;
using platform::text::startsWith;

namespace {

// Words after which the unknown-command walk leaves the rest to the framework.
constexpr std::array<std::string_view, 6> walkStops = {"--", "help", "--help", "-h", "--version", "-v"};
// Global flags whose value is the next word, for the command path of error reports.
constexpr std::array<std::string_view, 10> pathValueFlags = {
    "--output", "-o", "--jq", "-q", "--config", "--login", "-l", "--base-url", "--repo", "-R"};

template <size_t N>
bool oneOf(std::string_view word, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

std::vector<const Subcommand*> subcommands(const Command& command) {
  std::vector<const Subcommand*> list;
  for (const Subcommand& sub : command.commands) list.push_back(&sub);
  return list;
}

Result<> writeText(std::ostream& w, std::string_view text) {
  w.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!w) return platform::fail("short write");
  return {};
}

// Results written to standard output come before the error that follows them.
// Flushes the output; false when some of it could not be written. The C++ stream may sit
// on C's stdout buffer, whose failure only stdio reports.
bool flushOutput(const Command& root) {
  root.outWriter().flush();
  std::cout.flush();
  const bool cFailed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  return root.outWriter().good() && std::cout.good() && !cFailed;
}

void reportRenderFailure(std::ostream& w, const Result<>& rendered) {
  if (!rendered) w << "Error: " << rendered.error().message() << "\n";
  w.flush();
}

// The exception being handled, as the run's error.
Error escapedError() {
  try {
    throw;
  } catch (const std::exception& e) {
    return Error(platform::exceptionText(e));
  } catch (...) {
    return Error("unknown error");
  }
}

#ifdef TARN_TEST_FAILURES
// The tests' own program only (tarn_throwing, never tarn): TARN_TEST_THROW=bad_alloc, or any
// other text, makes the run throw, so that tests see what an escaping exception becomes.
void throwIfAsked() {
  const char* what = std::getenv("TARN_TEST_THROW");
  if (what == nullptr) return;
  if (std::string_view(what) == "bad_alloc") throw std::bad_alloc();
  throw std::runtime_error(what);
}
#endif

// The run proper. `expanded` is left holding the expanded arguments, for the report of an
// exception that escapes.
int runTree(app::Application& application, const std::vector<std::string>& args, std::ostream& errors,
            Result<std::vector<std::string>>& expanded);

}  // namespace

int run(const std::vector<std::string>& args, std::ostream* errStream) {
  // Not torn down: the process ends right after, and destroying the whole tree cost more
  // than a run of `tarn --version`. Held by a static, so no leak is reported.
  static app::Application* application = nullptr;
  delete application;  // an earlier run in the same process (tests)
  application = new app::Application(app::New());
  return runApplication(*application, args, errStream);
}

int runApplication(app::Application& application, const std::vector<std::string>& args,
                   std::ostream* errStream) {
  Command& root = *application.root;
  if (errStream != nullptr) root.err = errStream;
  std::ostream& errors = errorWriter(&root, errStream);
  Result<std::vector<std::string>> expanded;  // an empty list until the aliases are expanded
  try {
    return runTree(application, args, errors, expanded);
  } catch (...) {
    // Nothing may abort the program: an exception that got this far is the run's one error.
    flushOutput(root);
    try {
      const bool wasExpanded = expanded && !expanded->empty();
      const std::vector<std::string>& reported = wasExpanded ? *expanded : args;
      reportRenderFailure(errors, output::RenderCommandError(errors, escapedError(),
                                                             wantsJSONErrors(&root, reported),
                                                             wasExpanded ? commandName(&root, reported) : ""));
    } catch (const std::bad_alloc&) {
      // Memory ran out while the report was made (of memory running out, as a rule).
      platform::oom::exitWithReport();
    }
    return 1;
  }
}

namespace {

int runTree(app::Application& application, const std::vector<std::string>& args, std::ostream& errors,
            Result<std::vector<std::string>>& expanded) {
  Command& root = *application.root;
#ifdef TARN_TEST_FAILURES
  throwIfAsked();
#endif
  expanded = aliases::ExpandArgs(&root, args);
  if (!expanded) {
    flushOutput(root);
    reportRenderFailure(errors, output::RenderCommandError(errors, expanded.error(),
                                                           wantsJSONErrors(&root, args), ""));
    return 1;
  }

  if (auto unknown = findUnknownCommand(&root, *expanded)) {
    Error err("unknown command " + platform::text::quote(unknown->name) + " for " +
              platform::text::quote(unknown->parentName));
    if (wantsJSONErrors(&root, *expanded)) {
      std::string path = unknown->parentName;
      if (startsWith(path, root.name + " ")) path.erase(0, root.name.size() + 1);
      reportRenderFailure(errors, output::RenderCommandError(errors, err, true, path));
    } else {
      reportRenderFailure(errors, renderUnknownCommand(errors, *unknown));
    }
    return 1;
  }

  // Where memory runs out with no way back (inside libjq), the run still ends with its one
  // error as it would print it here; it is made when such a library is set up.
  platform::oom::setReportMaker([&root, &expanded] {
    std::ostringstream report;
    (void)output::RenderCommandError(report, Error("out of memory"), wantsJSONErrors(&root, *expanded),
                                     commandName(&root, *expanded));
    return report.str();
  });
  struct ForgetReport {
    ~ForgetReport() { platform::oom::setReportMaker(nullptr); }
  } forget;
  auto ran = platform::cli::Run(root, *expanded, application.settings);
  // Help, version and completion text is written by the framework, which cannot report a
  // failed write; a run whose output was lost must not end as a success.
  if (!flushOutput(root) && ran) ran = platform::fail("write output: write error");
  if (ran) return 0;
  // The framework has printed what it had to; its status stands.
  if (const auto* exited = ran.error().as<platform::cli::Exited>()) return exited->status;
  reportRenderFailure(errors, output::RenderCommandError(errors, ran.error(),
                                                         wantsJSONErrors(&root, *expanded),
                                                         commandName(&root, *expanded)));
  return 1;
}

}  // namespace

std::optional<unknownCommand> findUnknownCommand(const Command* root,
                                                 const std::vector<std::string>& args) {
  if (root == nullptr || args.size() < 2) return std::nullopt;
  std::vector<std::string> path = {root->name};
  const Command* current = root;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (oneOf(word, walkStops)) return std::nullopt;
    // The framework adds "help" with its alias "h" only when the tree runs.
    if (current == root && word == "h") return std::nullopt;
    if (startsWith(word, "-")) {
      if (flagTakesValue(*current, *root, word) && word.find('=') == std::string::npos) ++i;
      continue;
    }
    // The root always has subcommands once the tree runs (help and completion at least).
    if (current != root && current->commands.empty()) return std::nullopt;
    if (const Command* sub = current->find(word)) {
      path.push_back(sub->name);
      current = sub;
      continue;
    }
    if (current == root && word == "completion") return std::nullopt;
    const auto searched = subcommands(*current);
    return unknownCommand{
        .name = word,
        .parentName = platform::text::join(path, " "),
        .suggestions = commandSuggestions(searched, word),
        .commands = availableCommandNames(searched),
    };
  }
  return std::nullopt;
}

Result<> renderUnknownCommand(std::ostream& w, const unknownCommand& unknown) {
  TRY(writeText(w, "unknown command " + platform::text::quote(unknown.name) + " for " +
                       platform::text::quote(unknown.parentName) + "\n"));
  if (!unknown.suggestions.empty()) {
    TRY(writeText(w, "\nDid you mean this?\n"));
    for (const auto& name : unknown.suggestions) TRY(writeText(w, "  " + name + "\n"));
  }
  const std::string synopsis =
      unknown.parentName == "tarn" ? "<command> <subcommand> [flags]" : "<command> [flags]";
  TRY(writeText(w, "\nUsage:  " + unknown.parentName + " " + synopsis + "\n"));
  if (!unknown.commands.empty()) {
    TRY(writeText(w, "\nAvailable commands:\n"));
    for (const auto& name : unknown.commands) TRY(writeText(w, "  " + name + "\n"));
  }
  return {};
}

bool flagTakesValue(const Command& current, const Command& root, std::string_view word) {
  std::string_view name = word;
  while (startsWith(name, "-")) name.remove_prefix(1);
  name = name.substr(0, name.find('='));
  if (name.empty()) return false;
  for (const Command* command : {&root, &current}) {
    for (const auto& flag : command->flags) {
      const auto names = flag.names();
      if (std::find(names.begin(), names.end(), name) != names.end()) return flag.takesValue();
    }
  }
  return true;
}

std::vector<std::string> availableCommandNames(const std::vector<const Subcommand*>& commands) {
  std::vector<std::string> names;
  for (const Subcommand* c : commands) {
    if (c != nullptr && !c->hidden()) names.emplace_back(c->name());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> commandSuggestions(const std::vector<const Subcommand*>& commands,
                                            std::string_view word) {
  std::vector<scoredCommand> scored;
  for (const Subcommand* c : commands) {
    if (c == nullptr || c->hidden()) continue;
    const int distance = commandDistance(*c, word);
    if (distance <= 2) scored.push_back({std::string(c->name()), distance});
  }
  std::sort(scored.begin(), scored.end(), [](const scoredCommand& a, const scoredCommand& b) {
    return a.score != b.score ? a.score < b.score : a.name < b.name;
  });
  std::vector<std::string> names;
  for (size_t i = 0; i < scored.size() && i < 3; ++i) names.push_back(scored[i].name);
  return names;
}

int commandDistance(const Subcommand& command, std::string_view word) {
  const std::string lowered = platform::text::toLower(word);
  int best = std::numeric_limits<int>::max();
  for (std::string_view name : command.names()) best = std::min(best, suggestionDistance(name, lowered));
  return best;
}

int suggestionDistance(std::string_view name, std::string_view word) {
  const std::string lowered = platform::text::toLower(name);
  const int distance = levenshtein(lowered, word);
  const size_t longer = std::max(lowered.size(), word.size());
  // Mostly different words are not offered, however short they are.
  if (longer < 2 * static_cast<size_t>(distance)) return static_cast<int>(lowered.size() + word.size());
  return distance;
}

int levenshtein(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  if (a.empty()) return static_cast<int>(b.size());
  if (b.empty()) return static_cast<int>(a.size());
  std::vector<int> previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

bool wantsJSONErrors(const Command* command, const std::vector<std::string>& args) {
  if (command != nullptr &&
      (command->Bool("json-errors") || command->Bool("json") || command->Bool("json-compact"))) {
    return true;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view word = args[i];
    if (word == "--") break;
    if (word == "--output" || word == "-o") {
      return i + 1 < args.size() && flags::IsJSONFormat(args[i + 1]);
    }
    if (word == "--json-errors" || word == "--json" || word == "--json-compact") return true;
    if (startsWith(word, "--json-errors=")) {
      return platform::text::parseBool(word.substr(std::string_view("--json-errors=").size())) == true;
    }
    if (startsWith(word, "--output=")) {
      return flags::IsJSONFormat(word.substr(std::string_view("--output=").size()));
    }
  }
  return false;
}

std::string commandName(const Command* root, const std::vector<std::string>& args) {
  if (root == nullptr || args.size() < 2) return "";
  std::vector<std::string> names;
  const Command* current = root;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (oneOf(word, pathValueFlags)) {
      ++i;
      continue;
    }
    if (startsWith(word, "-")) continue;
    const Command* sub = current->find(word);
    if (sub == nullptr) break;
    names.push_back(sub->name);
    current = sub;
  }
  return platform::text::join(names, " ");
}

std::ostream& errorWriter(const Command* root, std::ostream* errStream) {
  if (root != nullptr && root->err != nullptr) return *root->err;
  if (errStream != nullptr) return *errStream;
  return std::cerr;
}

}  // namespace tarn::entry
