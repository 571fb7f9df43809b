// Git data on the wire (references, commit objects, trees) and the records' JSON forms.
#include "tarnhold/git.hpp"

#include <gtest/gtest.h>

#include "tarnhold/wire_test.hpp"
#include "testsupport/records.hpp"

namespace tarnhold {
namespace {

using wiretest::OpCase;
using testsupport::recordCase;
using wiretest::outcome;

// Pins the JSON keys, their order and which of them vanish when empty, so a change to a field
// table in git.hpp shows up here.
TEST(GitRecords, PlainFormsRoundTrip) {
  // Each case gives a filled JSON form and then the form of an empty record. The second is "{}"
  // except for the option records that have keys marked Written::Always.
  const testsupport::RecordCase cases[] = {
      recordCase<GitObject>(R"({"type":"commit","sha":"s","url":"u"})", "{}"),
      recordCase<GitReference>(R"({"ref":"refs/heads/main","url":"u","object":{"sha":"s"}})", "{}"),
      recordCase<TreeEntry>(R"({"path":"p","mode":"100644","type":"blob","size":5,"sha":"s","url":"u"})", "{}"),
      recordCase<GitTree>(R"({"sha":"s","url":"u","tree":[{"path":"p"}],"truncated":true})", "{}"),
      recordCase<CreateGitReferenceOption>(R"({"ref":"refs/heads/x","sha":"s"})", R"({"ref":"","sha":""})"),
      recordCase<CreateGitCommitOptions>(R"({"message":"m","tree":"t","parents":["p"],"author":{"name":"a"}})",
                                         R"({"message":""})"),
      recordCase<CreateTreeOptions>(R"({"base_tree":"b","tree":[{"path":"p","mode":"100644"}]})", "{}"),
  };
  // Each case carries its own check function, bound to its record type, and receives itself as the
  // argument. This lets different record types share one array.
  for (const auto& c : cases) c.check(c);
}

// Runs each operation against a test wire and compares the request sent and the outcome. Failures
// are covered too: a wrong JSON type and empty path segments.
TEST(GitOperations, RequestsAndAnswers) {
  // The object leaves out "url" on purpose of the comparison: unset keys are not written, so the
  // decoded answer prints back as this same text.
  const std::string ref = R"({"ref":"refs/heads/main","object":{"type":"commit","sha":"s"}})";
  const std::string tree = R"({"sha":"t","tree":[{"path":"a","type":"blob"}]})";
  // The columns are a label, the operation, the expected method, path and request body, then the
  // answer to serve and the expected outcome, with an optional status such as 204. The
  // empty-segment cases expect an empty method and path because the error returns before a request
  // is made.
  std::vector<OpCase> cases = {
      // A reference keeps its "/" between escaped pieces, in the singular "ref" path.
      {"get a reference", [](const Client& c) { return outcome(GetGitReference(c, "o", "r", "heads/release/1.0")); },
       "GET", "/repos/o/r/git/ref/heads/release/1.0", "", ref, ref},
      {"matching references", [](const Client& c) {
         // The slash stays and the space is escaped, so "tags/v 1" must arrive as tags/v%201.
         return outcome(ListMatchingGitReferences(c, "o", "r", "tags/v 1"));
       }, "GET", "/repos/o/r/git/matching-refs/tags/v%201", "", "[" + ref + "]", "[" + ref + "]"},
      {"create a reference", [](const Client& c) {
         // The full name is given here, since it goes into the body and not the path.
         return outcome(CreateGitReference(c, "o", "r", {"refs/heads/x", "s"}));
       }, "POST", "/repos/o/r/git/refs", R"({"ref":"refs/heads/x","sha":"s"})", ref, ref},
      {"delete a reference", [](const Client& c) { return outcome(DeleteGitReference(c, "o", "r", "heads/x/y")); },
       "DELETE", "/repos/o/r/git/refs/heads/x/y", "", "", "", 204},
      {"create a commit", [](const Client& c) {
         CreateGitCommitOptions o;
         o.Message = "m";
         o.Tree = "t";
         // Author stays unset, and the expected body has no "author" key.
         o.Parents = std::vector<std::string>{"p"};
         return outcome(CreateGitCommit(c, "o", "r", o));
       }, "POST", "/repos/o/r/git/commits", R"({"message":"m","tree":"t","parents":["p"]})", R"({"sha":"c"})",
       R"({"sha":"c"})"},
      {"create a tree", [](const Client& c) {
         CreateTreeOptions o;
         o.BaseTree = "b";
         // Size and URL are not named, so they keep their defaults and must be missing from the
         // expected body.
         o.Tree = platform::json::Entries<TreeEntry>{TreeEntry{.Path = "a", .Mode = "100644", .Type = "blob", .SHA = "s"}};
         return outcome(CreateGitTree(c, "o", "r", o));
       }, "POST", "/repos/o/r/git/trees",
       R"({"base_tree":"b","tree":[{"path":"a","mode":"100644","type":"blob","sha":"s"}]})", tree, tree},
      {"tree without options", [](const Client& c) { return outcome(GetGitTreeWithOptions(c, "o", "r", "t", nullptr)); },
       "GET", "/repos/o/r/git/trees/t", "", tree, tree},
      {"tree paged, recursion left open", [](const Client& c) {
         GetGitTreeOptions o;
         // The page size is left unset to show that it is filled in as 30, and no "recursive" key
         // may appear.
         o.Page = 2;
         return outcome(GetGitTreeWithOptions(c, "o", "r", "t", &o));
       }, "GET", "/repos/o/r/git/trees/t?page=2&per_page=30", "", tree, tree},
      {"tree recursive", [](const Client& c) {
         GetGitTreeOptions o;
         // False is chosen because it shows that a present value is sent whatever it is; true
         // would not tell the two rules apart.
         o.Recursive = false;
         // The id contains a slash to show that a tree id is one segment: it must arrive as
         // main%2Fx, not as two path pieces.
         return outcome(GetGitTreeWithOptions(c, "o", "r", "main/x", &o));
       }, "GET", "/repos/o/r/git/trees/main%2Fx?page=1&per_page=30&recursive=false", "", tree, tree},
      {"mismatched tree", [](const Client& c) { return outcome(GetGitTreeWithOptions(c, "o", "r", "t", nullptr)); },
       "GET", "/repos/o/r/git/trees/t", "", R"({"tree":[{"size":"5"}]})",
       "error: json: cannot decode string into GitTree.tree.size of type integer"},
      {"empty tree sha", [](const Client& c) { return outcome(GetGitTreeWithOptions(c, "o", "r", "", nullptr)); }, "",
       "", "", "{}", "error: tarnhold: path segment must not be empty"},
      {"empty repository", [](const Client& c) { return outcome(GetGitReference(c, "o", "", "heads/main")); }, "", "",
       "", "{}", "error: tarnhold: path segment must not be empty"},
  };
  // One wire serves the whole table, so the cases run in sequence against the same object.
  wiretest::Wire wire;
  wiretest::runCases(wire, cases);
}

}  // namespace
}  // namespace tarnhold
