// Running a tree: the framework's additions, the parse, and the order of what runs.
//
// Texts of the framework:
//   usage notice  "Incorrect Usage: <reason>\n\nRun '<command path> --help' for usage.\n"
//   reasons       "unknown flag: --x", "flag needs a value: --repo",
//                 "invalid value \"x\" for flag --page: not an integer" (or "out of range",
//                 "not a boolean", or a validator's message), "argument \"..\" is not valid UTF-8",
//                 "Required flag \"input\" not set" / "Required flags \"a\", \"b\" not set"
//   environment   "invalid value \"x\" for flag --page from $VAR: not an integer" (no notice)
//   help topic    "No help topic for 'x'" on the error writer, then Exited{3}
#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>

#include "platform/cli/command.hpp"
#include "platform/cli/flag_set.hpp"
#include "platform/cli/run.hpp"
#include "platform/fs/fs.hpp"
#include "platform/text/text.hpp"

namespace platform::cli {
namespace {

constexpr std::string_view kHelpUsage = "Shows a list of commands or help for one command";
constexpr std::string_view kCompletionUsage =
    "Print the shell completion script for bash, zsh, fish or pwsh";

bool isHelpFlag(const Flag& f) { return detail::hasName(f, "help") || detail::hasName(f, "h"); }
bool isVersionFlag(const Flag& f) {
  return detail::hasName(f, "version") || detail::hasName(f, "v");
}

// --- the framework's additions ---------------------------------------------------------

// Undoes a previous run: its commands, its flags and every value it parsed. Subcommands
// only listed have none of these and stay unmade.
void resetTree(Command& c) {
  c.commands.eraseIf(
      [](const Subcommand& sub) { return sub.made() != nullptr && detail::runState(*sub.made()).builtin; });
  detail::runState(c) = {};
  for (Flag& f : c.flags) f.state = {};
  for (const Subcommand& sub : c.commands) {
    if (Command* made = sub.made()) {
      made->parent = &c;
      resetTree(*made);
    }
  }
}

Result<> runHelp(Command& self) {
  Command* target = self.parent != nullptr ? self.parent : &self;
  for (const std::string& word : self.args()) {
    Command* next = target->find(word);
    if (next == nullptr) {
      std::string message = "No help topic for '" + word + "'";
      self.root().errWriter() << message << "\n";
      return fail(Error::withPayload(message, Exited{3}));
    }
    target = next;
  }
  printHelp(target->outWriter(), *target);
  return {};
}

Result<> runCompletion(Command& self) {
  if (self.NArg() == 0) return fail("missing shell name: choose bash, zsh, fish or pwsh");
  std::string script = TRY(completionScript(self.root(), self.Arg(0)));
  self.outWriter() << script;
  return {};
}

std::unique_ptr<Command> helpCommand(const Command& owner, bool visible) {
  auto help = std::make_unique<Command>();
  help->name = "help";
  if (owner.find("h") == nullptr) help->aliases = {"h"};
  help->usage = kHelpUsage;
  help->argsUsage = "[command]";
  help->hidden = !visible;
  detail::runState(*help).builtin = true;
  help->action = runHelp;
  return help;
}

void addCompletionCommand(Command& root, const RunSettings& settings) {
  if (!settings.enableCompletion || root.find("completion") != nullptr) return;
  auto completion = std::make_unique<Command>();
  completion->name = "completion";
  completion->usage = kCompletionUsage;
  completion->hidden = true;
  completion->skipFlagParsing = true;  // "--help" reaches the action as an argument
  detail::runState(*completion).builtin = true;
  completion->action = runCompletion;
  if (settings.adjustCompletion) settings.adjustCompletion(*completion);
  root.add(std::move(completion));
}

}  // namespace

namespace detail {

// A framework flag takes only the names the command leaves free.
void addFrameworkFlag(const Command& c, std::vector<std::string> names, std::string usage) {
  std::erase_if(names, [&](const std::string& n) {
    return std::ranges::any_of(c.flags, [&](const Flag& f) { return detail::hasName(f, n); });
  });
  if (names.empty()) return;
  Flag f = boolFlag(names.front(), std::move(usage));
  f.aliases.assign(names.begin() + 1, names.end());
  runState(c).frameworkFlags.push_back(std::move(f));
}

const std::vector<Flag>& frameworkFlags(const Command& c) {
  const RunState::Fields& state = runState(c);
  if (!state.frameworkFlagsMade && hasRun(c)) {
    state.frameworkFlagsMade = true;
    addFrameworkFlag(c, {"help", "h"}, "show help");
    if (c.parent == nullptr) addFrameworkFlag(c, {"version", "v"}, "print the version");
  }
  return state.frameworkFlags;
}

// Groups get a hidden "help" so that "tarn issue help list" works; the root a visible one.
// A listed command gets its own when it is made.
void addHelpCommands(Command& c, bool isRoot) {
  for (const Subcommand& sub : c.commands) {
    if (Command* made = sub.made()) addHelpCommands(*made, false);
  }
  if ((isRoot || !c.commands.empty()) && c.find("help") == nullptr) {
    c.add(helpCommand(c, isRoot));
  }
}

bool hasRun(const Command& c) { return runState(c.root()).ran; }

}  // namespace detail

namespace {

void prepare(Command& root, const RunSettings& settings) {
  resetTree(root);
  detail::RunState::Fields& state = detail::runState(root);
  state.version = settings.version;
  detail::addHelpCommands(root, true);
  state.ran = true;  // from here a command made, or a flag looked at, gets what the run gives
  addCompletionCommand(root, settings);
}

// --- parsing ---------------------------------------------------------------------------

struct Occurrence {
  Flag* flag;
  std::string spelled;  // as typed, up to "="
  std::optional<std::string> value;
};

struct Parsed {
  std::vector<Command*> path;  // root first; the last one runs
  std::vector<Occurrence> occurrences;
  Command& selected() const { return *path.back(); }
};

std::unexpected<Error> usageError(const Command& at, std::string reason) {
  at.root().errWriter() << "Incorrect Usage: " << reason << "\n\nRun '" << at.fullName()
                        << " --help' for usage.\n";
  return fail(std::move(reason));
}

std::string notUTF8(std::string_view word) {
  return "argument " + text::quote(word) + " is not valid UTF-8";
}

// Splits the words into commands, flag occurrences and positional arguments.
Result<Parsed> parseWords(Command& root, const std::vector<std::string>& args) {
  Parsed p{{&root}, {}};
  bool flagsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    Command& cur = p.selected();
    if (!text::validUTF8(word)) return usageError(cur, notUTF8(word));
    if (flagsEnded || cur.skipFlagParsing) {
      detail::runState(cur).args.push_back(word);
      continue;
    }
    if (word == "--") {
      flagsEnded = true;
      continue;
    }
    if (word.size() > 1 && word[0] == '-') {
      std::string_view body = std::string_view(word).substr(word[1] == '-' ? 2 : 1);
      size_t eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      std::string spelled = word.substr(0, word.find('='));
      // The parser owns the tree it was given; the look-up is shared with const readers.
      auto* flag = const_cast<Flag*>(name.empty() ? nullptr : detail::attachedFlag(cur, name));
      if (flag == nullptr) return usageError(cur, "unknown flag: " + spelled);
      Occurrence o{flag, std::move(spelled), std::nullopt};
      if (eq != std::string_view::npos) {
        o.value = std::string(body.substr(eq + 1));
      } else if (flag->takesValue()) {
        if (i + 1 >= args.size()) return usageError(cur, "flag needs a value: " + o.spelled);
        o.value = args[++i];
        if (!text::validUTF8(*o.value)) return usageError(cur, notUTF8(*o.value));
      }
      p.occurrences.push_back(std::move(o));
      continue;
    }
    std::vector<std::string>& positional = detail::runState(cur).args;
    if (positional.empty()) {
      if (Command* sub = cur.find(word)) {
        p.path.push_back(sub);
        continue;
      }
    }
    positional.push_back(word);
  }
  return p;
}

std::optional<std::string> integerProblem(std::string_view s) {
  if (text::parseInt64(s)) return std::nullopt;
  size_t start = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  bool digits = s.size() > start && std::all_of(s.begin() + start, s.end(),
                                                [](char c) { return c >= '0' && c <= '9'; });
  return digits ? "out of range" : "not an integer";
}

// One occurrence's value as the texts it stores; `source` names it in messages.
Result<std::vector<std::string>> convert(const Flag& flag, const std::optional<std::string>& value,
                                         std::string_view source, bool splitLists) {
  auto invalid = [&](std::string_view v, std::string_view why) {
    return fail("invalid value " + text::quote(v) + " for " + std::string(source) + ": " +
                std::string(why));
  };
  if (flag.kind == FlagKind::Bool) {
    if (!value) return std::vector<std::string>{"true"};
    auto b = text::parseBool(*value);
    if (!b) return invalid(*value, "not a boolean");
    return std::vector<std::string>{*b ? "true" : "false"};
  }
  const std::string& v = value.value_or("");
  std::vector<std::string> pieces =
      detail::isList(flag.kind) && splitLists ? text::split(v, ",") : std::vector<std::string>{v};
  if (flag.kind == FlagKind::Int || flag.kind == FlagKind::Int64 ||
      flag.kind == FlagKind::Int64List) {
    for (const std::string& piece : pieces) {
      if (auto problem = integerProblem(piece)) return invalid(piece, *problem);
    }
  }
  return pieces;
}

void store(Flag& flag, std::vector<std::string> values) {
  if (detail::isList(flag.kind) && flag.state.given) {
    flag.state.raw.insert(flag.state.raw.end(), values.begin(), values.end());
  } else {
    flag.state.raw = std::move(values);
  }
  flag.state.given = true;
}

// Values of the command line, in the order given; validators see each one.
Result<> assignValues(const Parsed& p) {
  Command& selected = p.selected();
  for (const Occurrence& o : p.occurrences) {
    Flag& flag = *o.flag;
    auto values = convert(flag, o.value, "flag " + o.spelled, !selected.noListSplitting);
    if (!values) return usageError(selected, values.error().message());
    if (flag.validator) {
      for (const std::string& v : *values) {
        if (auto ok = flag.validator(v); !ok) {
          return usageError(selected, "invalid value " + text::quote(v) + " for flag " + o.spelled +
                                          ": " + ok.error().message());
        }
      }
    }
    store(flag, std::move(*values));
  }
  return {};
}

// Flags not given on the command line take a set variable, on every command of the path
// (an ancestor's flag reads through the lineage even where it is not attached).
Result<> applyEnvironment(const Parsed& p) {
  bool split = !p.selected().noListSplitting;
  for (Command* c : p.path) {
    for (Flag& flag : c->flags) {
      if (flag.state.given) continue;
      for (const std::string& var : flag.envVars) {
        auto value = fs::lookupEnv(var);
        if (!value) continue;
        auto values = TRY(convert(flag, std::move(*value), "flag --" + flag.name + " from $" + var, split));
        store(flag, std::move(values));
        break;
      }
    }
  }
  return {};
}

Result<> checkRequired(const Command& selected) {
  std::vector<std::string> missing;
  for (const Flag* f : detail::attachedFlags(selected)) {
    if (f->required && !f->state.given) missing.push_back("\"" + f->name + "\"");
  }
  if (missing.empty()) return {};
  std::string reason = missing.size() == 1 ? "Required flag " : "Required flags ";
  return usageError(selected, reason + text::join(missing, ", ") + " not set");
}

// "--help=false" asks for nothing.
bool frameworkFlagOn(const Command& c, bool (*which)(const Flag&)) {
  return std::ranges::any_of(detail::frameworkFlags(c), [&](const Flag& f) {
    return which(f) && f.state.given && f.state.raw == std::vector<std::string>{"true"};
  });
}

// An error that carries its own exit status is printed here; the caller renders nothing.
Result<> withExitStatus(const Command& root, Result<> result) {
  if (result) return result;
  const ExitCode* code = result.error().as<ExitCode>();
  if (code == nullptr) return result;
  const std::string& message = result.error().message();
  root.errWriter() << message << "\n";
  return fail(Error::withPayload(message, Exited{code->status}));
}

Result<> runTree(Command& root, const std::vector<std::string>& args, const RunSettings& settings) {
  prepare(root, settings);
  Parsed parsed = TRY(parseWords(root, args));
  TRY(assignValues(parsed));
  for (Command* c : parsed.path) {
    if (frameworkFlagOn(*c, isHelpFlag)) {
      printHelp(c->outWriter(), *c);
      return {};
    }
  }
  if (frameworkFlagOn(root, isVersionFlag)) {
    printVersion(root.outWriter(), root);
    return {};
  }
  TRY(applyEnvironment(parsed));
  Command& selected = parsed.selected();
  TRY(checkRequired(selected));
  if (!selected.action) {
    printHelp(selected.outWriter(), selected);
    return {};
  }
  bool helpOutput = detail::runState(selected).builtin && selected.name == "help";
  if (root.before && !helpOutput) TRY(withExitStatus(root, root.before(selected)));
  return withExitStatus(root, selected.action(selected));
}

}  // namespace

Result<> Run(Command& root, const std::vector<std::string>& args, const RunSettings& settings) {
  // Nothing thrown below (a printer, an action, a library) may cross this interface.
  try {
    return runTree(root, args, settings);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  } catch (const std::exception& e) {
    return fail(std::string("internal error: ") + e.what());
  }
}

}  // namespace platform::cli
