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

using Action = std::function<Result<>(Command&)>;
using CommandBuilder = std::function<std::unique_ptr<Command>()>;

// A command's subcommands. Reading them builds their owner when it is a stub (see
// Command::builder), and reaching the elements (iteration, front/back, indexing) builds each
// of them, so whatever walks the tree this way sees the whole tree. The list is held, not
// inherited, so no reference to it skips that rule; `asIs()` is the one way to the stubs.
//
// Some subcommands may be known by name alone (`addNamed`): a slot of the list stays empty
// until `find` names it or anything else reaches the list, and then holds what the maker
// made for it (typically a stub). The root's thirty-odd groups cost a short run nothing.
class Subcommands {
 public:
  using List = std::vector<std::unique_ptr<Command>>;
  using iterator = List::iterator;
  using const_iterator = List::const_iterator;
  using reverse_iterator = List::reverse_iterator;
  using const_reverse_iterator = List::const_reverse_iterator;
  using reference = List::reference;
  using const_reference = List::const_reference;
  using size_type = List::size_type;

  explicit Subcommands(Command* owner);  // out of line: clang needs Command complete here
  // Moved with its command (specs are passed by value): the new owner is the command it
  // now sits in, and its subcommands' parent.
  Subcommands(Subcommands&& other) noexcept;
  Subcommands& operator=(Subcommands&& other) noexcept;  // the owner stays
  Subcommands(const Subcommands&) = delete;
  Subcommands& operator=(const Subcommands&) = delete;

  iterator begin() { return elements().begin(); }
  const_iterator begin() const { return elements().begin(); }
  const_iterator cbegin() const { return elements().begin(); }
  iterator end() { return owned().end(); }
  const_iterator end() const { return owned().end(); }
  const_iterator cend() const { return owned().end(); }
  reverse_iterator rbegin() { return elements().rbegin(); }
  const_reverse_iterator rbegin() const { return elements().rbegin(); }
  reverse_iterator rend() { return owned().rend(); }
  const_reverse_iterator rend() const { return owned().rend(); }
  bool empty() const { return counted().empty(); }
  size_type size() const { return counted().size(); }
  reference front() { return elements().front(); }
  const_reference front() const { return elements().front(); }
  reference back() { return elements().back(); }
  const_reference back() const { return elements().back(); }
  reference operator[](size_type i) { return elements()[i]; }
  const_reference operator[](size_type i) const { return elements()[i]; }
  reference at(size_type i) { return elements().at(i); }
  const_reference at(size_type i) const { return elements().at(i); }
  // Defined below Command: destroying a unique_ptr<Command> needs it complete (clang insists).
  void push_back(std::unique_ptr<Command> command);
  void clear();

  // Appends one empty slot per name; `make(i)` makes the subcommand called names[i], which
  // has no aliases. The names must outlive the list (a constant table), and come before the
  // tree first runs (a run's additions go after them).
  using NamedMaker = std::function<std::unique_ptr<Command>(size_t i)>;
  void addNamed(std::span<const std::string_view> names, NamedMaker make);
  // The subcommand called or aliased `nameOrAlias`, made if it was only named, or nullptr.
  Command* find(std::string_view nameOrAlias) const;

  // As they stand, stubs left unbuilt: for the framework's walks that need no more.
  List& asIs() { return named(); }
  const List& asIs() const { return named(); }
  // As they stand, with the empty slots of subcommands not made yet: for the framework's
  // walks at every run, which must not make them.
  List& slots() { return items_; }

 private:
  List& counted() const;   // after building the owner, named slots left empty
  List& owned() const;     // after building the owner
  List& elements() const;  // after building the owner and every element
  List& named() const;     // with every named subcommand made
  mutable List items_;
  Command* owner_;
  // Named subcommands not all made yet: slot first_ + i is names_[i].
  std::span<const std::string_view> names_;
  size_t first_ = 0;
  mutable NamedMaker make_;
};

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
  std::map<std::string, std::any> metadata;
  std::vector<Flag> flags;        // declared here; inherited by subcommands
  Subcommands commands{this};
  Action action;
  Action before;                  // root only: runs before any action
  std::ostream* out = nullptr;    // own writers; see outWriter()/errWriter()
  std::ostream* err = nullptr;
  Command* parent = nullptr;

  // A stub has only what a listing of its parent shows (name, aliases, usage, category,
  // hidden) and a builder, which makes the full command the first time anything else about
  // it is needed: when it is found, walked through `commands`, parsed at or helped. The
  // made command's subcommands, flags, texts and action move into the stub; the stub keeps
  // its listing fields and its place in the tree.
  CommandBuilder builder;
  void ensureBuilt() const;
  bool built() const { return !builder; }
  // Runs `step` on the full command: now when it is built, else right after its builder.
  void whenBuilt(std::function<void(Command&)> step);

  Command& add(std::unique_ptr<Command> sub);  // appends and sets its parent

  // Tree navigation.
  Command* find(std::string_view nameOrAlias) const;  // exact, hidden included; built
  Command& root();
  const Command& root() const;
  std::string fullName() const;                      // "tarn issue list"
  // For listings: stubs among them are left unbuilt (their listing fields are complete).
  std::vector<const Command*> visibleCommands() const;

  // Writers: own, else the root's, else std::cout / std::cerr.
  std::ostream& outWriter() const;
  std::ostream& errWriter() const;

  // Positional arguments of the running command.
  const std::vector<std::string>& args() const { return args_; }
  size_t NArg() const { return args_.size(); }
  std::string Arg(size_t i) const { return i < args_.size() ? args_[i] : std::string(); }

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

  // Set by the framework.
  std::vector<std::string> args_;
  // --help (and --version on the root) while running: made on first use, so that a run
  // pays only for the commands it looks at.
  const std::vector<Flag>& frameworkFlags() const;
  mutable std::vector<Flag> frameworkFlags_;
  mutable bool frameworkFlagsMade_ = false;
  bool frameworkFlagsOn_ = false;     // root: a run has prepared the tree
  bool builtin_ = false;              // added by Run (help, completion); removed by the next Run
  std::vector<std::function<void(Command&)>> afterBuild_;  // whenBuilt steps of a stub
  std::string version_;               // root: RunSettings::version of the current run
};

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

// Shell completion script for "bash", "zsh", "fish" or "pwsh" for the whole tree.
Result<std::string> completionScript(const Command& root, std::string_view shell);

inline void Subcommands::push_back(std::unique_ptr<Command> command) {
  owned().push_back(std::move(command));
}
inline void Subcommands::clear() { owned().clear(); }

}  // namespace platform::cli
