// The command-line framework: a tree of commands declared as data, typed flags with
// inheritance, parsing, help/version/completion. Commands never parse arguments themselves.
//
// Choices made here (points the program leaves to the framework):
// - Flags may stand before, between and after positional arguments; "--" ends the flags.
// - Long flags as "--name value" or "--name=value"; one or two dashes work for any name.
//   Short names take their value as the next word ("-R o/r"); no clustering, no "-Ro/r".
// - Booleans take no separate value; "--name=VALUE" accepts 1 t T TRUE true True and
//   0 f F FALSE false False.
// - A repeated scalar flag: the last value wins. List flags gather every occurrence and,
//   unless the command sets `noListSplitting`, split each at every comma (pieces kept as is).
// - A value-taking flag takes the next word as its value even when it begins with "-".
// - The before-hook runs before any action, not before help or version output.
// - A word that names no subcommand at a level with subcommands is a positional argument
//   there, and so are all later words; a group without an action then prints its help and
//   succeeds (the program reports unknown commands before Run). After "--" nothing selects
//   a subcommand: `tarn -- co` leaves "co" as an argument of the root.
// - Reading by name walks the lineage: own flags, then the parent's, and so on, also where
//   an ancestor's flag is not attached for parsing because a name clashes. So after
//   `tarn --jq .x issue list`, `issue list` (whose -q is --query) reads "jq" as ".x".
// - An environment value is read like one command-line occurrence: an int or boolean flag
//   whose variable does not parse (the empty text included) fails the run; validators run
//   only for command-line values.
// - `defaultValue` applies to scalar flags; list flags default to no entries.
// - Help output order: help flag (first command along the path that got one), then
//   --version, then environment values, required flags, the before-hook and the action.
// - Run may be called again on the same tree: it strips what the previous run added and
//   resets every flag's state. The framework's commands stay in the tree after a run.
// - The framework's help and version flags take only names the command does not declare.
//   They are not inherited: `tarn issue list --version` is an unknown flag.
// - "help a b" walks the names from the help command's parent (hidden commands included);
//   a word that names nothing there ends the run with Exited{3}. The before-hook does not
//   run for the help command; it does for "completion", whose action is an action.
// - "completion" is added hidden, skipping flag parsing; an unknown or missing shell is an
//   error (no usage notice).
// (the implementation file lists the remaining text choices: usage notice, messages)
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.hpp"

namespace platform::cli {

enum class FlagKind { Bool, String, Int, Int64, StringList, Int64List };

struct Command;

struct Flag {
  FlagKind kind = FlagKind::String;
  std::string name;                  // primary name, e.g. "repo"
  std::vector<std::string> aliases;  // further names; one-letter ones are short names ("R")
  std::string usage;
  std::string defaultValue;          // scalar default as text: "table", "1", "true"; empty: zero value
  std::vector<std::string> envVars;  // a set variable (even empty) supplies the value and counts as given
  bool required = false;             // refused by the framework when not given
  bool hidden = false;               // parsed, but left out of help and introspection
  bool path = false;                 // names a local file: the completion scripts offer file names
  // Runs for a value given on the command line; its error becomes a usage error.
  std::function<Result<>(std::string_view value)> validator;

  bool takesValue() const { return kind != FlagKind::Bool; }
  std::vector<std::string> names() const;  // name first, then aliases

  // Parse state, written by the framework while a command line runs.
  struct State {
    bool given = false;            // on the command line or by an environment variable
    std::vector<std::string> raw;  // values as parsed (list flags: one entry per piece)
  } state;
};

// Shorthand constructors for the common cases.
Flag boolFlag(std::string name, std::string usage, std::vector<std::string> aliases = {});
Flag stringFlag(std::string name, std::string usage, std::vector<std::string> aliases = {});
Flag intFlag(std::string name, std::string usage, std::vector<std::string> aliases = {});
Flag int64Flag(std::string name, std::string usage, std::vector<std::string> aliases = {});
Flag stringListFlag(std::string name, std::string usage, std::vector<std::string> aliases = {});
Flag int64ListFlag(std::string name, std::string usage, std::vector<std::string> aliases = {});
// The flag with the default value its help shows and an unset flag reads.
Flag withDefault(Flag flag, std::string value);
// A text flag whose value is a local file ("-" included): the shells complete file names there.
inline Flag pathFlag(std::string name, std::string usage, std::vector<std::string> aliases = {}) {
  Flag flag = stringFlag(std::move(name), std::move(usage), std::move(aliases));
  flag.path = true;
  return flag;
}

using Action = std::function<Result<>(Command&)>;

// What its parent's listings show of a subcommand: help, suggestions and the framework's
// walks at every run read no more. Held as constant data, so a subcommand a run does not
// reach costs it nothing.
struct Listing {
  std::string_view name;
  std::span<const std::string_view> aliases = {};
  std::string_view usage;
  std::string_view category = {};
  bool hidden = false;
};

// One subcommand: a command added as made, or a listing whose command is made when a caller
// asks for it (Command::find, Command::makeAll). Reading it makes nothing.
class Subcommand {
 public:
  explicit Subcommand(std::unique_ptr<Command> command);
  Subcommand(const Listing& listing, size_t index);
  // Out of line: destroying a unique_ptr<Command> needs Command complete.
  Subcommand(Subcommand&&) noexcept;
  Subcommand& operator=(Subcommand&&) noexcept;
  ~Subcommand();

  std::string_view name() const;
  std::string_view usage() const;
  std::string_view category() const;
  bool hidden() const;
  std::vector<std::string_view> names() const;  // name first, then aliases
  bool isCalled(std::string_view nameOrAlias) const;  // inline at the end of this header
  // The command, or nullptr while it is only listed.
  Command* made() const { return command_.get(); }

 private:
  friend struct Command;
  const Listing* listing_ = nullptr;  // null for a command added as made
  size_t index_ = 0;                  // of the listing, for the maker
  mutable std::unique_ptr<Command> command_;
};

// A command's subcommands in order. Iterating gives each one's listing and makes nothing;
// the command that holds the list makes a listed one (see Command).
class Subcommands {
 public:
  // Makes the command of listed entry `i`; it gets the listing's fields when it is made.
  using Maker = std::function<std::unique_ptr<Command>(size_t i)>;

  // Appends one entry per row of a constant table, which must outlive the list: a Listing, or
  // a row whose `listing` member is one (beside what makes it); `make(i)` makes rows[i]'s
  // command. One table per list; the framework's additions of a run go after it.
  template <class Row, size_t N>
  void addListed(std::span<const Row, N> rows, Maker make) {
    takeMaker(std::move(make), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      if constexpr (std::is_same_v<Row, Listing>) {
        entries_.emplace_back(rows[i], i);
      } else {
        entries_.emplace_back(rows[i].listing, i);
      }
    }
  }
  // What makes the listed entries: a caller may wrap it to adjust each command it makes.
  Maker& maker() { return make_; }

  auto begin() const { return entries_.cbegin(); }
  auto end() const { return entries_.cend(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Subcommand& back() const { return entries_.back(); }

  void push_back(std::unique_ptr<Command> command);
  // Drops the entries `drop` selects (a run drops the previous run's additions).
  void eraseIf(bool (*drop)(const Subcommand&));
  void clear() { entries_.clear(); }

 private:
  friend struct Command;
  void takeMaker(Maker make, size_t rows);
  std::vector<Subcommand> entries_;
  Maker make_;
};

namespace detail {

// What the framework keeps on each command of a tree it runs. Only the framework's own files
// reach its fields (runState, platform/cli/run.hpp); the rest of the program sees none.
class RunState {
 public:
  struct Fields {
    std::vector<std::string> args;  // the positional arguments of this run
    // --help (and --version on the root) once the tree has run: made on first use, so that
    // a run pays only for the commands it looks at.
    mutable std::vector<Flag> frameworkFlags;
    mutable bool frameworkFlagsMade = false;
    bool builtin = false;  // added by a run (help, completion); removed by the next one
    // On the root: set once a run has prepared the tree, with that run's version.
    bool ran = false;
    std::string version;
  };

 private:
  friend struct cli::Command;
  friend Fields& runState(Command& command);
  friend const Fields& runState(const Command& command);
  Fields fields_;
};

RunState::Fields& runState(Command& command);
const RunState::Fields& runState(const Command& command);

}  // namespace detail

struct Command {
  std::string name;
  std::vector<std::string> aliases;
  std::string usage;        // one-line usage
  std::string usageText;    // custom USAGE block, printed verbatim
  std::string argsUsage;    // argument synopsis, e.g. "<number>"
  std::string description;
  std::string category;
  bool hidden = false;
  bool skipFlagParsing = false;   // every word reaches the action as an argument
  bool noListSplitting = false;   // list flag values are not split at commas
  bool pathArgs = false;          // positional arguments are local paths: completed as file names
  std::map<std::string, std::any> metadata;
  std::vector<Flag> flags;        // declared here; inherited by subcommands
  // Moved with the command: the command that holds them is the parent of each one made
  // (add, find and makeAll set it).
  Subcommands commands;
  Action action;
  Action before;                  // root only: runs before any action
  std::ostream* out = nullptr;    // own writers; see outWriter()/errWriter()
  std::ostream* err = nullptr;
  Command* parent = nullptr;

  Command& add(std::unique_ptr<Command> sub);  // appends and sets its parent

  // Tree navigation.
  // Exact, hidden included; a listed subcommand is made here, with the framework's help
  // command when the tree has run.
  Command* find(std::string_view nameOrAlias) const;
  // Every subcommand, each made: for the walks that need every flag of the tree.
  std::vector<Command*> makeAll() const;
  Command& root();
  const Command& root() const;
  std::string fullName() const;                      // "tarn issue list"
  // The listings of the visible subcommands; makes none.
  std::vector<const Subcommand*> visibleCommands() const;

  // Writers: own, else the root's, else std::cout / std::cerr.
  std::ostream& outWriter() const;
  std::ostream& errWriter() const;

  // Positional arguments of the running command.
  const std::vector<std::string>& args() const { return frameworkState.fields_.args; }
  size_t NArg() const { return args().size(); }
  std::string Arg(size_t i) const { return i < args().size() ? args()[i] : std::string(); }
  // On the root: the version its current run shows (RunSettings::version).
  const std::string& version() const { return frameworkState.fields_.version; }

  // Flag values by name (any of a flag's names), from this command or the nearest ancestor
  // that declares it, also where a clashing name keeps that flag off this command's line.
  // A name nobody on the path declares (--help and --version aside) reads the zero value;
  // test builds (no NDEBUG) abort there instead, naming the command and the flag.
  bool Bool(std::string_view name) const;
  std::string String(std::string_view name) const;
  int64_t Int(std::string_view name) const;
  int64_t Int64(std::string_view name) const { return Int(name); }
  std::vector<std::string> StringList(std::string_view name) const;
  std::vector<int64_t> Int64List(std::string_view name) const;
  bool IsSet(std::string_view name) const;

  // The flag a name resolves to here (own first, then inherited), or nullptr.
  const Flag* lookupFlag(std::string_view name) const;
  // Own visible flags (with the framework's --help, and --version on the root, while running).
  std::vector<const Flag*> visibleFlags() const;
  // Visible flags inherited from ancestors and not shadowed by an own flag.
  std::vector<const Flag*> visibleInheritedFlags() const;

  // The framework's own, opaque: what a run keeps on the command.
  detail::RunState frameworkState;

 private:
  // Makes a listed subcommand the first time; the command it holds then.
  Command& make(const Subcommand& sub) const;
};

// Gives the command the listing's name, aliases, usage, category and hidden: a listed
// command is made with them, so its maker need not write them again.
void applyListing(Command& command, const Listing& listing);

// Payload of the error returned by Run when the framework already printed what it had to
// and the process should end with `status` (an error carrying ExitCode, an unknown help
// topic). The caller renders nothing more.
struct Exited {
  int status = 0;
};

// Help and version output, replaceable process-wide.
using HelpPrinter = std::function<void(std::ostream& out, const Command& command)>;
using VersionPrinter = std::function<void(std::ostream& out, const Command& root)>;
// An empty printer puts the framework's own back.
void setHelpPrinter(HelpPrinter printer);
void setVersionPrinter(VersionPrinter printer);
void printHelp(std::ostream& out, const Command& command);  // through the current printer
void printVersion(std::ostream& out, const Command& root);   // likewise

// Introspection for help layouts and capability reports.
// "bool", "string", "int", "int64", "string list", "int64 list".
std::string_view kindName(FlagKind kind);
// The default as declared ("table", "1", "true"); empty when there is none.
std::string defaultText(const Flag& flag);
// One help line: names with a value placeholder ("string", "int", "strings", "ints"), one
// "\t", then usage, the default (only when it is not zero, empty or false) and the
// environment variables:
//   "--repo string, -R string\tselect another repository [$TARNHOLD_REPO]"
//   "--page int\tpage number (default: 1)"
std::string flagHelpLine(const Flag& flag);

struct RunSettings {
  std::string version;               // shown by --version on the root
  bool enableCompletion = true;      // adds the "completion" command
  // Lets the program adjust the framework's completion command before it is appended.
  std::function<void(Command& completion)> adjustCompletion;
};

// Parses `args` (program name first) against the tree and runs the selected action.
// Appends the visible "help" command (alias "h") and "completion" to the root first.
// Returns the first error: a parse error (after printing the usage notice to the root's
// error writer), the before-hook's error or the action's error; or an Exited error.
Result<> Run(Command& root, const std::vector<std::string>& args, const RunSettings& settings);

// The shells completionScript writes for.
inline constexpr std::string_view completionShells[] = {"bash", "zsh", "fish", "pwsh"};

// Shell completion script for one of completionShells, for the whole tree.
Result<std::string> completionScript(const Command& root, std::string_view shell);

// Every run's look-ups pass over the root's listings: kept small enough to inline.
inline bool Subcommand::isCalled(std::string_view nameOrAlias) const {
  if (command_) {
    if (command_->name == nameOrAlias) return true;
    for (const std::string& alias : command_->aliases) {
      if (alias == nameOrAlias) return true;
    }
    return false;
  }
  if (listing_->name == nameOrAlias) return true;
  for (std::string_view alias : listing_->aliases) {
    if (alias == nameOrAlias) return true;
  }
  return false;
}

}  // namespace platform::cli
