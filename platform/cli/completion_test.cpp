#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/cli/command.hpp"
#include "platform/cli/test_tree.hpp"

namespace platform::cli {
namespace {

using Words = std::vector<std::string>;

// The script of a tree that has run once, so the framework's commands and flags are in it.
std::string scriptFor(testing::TestTree& t, std::string_view shell) {
  EXPECT_TRUE(cli::Run(*t.root, {"tarn", "completion", std::string(shell)}, {}));
  return t.out.str();
}

#ifndef _WIN32
// The bash script run by a real bash (none on Windows). On Windows:
// CompletionScripts.EveryShellNamesTheTree.
std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// COMP_WORDS as bash fills them for an unquoted line: words end at blanks, and each run of
// the word-break characters "=" and ":" is a word of its own ("--repo=o/r" is three).
Words bashWords(std::string_view line) {
  Words words;
  std::string word;
  int kind = 0;  // of the word being gathered: 0 none yet, 1 plain, 2 word breaks
  for (char c : line) {
    if (c == ' ') {
      if (kind != 0) words.push_back(std::exchange(word, ""));
      kind = 0;
      continue;
    }
    const int k = c == '=' || c == ':' ? 2 : 1;
    if (kind != 0 && k != kind) words.push_back(std::exchange(word, ""));
    word += c;
    kind = k;
  }
  words.push_back(word);  // the word at the cursor; empty after a blank
  return words;
}

class BashCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarn-cli-completion-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::ofstream(dir / "script.bash") << scriptFor(tree, "bash");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // COMPREPLY after completing the end of `line`, typed with the cursor at its end.
  Words complete(const std::string& line) {
    const Words words = bashWords(line);
    std::string driver = "source " + shellQuote(dir / "script.bash") + "\nCOMP_WORDS=(";
    for (const std::string& w : words) driver += shellQuote(w) + " ";
    driver += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
              "\nCOMP_LINE=" + shellQuote(line) + "\nCOMP_POINT=" + std::to_string(line.size()) +
              "\n_tarn\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    std::ofstream(dir / "driver.bash") << driver;
    std::string command = "bash --norc --noprofile " + shellQuote(dir / "driver.bash") + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {"popen failed"};
    std::string output;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
    pclose(pipe);
    Words offered;
    size_t start = 0;
    for (size_t nl; (nl = output.find('\n', start)) != std::string::npos; start = nl + 1) {
      if (nl > start) offered.push_back(output.substr(start, nl - start));
    }
    return offered;
  }

  testing::TestTree tree;
  std::filesystem::path dir;
};

TEST_F(BashCompletion, OffersSubcommandsAndFlagsOfTheLevelTyped) {
  struct Case {
    std::string line;
    Words want;
  };
  const std::vector<Case> cases = {
      {"tarn is", {"issue"}},
      {"tarn ", {"issue", "repo", "help"}},  // hidden ones left out
      {"tarn sec", {}},
      {"tarn issue li", {"list"}},
      {"tarn issue list --st", {"--state"}},
      {"tarn issue ls --st", {"--state"}},  // through an alias
      {"tarn issue list --j", {"--json"}},  // --jq is not attached below list
      {"tarn --j", {"--json", "--jq"}},
      {"tarn --ow", {}},  // hidden flag
      {"tarn issue list --h", {"--help"}},
      {"tarn -R o/r is", {"issue"}},  // a flag's value is skipped
      {"tarn --json is", {"issue"}},
      {"tarn issue list --state ", {}},  // the word is a value
      {"tarn issue view 5 --j", {"--json", "--jq"}},
      {"tarn issue 5 ", {}},  // a positional ends the subcommands
      {"tarn repo refs g", {"get"}},
      {"tarn issue view -- --j", {}},
      {"tarn completion b", {}},
      // bash splits these words at "=" and ":"; the pieces are one word again.
      {"tarn --repo=o/r is", {"issue"}},
      {"tarn --json=false is", {"issue"}},
      {"tarn --repo o/r:x is", {"issue"}},
      {"tarn -R o/r issue --state=open li", {"list"}},
      {"tarn --repo=", {}},
      {"tarn issue list --state=op", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(complete(c.line), c.want) << c.line;
  }
}

#endif

TEST(CompletionScripts, EveryShellNamesTheTree) {
  for (const std::string shell : {"bash", "zsh", "fish", "pwsh"}) {
    testing::TestTree t;
    std::string script = scriptFor(t, shell);
    for (const std::string word : {"issue list", "development", "--state", "--json", "issue-id"}) {
      EXPECT_NE(script.find(word), std::string::npos) << shell << " lacks " << word;
    }
    EXPECT_EQ(script.find("--owner"), std::string::npos) << shell << " offers a hidden flag";
  }
  testing::TestTree t;
  auto r = completionScript(*t.root, "tcsh");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "unsupported shell \"tcsh\": choose bash, zsh, fish or pwsh");
}

}  // namespace
}  // namespace platform::cli
