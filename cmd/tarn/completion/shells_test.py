"""The installed completion scripts in the real shells, each loading them the way it does on its
own: zsh from `fpath` through `compinit` (and sourced), fish from a vendor directory of
XDG_DATA_DIRS, bash through bash-completion's loader. Each shell runs interactively in a pseudo-terminal with a
home of its own; the test types a line and Tab, then a key bound to write the edited line to a
file, and reads the line back.

    shells_test.py CMAKE BUILD_DIR BIN_DIR BASH_DIR ZSH_DIR FISH_DIR

The scripts are the install's own files (`cmake --install BUILD_DIR` into a scratch DESTDIR), at
the places the build was configured with (each relative to the prefix unless absolute).
A shell that is missing skips the test, except under CI=true, where it fails.
"""

import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

SKIP = 77  # the CTest test's SKIP_RETURN_CODE
SHELLS = ("zsh", "fish", "bash")
# Each shell as the installed files load it; zsh also through `source <(tarn completion zsh)`,
# as the script's own first line says, since its body does one thing autoloaded and another
# sourced.
LOADS = (("zsh", "fpath"), ("zsh", "source"), ("fish", "vendor"), ("bash", "loader"))
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
PROMPT = b"READY> "
DUMP = "\x14"  # Ctrl-T: writes the line to the dump file and empties it
TIMEOUT = 20.0

# The line typed, the keys after it, and the line each shell leaves; a shell missing from
# `want` leaves the line as typed. `listed`: the words shown as choices. bash lists choices
# only on a second Tab, where zsh would already take the first of them.
FILE = "dir\\ with\\ space/in\\ put.json "
CASES = [
    {"line": "tarn iss", "keys": "\t", "want": "tarn issue "},  # the shell's first Tab
    {"line": "tarn issue l", "keys": "\t", "bash_keys": "\t\t", "want": "tarn issue l",
     "listed": [b"labels", b"list"]},
    {"line": "tarn issue li", "keys": "\t", "want": "tarn issue list "},
    {"line": "tarn issue list --st", "keys": "\t", "want": "tarn issue list --state "},
    {"line": "tarn api --input di", "keys": "\t\t", "want": "tarn api --input " + FILE},
    {"line": "tarn api --input=di", "keys": "\t\t", "want": "tarn api --input=" + FILE},
    {"line": "tarn api -i di", "keys": "\t\t", "want": "tarn api -i " + FILE},
    {"line": "tarn release upload 1 --file di", "keys": "\t\t",
     "want": "tarn release upload 1 --file " + FILE},
    {"line": "tarn --config di", "keys": "\t\t", "want": "tarn --config " + FILE},
    {"line": "tarn issue list --config di", "keys": "\t\t", "want": "tarn issue list --config " + FILE},
    {"line": "tarn repo clone o/r di", "keys": "\t\t", "want": "tarn repo clone o/r " + FILE},
    # Not a path: no file names, but bash offers them wherever the script has nothing.
    {"line": "tarn issue list --state di", "keys": "\t\t",
     "want": {"bash": "tarn issue list --state " + FILE}},
    {"line": "tarn issue view di", "keys": "\t\t", "want": {"bash": "tarn issue view " + FILE}},
    {"line": "tarn workflow run ci.yml --input di", "keys": "\t\t",
     "want": {"bash": "tarn workflow run ci.yml --input " + FILE}},
]


def installed(place):
    """Where the install under the scratch DESTDIR puts a directory configured as `place`."""
    return os.path.normpath(Completion.dest + (place if os.path.isabs(place) else "/usr/" + place))


def data_dir_of(place, tail):
    """The data directory that `place` is the `tail` subdirectory of, or None."""
    place = place.rstrip("/")
    return place[: -len(tail) - 1] if place.endswith("/" + tail) else None


def visible(output):
    """The terminal's output without its control sequences (colours, cursor moves)."""
    return re.sub(rb"\x1b(\[[0-?]*[ -/]*[@-~]|[()][0-9A-Za-z]|[=>])", b"", output)


class Shell:
    """An interactive shell on a pseudo-terminal, its output gathered as it comes."""

    def __init__(self, argv, env, cwd, dump):
        self.dump = dump
        self.output = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        # Wide, so that no line the test types wraps.
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 200, 0, 0))

    def pump(self, until, what):
        deadline = time.monotonic() + TIMEOUT
        while not until():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"timed out waiting for {what}; the terminal showed:\n"
                                     f"{self.output[-2000:]!r}")
            ready, _, _ = select.select([self.fd], [], [], min(left, 0.05))
            if ready:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:  # EIO: the shell has gone
                    chunk = b""
                if not chunk:
                    raise AssertionError(f"the shell ended; it showed:\n{self.output[-2000:]!r}")
                self.output += chunk

    def lines(self):
        try:
            with open(self.dump, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        return text.split("\n")[:-1] if text.endswith("\n") else []

    def type(self, keys, listed=()):
        """The edited line after typing `keys` and the dump key, once the terminal has shown
        the words `listed`."""
        count = len(self.lines())
        start = len(self.output)
        os.write(self.fd, (keys + DUMP).encode())
        self.pump(lambda: len(self.lines()) > count, f"the line of {keys!r}")
        shown = lambda: all(w in visible(self.output[start:]) for w in listed)
        self.pump(shown, f"{b' '.join(listed)!r} listed for {keys!r}")
        return self.lines()[count]

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


class Completion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.umask(0o022)  # compinit refuses directories that others may write
        cls.scratch = tempfile.mkdtemp(prefix="tarn-completion-")
        cls.dest = os.path.join(cls.scratch, "dest")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", "/usr"], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, DESTDIR=cls.dest))
        cls.bin, cls.bash_dir, cls.zsh_dir, cls.fish_dir = (installed(d) for d in PLACES)
        cls.work = os.path.join(cls.scratch, "work")
        os.makedirs(os.path.join(cls.work, "dir with space"))
        open(os.path.join(cls.work, "dir with space", "in put.json"), "w").close()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def start(self, shell, load):
        home = os.path.join(self.scratch, shell + "-" + load)
        os.makedirs(home)
        dump = os.path.join(home, "lines")
        env = {
            "HOME": home,
            "PATH": self.bin + os.pathsep + os.environ.get("PATH", ""),
            "TERM": "xterm",
            "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_DIRS": "/usr/share",
        }
        # fish and bash-completion look in the data directories' own subdirectories; a place
        # outside them is named as the shell allows.
        fish_data = data_dir_of(self.fish_dir, "fish/vendor_completions.d")
        bash_data = data_dir_of(self.bash_dir, "bash-completion/completions")
        for data in (fish_data, bash_data):
            if data:
                env["XDG_DATA_DIRS"] = data + os.pathsep + env["XDG_DATA_DIRS"]
        if not bash_data and os.path.basename(self.bash_dir) == "completions":
            env["BASH_COMPLETION_USER_DIR"] = os.path.dirname(self.bash_dir)
        if shell == "zsh":
            env["ZDOTDIR"] = home
            with open(os.path.join(home, ".zshrc"), "w") as f:
                if load == "fpath":
                    f.write(f"fpath=({self.zsh_dir} $fpath)\n")
                f.write("autoload -U compinit\n"
                        f"compinit -d {home}/.zcompdump\n")
                if load == "source":
                    f.write("source <(tarn completion zsh)\n")
                f.write(f"dump() {{ print -r -- \"$BUFFER\" >>{dump}; BUFFER=''; }}\n"
                        "zle -N dump\n"
                        "bindkey '^T' dump\n"
                        f"PS1='{PROMPT.decode()}'\n")
            argv = ["zsh", "-i"]
        elif shell == "fish":
            os.makedirs(os.path.join(home, ".config", "fish"))
            # Present, so that a first start does not read every man page in the background.
            os.makedirs(os.path.join(env["XDG_DATA_HOME"], "fish", "generated_completions"))
            with open(os.path.join(home, ".config", "fish", "config.fish"), "w") as f:
                if not fish_data:
                    f.write(f"set -p fish_complete_path {self.fish_dir}\n")
                f.write("set -g fish_greeting\n"
                        f"function fish_prompt; printf '%s' '{PROMPT.decode()}'; end\n"
                        "function fish_user_key_bindings\n"
                        f"    bind \\ct 'commandline >>{dump}; commandline \"\"'\n"
                        "end\n")
            argv = ["fish", "-i"]
        else:
            rc = os.path.join(home, "bashrc")
            with open(rc, "w") as f:
                f.write(f". {BASH_COMPLETION}\n")
                if not bash_data and os.path.basename(self.bash_dir) != "completions":
                    f.write(f". {self.bash_dir}/tarn\n")  # a place the loader never reads
                f.write(f"bind -x '\"\\C-t\": printf \"%s\\n\" \"$READLINE_LINE\" >>{dump}; READLINE_LINE='\n"
                        f"PS1='{PROMPT.decode()}'\n")
            argv = ["bash", "--noprofile", "--rcfile", rc, "-i"]
        s = Shell(argv, env, self.work, dump)
        self.addCleanup(s.close)
        s.pump(lambda: PROMPT in s.output, f"{shell}'s prompt")
        return s

    def test_scripts_complete_in_their_shells(self):
        for shell, load in LOADS:
            s = self.start(shell, load)
            for case in CASES:
                keys = case.get(f"{shell}_keys", case["keys"])
                want = case["want"]
                if isinstance(want, dict):
                    want = want.get(shell, case["line"])
                with self.subTest(shell=shell, load=load, line=case["line"]):
                    self.assertEqual(s.type(case["line"] + keys, case.get("listed", ())), want)


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit("usage: shells_test.py CMAKE BUILD_DIR BIN_DIR BASH_DIR ZSH_DIR FISH_DIR")
    CMAKE, BUILD, PLACES = sys.argv[1], sys.argv[2], sys.argv[3:]
    missing = [s for s in SHELLS if not shutil.which(s)]
    if not os.path.exists(BASH_COMPLETION):
        missing.append("bash-completion")
    if missing:
        message = f"{', '.join(missing)} (installed by scripts/deps.sh tests) not found"
        if os.environ.get("CI") == "true":
            sys.exit(f"shells_test: {message}")
        print(f"shells_test: skipped: {message}", file=sys.stderr)
        sys.exit(SKIP)
    unittest.main(argv=sys.argv[:1])
