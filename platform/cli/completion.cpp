// Static completion scripts: the tree is written into the script as a table of levels
// (one per command path), and a small walker in the shell's own language finds the level
// of the words typed so far, skipping flag values, then offers subcommands or flags, or file
// names where a flag's value or an argument is a local path (Flag::path, Command::pathArgs).
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/cli/command.hpp"
#include "platform/cli/flag_set.hpp"
#include "platform/text/text.hpp"

namespace platform::cli {
namespace {

struct Level {
  std::string path;                      // subcommand names below the root, joined by " "
  std::vector<std::string> subcommands;  // visible names offered here
  std::vector<std::string> flags;        // visible flags as typed: "--name", or "-x" alone
  std::vector<std::string> valueNames;   // names of value-taking flags, hidden ones included
  std::vector<std::string> pathNames;    // of those, the ones whose value is a local file
  bool raw = false;                      // skips flag parsing: nothing to offer after it
  bool pathArgs = false;                 // positional arguments are local paths
  std::vector<std::pair<std::string, std::string>> next;  // name or alias -> child path
};

std::vector<std::string> offeredSpellings(const Flag& f) {
  std::vector<std::string> spellings;
  for (const std::string& n : f.names()) {
    if (n.size() > 1) spellings.push_back("--" + n);
  }
  if (spellings.empty()) spellings.push_back("-" + f.name);
  return spellings;
}

void collect(const Command& c, const std::string& path, std::vector<Level>& levels) {
  Level level;
  level.path = path;
  level.raw = c.skipFlagParsing;
  level.pathArgs = c.pathArgs;
  std::vector<const Flag*> shown = c.visibleFlags();
  for (const Flag* f : c.visibleInheritedFlags()) shown.push_back(f);
  for (const Flag* f : shown) {
    for (std::string& s : offeredSpellings(*f)) level.flags.push_back(std::move(s));
  }
  for (const Flag* f : detail::attachedFlags(c)) {
    if (!f->takesValue()) continue;
    for (const std::string& n : f->names()) level.valueNames.push_back(n);
    if (!f->path) continue;
    for (const std::string& n : f->names()) level.pathNames.push_back(n);
  }
  std::vector<std::pair<const Command*, std::string>> children;
  for (const Command* sub : c.makeAll()) {
    std::string childPath = path.empty() ? sub->name : path + " " + sub->name;
    if (!sub->hidden) level.subcommands.push_back(sub->name);
    level.next.emplace_back(sub->name, childPath);
    for (const std::string& a : sub->aliases) level.next.emplace_back(a, childPath);
    children.emplace_back(sub, childPath);
  }
  levels.push_back(std::move(level));
  for (const auto& [child, childPath] : children) collect(*child, childPath, levels);
}

std::vector<Level> levelsOf(const Command& root) {
  std::vector<Level> levels;
  collect(root, "", levels);
  return levels;
}

// A shell function name made of the program name's letters and digits.
std::string identifier(std::string_view name) {
  std::string id;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    id += ok ? c : '_';
  }
  return id;
}

// The template with each placeholder replaced everywhere.
std::string fill(std::string_view tmpl,
                 std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string s(tmpl);
  for (const auto& [key, value] : values) text::replaceAll(s, key, value);
  return s;
}

// --- bash and zsh share the table functions and the walker -------------------------------

std::string shQuote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string shWords(const std::vector<std::string>& words) {
  return shQuote(text::join(words, " "));
}

// With `paths`, each level also says which flags take a file (paths) and whether its
// arguments are files (args): bash needs neither, as it completes file names wherever the
// script offers nothing.
std::string shTables(const std::vector<Level>& levels, const std::string& fn, bool paths) {
  std::string s = fn + "_level() {\n  subs=''; flags=''; vals=''; raw=0" +
                  (paths ? "; paths=''; args=0" : "") + "\n  case \"$1\" in\n";
  for (const Level& l : levels) {
    s += "    " + shQuote(l.path) + ") subs=" + shWords(l.subcommands) +
         "; flags=" + shWords(l.flags) + "; vals=" + shWords(l.valueNames) +
         "; raw=" + (l.raw ? "1" : "0");
    if (paths) {
      s += "; paths=" + shWords(l.pathNames);
      if (l.pathArgs) s += "; args=1";
    }
    s += " ;;\n";
  }
  s += "  esac\n}\n\n" + fn + "_next() {\n  next=''\n  case \"$1\" in\n";
  for (const Level& l : levels) {
    if (l.next.empty()) continue;
    s += "    " + shQuote(l.path) + ")\n      case \"$2\" in\n";
    for (const auto& [word, child] : l.next) {
      s += "        " + shQuote(word) + ") next=" + shQuote(child) + " ;;\n";
    }
    s += "      esac ;;\n";
  }
  return s + "  esac\n}\n\n";
}

// The walk over the words before the cursor: @WORDS@[@FIRST@] is the first argument and
// @WORDS@[@CURSOR@] the word being completed; @PREPARE@ fills them where the shell does
// not, and @OFFER@ hands the candidates in $1 over. The word is then the value of the flag
// $name (@VALUE@), a flag (@FLAGS@), or an argument where no subcommand fits (@ARG@).
// No variable is called "path": zsh ties that one to PATH.
constexpr std::string_view kShWalker = R"(@FN@_offer() {
  @OFFER@
}

@FN@() {
  @PREPARE@
  local cur="${@WORDS@[@CURSOR@]}" cmdpath='' word name next subs flags vals raw i@LOCALS@
  local skip=0 positional=0
  @RESET@
  for ((i = @FIRST@; i < @CURSOR@; i++)); do
    word="${@WORDS@[i]}"
    if ((skip)); then skip=0; continue; fi
    @FN@_level "$cmdpath"
    if ((raw)); then return 0; fi
    if [[ $word == -- ]]; then @ARG@; return; fi
    if [[ $word == -?* ]]; then
      if [[ $word != *=* ]]; then
        name="${word#-}"; name="${name#-}"
        if [[ " $vals " == *" $name "* ]]; then skip=1; fi
      fi
      continue
    fi
    if ((!positional)); then
      @FN@_next "$cmdpath" "$word"
      if [[ -n $next ]]; then cmdpath="$next"; continue; fi
    fi
    positional=1
  done
  if ((skip)); then @VALUE@; return; fi
  @FN@_level "$cmdpath"
  if ((raw)); then return 0; fi
  if [[ $cur == -* ]]; then
    @FLAGS@
  elif ((!positional)) && [[ -n $subs ]]; then
    @FN@_offer "$subs"
  else
    @ARG@
  fi
}
)";

// bash also ends words at the characters of COMP_WORDBREAKS, so "--repo=o/r" arrives as
// "--repo" "=" "o/r" and "o/r:x" as "o/r" ":" "x"; pieces that stand in the line without a
// blank between them are joined again before the walk.
constexpr std::string_view kBashWords = R"(@FN@_words() {
  local line="$COMP_LINE" word rest i
  words=()
  for ((i = 0; i <= COMP_CWORD; i++)); do
    word="${COMP_WORDS[i]}"
    rest="${line#"${line%%[![:blank:]]*}"}"
    if ((i > 1)) && ((${#rest} == ${#line})); then
      words[-1]+="$word"
    else
      words+=("$word")
    fi
    line="${rest#"$word"}"
  done
  cword=$((${#words[@]} - 1))
}

)";

std::string bashScript(const Command& root) {
  std::string fn = "_" + identifier(root.name);
  return "# bash completion for " + root.name + "; load it with: source <(" + root.name +
         " completion bash)\n\n" + shTables(levelsOf(root), fn, false) +
         fill(kBashWords, {{"@FN@", fn}}) +
         fill(kShWalker, {{"@FN@", fn},
                          {"@PREPARE@", "local -a words; local cword; " + fn + "_words"},
                          {"@WORDS@", "words"},
                          {"@FIRST@", "1"},
                          {"@CURSOR@", "cword"},
                          {"@LOCALS@", ""},
                          {"@RESET@", "COMPREPLY=()"},
                          {"@VALUE@", ":"},
                          {"@FLAGS@", fn + "_offer \"$flags\""},
                          {"@ARG@", ":"},
                          {"@OFFER@", "COMPREPLY=($(compgen -W \"$1\" -- \"$cur\"))"}}) +
         "\ncomplete -o default -F " + fn + " " + shQuote(root.name) + "\n";
}

// zsh offers nothing of its own once a command has a completion function: the script
// completes file names itself where a flag or an argument takes one, "--name=value" too.
constexpr std::string_view kZshFlags = R"(if [[ $cur == -?*=* ]]; then
      name="${cur%%=*}"; name="${name#-}"; name="${name#-}"
      [[ " $paths " == *" $name "* ]] && compset -P 1 '*=' && _files
    else
      @FN@_offer "$flags"
    fi)";

// compinit makes the file the body of the function it autoloads at the first completion of
// the command: run as that function, the body defines the functions and then completes the
// words it was called for. Sourced (the file is then what funcstack names), it registers the
// function instead.
constexpr std::string_view kZshLoad = R"(
if [[ ${funcstack[1]} == @FN@ ]]; then
  @FN@ "$@"
else
  compdef @FN@ @PROG@
fi
)";

std::string zshScript(const Command& root) {
  std::string fn = "_" + identifier(root.name);
  return "#compdef " + root.name + "\n# zsh completion for " + root.name +
         "; load it with: source <(" + root.name + " completion zsh)\n\n" +
         shTables(levelsOf(root), fn, true) +
         fill(kShWalker, {{"@FN@", fn},
                          {"@PREPARE@", ":"},
                          {"@WORDS@", "words"},
                          {"@FIRST@", "2"},
                          {"@CURSOR@", "CURRENT"},
                          {"@LOCALS@", " paths args"},
                          {"@RESET@", ":"},
                          {"@VALUE@", "[[ \" $paths \" == *\" $name \"* ]] && _files"},
                          {"@FLAGS@", fill(kZshFlags, {{"@FN@", fn}})},
                          {"@ARG@", "((args)) && _files"},
                          {"@OFFER@", "compadd -- ${=1}"}}) +
         fill(kZshLoad, {{"@FN@", fn}, {"@PROG@", shQuote(root.name)}});
}

// --- fish --------------------------------------------------------------------------------

std::string fishQuote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') q += '\\';
    q += c;
  }
  return q + "'";
}

std::string fishList(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += " " + fishQuote(w);
  return s;
}

// The walk sets @FN@_want to what the word at the cursor is: "flags", "subs", "path" (a
// file name, which fish completes itself) or nothing.
constexpr std::string_view kFishWalker = R"(function @FN@_walk
    set -g @FN@_want ''
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l cur (commandline -ct)
    set -l cmdpath ''
    set -l skip 0
    set -l positional 0
    set -l name ''
    for word in $tokens
        if test $skip = 1
            set skip 0
            continue
        end
        @FN@_level "$cmdpath"
        if test $@FN@_raw = 1
            return
        end
        if test "$word" = '--'
            test $@FN@_args = 1; and set -g @FN@_want path
            return
        end
        if string match -q -- '-?*' $word
            if not string match -q -- '*=*' $word
                set name (string replace -r -- '^--?' '' $word)
                if contains -- $name $@FN@_vals
                    set skip 1
                end
            end
            continue
        end
        if test $positional = 0
            set -l next (@FN@_next "$cmdpath" $word)
            if test -n "$next"
                set cmdpath $next
                continue
            end
        end
        set positional 1
    end
    if test $skip = 1
        contains -- $name $@FN@_paths; and set -g @FN@_want path
        return
    end
    @FN@_level "$cmdpath"
    if test $@FN@_raw = 1
        return
    end
    if string match -q -- '-?*=*' $cur
        set name (string replace -r -- '^--?([^=]*)=.*' '$1' $cur)
        contains -- $name $@FN@_paths; and set -g @FN@_want path
    else if string match -q -- '-*' $cur
        set -g @FN@_want flags
    else if test $positional = 0; and set -q @FN@_subs[1]
        set -g @FN@_want subs
    else if test $@FN@_args = 1
        set -g @FN@_want path
    end
end

function @FN@_complete
    @FN@_walk
    switch $@FN@_want
        case flags
            printf '%s\n' $@FN@_flags
        case subs
            printf '%s\n' $@FN@_subs
    end
end

# No file names, but where the walk asks for one: there -F overrides -f.
complete -c @PROG@ -f -a '(@FN@_complete)'
complete -c @PROG@ -n '@FN@_walk; test "$@FN@_want" = path' -F
)";

std::string fishScript(const Command& root) {
  std::string fn = "__" + identifier(root.name);
  std::vector<Level> levels = levelsOf(root);
  std::string s = "# fish completion for " + root.name + "; load it with: " + root.name +
                  " completion fish | source\n\n";
  s += "function " + fn + "_level\n    set -g " + fn + "_args 0\n    switch \"$argv[1]\"\n";
  for (const Level& l : levels) {
    s += "        case " + fishQuote(l.path) + "\n";
    s += "            set -g " + fn + "_subs" + fishList(l.subcommands) + "\n";
    s += "            set -g " + fn + "_flags" + fishList(l.flags) + "\n";
    s += "            set -g " + fn + "_vals" + fishList(l.valueNames) + "\n";
    s += "            set -g " + fn + "_paths" + fishList(l.pathNames) + "\n";
    s += "            set -g " + fn + "_raw " + (l.raw ? "1" : "0") + "\n";
    if (l.pathArgs) s += "            set -g " + fn + "_args 1\n";
  }
  s += "    end\nend\n\nfunction " + fn + "_next\n    switch \"$argv[1]\"\n";
  for (const Level& l : levels) {
    if (l.next.empty()) continue;
    s += "        case " + fishQuote(l.path) + "\n            switch \"$argv[2]\"\n";
    for (const auto& [word, child] : l.next) {
      s += "                case " + fishQuote(word) + "\n                    echo " +
           fishQuote(child) + "\n";
    }
    s += "            end\n";
  }
  s += "    end\nend\n\n";
  return s + fill(kFishWalker, {{"@FN@", fn}, {"@PROG@", fishQuote(root.name)}});
}

// --- PowerShell --------------------------------------------------------------------------

std::string psQuote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

std::string psArray(const std::vector<std::string>& words) {
  std::string s = "@(";
  for (size_t i = 0; i < words.size(); ++i) s += (i ? ", " : "") + psQuote(words[i]);
  return s + ")";
}

// The table lives in the block (a completer does not see the loading script's variables),
// keyed ordinally: PowerShell's own hashtables ignore case, command names do not.
constexpr std::string_view kPwshHead =
    R"(Register-ArgumentCompleter -Native -CommandName @PROG@ -ScriptBlock {
  param($wordToComplete, $commandAst, $cursorPosition)
  $levels = [System.Collections.Generic.Dictionary[string, object]]::new([System.StringComparer]::Ordinal)
)";

constexpr std::string_view kPwshWalker = R"(  $before = @($commandAst.CommandElements |
    Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |
    Select-Object -Skip 1 | ForEach-Object { $_.ToString() })
  $cmdpath = ''
  $skip = $false
  $positional = $false
  foreach ($word in $before) {
    if ($skip) { $skip = $false; continue }
    $level = $levels[$cmdpath]
    if ($level.Raw -or $word -ceq '--') { return }
    if ($word.Length -gt 1 -and $word.StartsWith('-')) {
      if (-not $word.Contains('=')) {
        $name = $word -creplace '^--?', ''
        if ($level.Vals -ccontains $name) { $skip = $true }
      }
      continue
    }
    if (-not $positional) {
      $i = [array]::IndexOf($level.Words, $word)
      if ($i -ge 0) { $cmdpath = $level.Paths[$i]; continue }
    }
    $positional = $true
  }
  if ($skip) { return }
  $level = $levels[$cmdpath]
  if ($level.Raw) { return }
  if ($wordToComplete.StartsWith('-')) { $candidates = $level.Flags }
  elseif (-not $positional) { $candidates = $level.Subs }
  else { return }
  $candidates | Where-Object { $_.StartsWith($wordToComplete, [System.StringComparison]::Ordinal) } |
    ForEach-Object { [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_) }
}
)";

std::string pwshScript(const Command& root) {
  std::string s = "# PowerShell completion for " + root.name + "; load it with: " + root.name +
                  " completion pwsh | Out-String | Invoke-Expression\n\n" +
                  fill(kPwshHead, {{"@PROG@", psQuote(root.name)}});
  for (const Level& l : levelsOf(root)) {
    std::vector<std::string> words;
    std::vector<std::string> paths;
    for (const auto& [word, child] : l.next) {
      words.push_back(word);
      paths.push_back(child);
    }
    s += "  $levels[" + psQuote(l.path) + "] = @{ Subs = " + psArray(l.subcommands) +
         "; Flags = " + psArray(l.flags) + "; Vals = " + psArray(l.valueNames) + "; Raw = $" +
         (l.raw ? "true" : "false") + "; Words = " + psArray(words) +
         "; Paths = " + psArray(paths) + " }\n";
  }
  return s + std::string(kPwshWalker);
}

}  // namespace

Result<std::string> completionScript(const Command& root, std::string_view shell) {
  // In the order of completionShells.
  constexpr std::string (*writers[])(const Command&) = {bashScript, zshScript, fishScript, pwshScript};
  static_assert(std::size(writers) == std::size(completionShells));
  for (size_t i = 0; i < std::size(writers); ++i) {
    if (shell == completionShells[i]) return writers[i](root);
  }
  return fail("unsupported shell " + text::quote(shell) + ": choose bash, zsh, fish or pwsh");
}

}  // namespace platform::cli
