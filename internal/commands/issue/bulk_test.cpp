/*
 * Tests the bulk commands end to end against a test server, comparing the exit status, both output
 * streams and the requests received. Each test registers replies by method and path, runs a
 * command line through the fixture, and then reads back what was sent and printed. The tables of
 * cases fix the order of the checks, the exact form of the bodies and queries, and the output in
 * each format. The last test starts the built program as a separate process, to check the real
 * streams and exit status.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "internal/commands/issue/issue_test_fixture.hpp"
#include "testsupport/program.hpp"

namespace tarn::commands::issue {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Answer;
using Words = std::vector<std::string>;

// The repository acme/tools in these paths is the one used when a case passes no -R.
constexpr const char* kDeletePath = "/repos/acme/tools/issues/bulk/delete";
constexpr const char* kUpdatePath = "/repos/acme/tools/issues/bulk/update";
constexpr const char* kValuesPath = "/repos/acme/tools/issues/bulk/values";

// Two failed issues: the first with two field errors, the second with none.
constexpr const char* kTwoFailures =
    R"({"data":[{"issue":{"id":11,"number":3,"title":"Crash"},"errors":[)"
    R"({"field":"state","message":"issue is locked","reason":"forbidden"},)"
    R"({"field":"labels","message":"no such label","reason":"invalid"}]},)"
    R"({"issue":{"id":12,"number":4,"title":"Docs"},"errors":[]}]})";

// The last row keeps its trailing spaces: blank cells are still padded to the column width, so
// trimming this text would break the comparison.
constexpr const char* kFailureTable =
    "ID  NUMBER  TITLE  FIELD   REASON     MESSAGE\n"
    "11  3       Crash  state   forbidden  issue is locked\n"
    "11  3       Crash  labels  invalid    no such label\n"
    "12  4       Docs                      \n";

// Adds a file writer and a command prefix to the issue fixture, which supplies run, reply, seen,
// out and err.
class BulkTest : public testing::IssueCommandTest {
 protected:
  // Binary mode keeps the bytes as given, which matters for the case that starts with a byte order
  // mark. The temporary stream closes at the end of its statement, so the file is complete before
  // the path is returned.
  std::string writeFile(const std::string& name, const std::string& content) {
    const std::string path = (home_.dir() / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Takes the words by value because it puts "issue bulk" in front of them; returns the exit
  // status.
  int bulk(Words args) {
    args.insert(args.begin(), {"issue", "bulk"});
    return run(std::move(args));
  }
};

// Each case breaks one or more rules, and the message shows which check came first. With the token
// unset, "missing Tarnhold token" is the sign that a command passed its own checks and reached the
// client.
TEST_F(BulkTest, ChecksComeInOrderAndSendNothing) {
  ::unsetenv("TARNHOLD_TOKEN");
  struct Case {
    Words args;
    std::string err;
  } cases[] = {
      // Positional arguments are refused before the repository is resolved.
      {{"values", "x", "-R", "not-a-repo"}, R"(unexpected argument "x"; use -R/--repo to select a repository)"},
      {{"delete", "x", "--issue-id", "0"}, R"(unexpected argument "x"; use -R/--repo to select a repository)"},
      {{"update", "x", "--input", ""}, R"(unexpected argument "x"; use -R/--repo to select a repository)"},
      // The ID lists come before the selection rules.
      {{"delete", "--issue-id", "0", "--state", "open"}, "--issue-id values must be positive"},
      {{"delete", "--issue-id", "3,-1"}, "--issue-id values must be positive"},
      {{"values", "--exclude-issue-id", "0"}, "--exclude-issue-id values must be positive"},
      {{"delete", "--issue-id", "3", "--state", "open"},
       "select issues with either --issue-id or query filters with optional --exclude-issue-id"},
      {{"values", "--issue-id", "3", "--exclude-issue-id", "4"},
       "select issues with either --issue-id or query filters with optional --exclude-issue-id"},
      {{"delete", "--issue-id", "3", "--before", "2026-01-01", "--yes", "--dry-run"},
       "select issues with either --issue-id or query filters with optional --exclude-issue-id"},
      // Excluded IDs alone, or empty filters, select nothing to delete.
      {{"delete", "--exclude-issue-id", "5", "--yes"},
       "bulk deletion requires --issue-id or an explicit query filter such as --state open"},
      {{"delete", "--state", "", "--dry-run"},
       "bulk deletion requires --issue-id or an explicit query filter such as --state open"},
      {{"delete", "--issue-id", "3"}, "bulk deletion requires --yes"},
      {{"delete", "--state", "open", "--yes=false"}, "bulk deletion requires --yes"},
      // The client comes last, after every check.
      {{"delete", "--issue-id", "3", "--yes"}, "missing Tarnhold token"},
      {{"values"}, "missing Tarnhold token"},
      {{"update"}, "Required flag \"input\" not set"},
      {{"update", "--input", ""}, "file path is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Taken afresh for each case, so that the comparison below concerns this run and not earlier
    // ones.
    const int clientsBefore = clientsBuilt_;
    EXPECT_EQ(bulk(c.args), 1);
    EXPECT_THAT(err(), HasSubstr("Error: " + c.err + "\n"));
    EXPECT_EQ(out(), "");
    // The count rises even when building the client fails for lack of a token, so it shows that
    // the attempt was made in those cases and in no others.
    EXPECT_EQ(clientsBuilt_ > clientsBefore, c.err == "missing Tarnhold token");
  }
  EXPECT_TRUE(seen().empty());
}

// Separates two refusals: a null decodes and is refused by the action with the bare message, while
// other unsuitable or malformed text is refused by the decoder, whose reason follows a colon.
// Whitespace around null makes no difference, and a second object after the first is an error.
TEST_F(BulkTest, UpdateRefusesInputThatIsNoObject) {
  struct Case {
    std::string content;
    std::string err;  // the whole first line of the report
  } cases[] = {
      {"null", "--input requires a JSON object"},
      {" null \n", "--input requires a JSON object"},
      {"[1]", "--input requires a JSON object: "},
      {R"("text")", "--input requires a JSON object: "},
      {"12", "--input requires a JSON object: "},
      {"", "--input requires a JSON object: "},
      {"{} {}", "--input requires a JSON object: "},
      {R"({"a":1,})", "--input requires a JSON object: "},
      {R"({"a":[1,}})", "--input requires a JSON object: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string file = writeFile("update.json", c.content);
    EXPECT_EQ(bulk({"update", "--input", file}), 1);
    // The trailing ": " in a case marks that the decoder's reason follows; its wording is not
    // fixed here, so just the prefix is compared.
    if (c.err.ends_with(": ")) {
      EXPECT_THAT(err(), StartsWith("Error: " + c.err));
      // The 8 is "Error: " (7 characters) plus the final newline. For the 32-character prefix the
      // report must be longer than 40 characters, which leaves at least one for the reason.
      EXPECT_GT(err().size(), c.err.size() + 8) << "the decoder's reason follows";
    } else {
      EXPECT_EQ(err(), "Error: " + c.err + "\n");
    }
  }
  // A file that cannot be opened fails before decoding, and the message has to name it.
  EXPECT_EQ(bulk({"update", "--input", (home_.dir() / "missing.json").string()}), 1);
  EXPECT_THAT(err(), HasSubstr("missing.json"));
  EXPECT_TRUE(seen().empty());
}

// Checks how a selection is split: filters become sorted, escaped query parameters and IDs become
// body members. Repeated flags and comma lists are equivalent, and 9, 3, 9 is sent as [3,9]. With
// filters alone the body is an empty object.
TEST_F(BulkTest, DeleteSendsTheSelectionAsBodyAndFiltersAsQuery) {
  reply(std::string("DELETE ") + kDeletePath, R"({"data":[]})");
  struct Case {
    Words args;
    std::string line;
    std::string body;
  } cases[] = {
      {{"--state", "open", "--exclude-issue-id", "5"}, "DELETE " + std::string(kDeletePath) + "?state=open",
       R"({"exclude_issue_ids":[5]})"},
      {{"--issue-id", "9", "--issue-id", "3", "--issue-id", "9"}, "DELETE " + std::string(kDeletePath),
       R"({"data":[3,9]})"},
      {{"--issue-id", "3,5"}, "DELETE " + std::string(kDeletePath), R"({"data":[3,5]})"},
      // An empty filter is no filter, so IDs may stand beside it.
      {{"--issue-id", "3", "--state", ""}, "DELETE " + std::string(kDeletePath), R"({"data":[3]})"},
      {{"-q", "crash", "--labels", "bug,ui", "--milestones", "v1", "--created-by", "ann", "--assigned-by", "bo",
        "--mentioned-by", "cy", "--type", "issues", "--since", "2026-01-01", "--before", "2026-02-01"},
       "DELETE " + std::string(kDeletePath) +
           "?assigned_by=bo&before=2026-02-01&created_by=ann&labels=bug%2Cui&mentioned_by=cy&milestones=v1&q=crash"
           "&since=2026-01-01&type=issues",
       "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The short form -y is used here, so this also covers the alias of --yes.
    Words args = {"delete", "-y"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(bulk(args), 0) << err();
    // Holds in each pass because the record of requests starts anew with each run; the reply
    // registered above serves them all.
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].line(), c.line);
    EXPECT_EQ(seen()[0].body, c.body);
    EXPECT_EQ(out(), "Bulk issue delete completed\n");
  }
}

// With no token set, a preview that tried to build the client would fail. The delete cases also
// omit --yes, which shows that a preview needs no confirmation.
TEST_F(BulkTest, PreviewsNeedNoTokenAndShowTheRequest) {
  ::unsetenv("TARNHOLD_TOKEN");
  // The values are chosen to change if they passed through a number type: 1.50 would lose its
  // zero, and the 21-digit integer exceeds 64 bits. The top-level keys are out of order and get
  // sorted, while inside "nested" z stays before a.
  const std::string update = writeFile("update.json", R"({"weight": 1.50, "big": 123456789012345678901,)"
                                                      R"( "nested": {"z": true, "a": [1, 2]}, "gone": null})");
  struct Case {
    Words args;
    std::string printed;
  } cases[] = {
      {{"delete", "--issue-id", "3", "--dry-run"},
       "DRY RUN  COMMAND            METHOD  PATH\n"
       "true     issue bulk delete  DELETE  /repos/acme/tools/issues/bulk/delete\n"},
      {{"delete", "--state", "open", "--exclude-issue-id", "5", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"issue bulk delete","method":"DELETE","path":"/repos/acme/tools/issues/bulk/delete",)"
       R"("query":{"state":"open"},"body":{"exclude_issue_ids":[5]},)"
       R"("repo":{"owner":"acme","name":"tools","full_name":"acme/tools"}})" "\n"},
      {{"update", "--input", update, "-R", "o/r", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"issue bulk update","method":"POST","path":"/repos/o/r/issues/bulk/update",)"
       R"("body":{"big":123456789012345678901,"gone":null,"nested":{"z":true,"a":[1,2]},"weight":1.50},)"
       R"("repo":{"owner":"o","name":"r","full_name":"o/r"}})" "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(bulk(c.args), 0) << err();
    EXPECT_EQ(out(), c.printed);
  }
  EXPECT_TRUE(seen().empty());
  // Complements the check on requests: the client must not even be constructed for a preview.
  EXPECT_EQ(clientsBuilt_, 0);
}

// Follows one awkward document from file to request body. The leading byte order mark is dropped,
// the escape in the title comes out as the character itself, and numbers keep their spelling,
// including 1e400, which is too large for a double, and -1E-999, which is too small.
TEST_F(BulkTest, UpdateSendsTheMembersAsWrittenWithKeysSorted) {
  reply(std::string("POST ") + kUpdatePath, R"({"data":[]})");
  const std::string update =
      writeFile("update.json", "\xEF\xBB\xBF{\"weight\": 1.50, \"big\": 123456789012345678901,\n"
                               " \"title\": \"caf\\u00e9\", \"nested\": {\"z\": 1e2, \"a\": [1, 2]}, \"weight\": 2.50,\n"
                               " \"huge\": 1e400, \"tiny\": [-1E-999]}");
  ASSERT_EQ(bulk({"update", "--input", update, "--state", "open"}), 0) << err();
  ASSERT_EQ(seen().size(), 1u);
  // The filter goes into the query and leaves the body untouched.
  EXPECT_EQ(seen()[0].line(), std::string("POST ") + kUpdatePath + "?state=open");
  // A repeated key keeps its last value, as the decoder does everywhere; a number no double
  // holds is any other valid JSON to pass on.
  EXPECT_EQ(seen()[0].body, R"({"big":123456789012345678901,"huge":1e400,"nested":{"z":1e2,"a":[1,2]},)"
                            R"("tiny":[-1E-999],"title":"café","weight":2.50})");
  EXPECT_EQ(out(), "Bulk issue update completed\n");

  // An empty object is still an object, so it is sent as {} and not refused as null is; without
  // filters the path has no query.
  const std::string empty = writeFile("empty.json", "{}");
  ASSERT_EQ(bulk({"update", "--input", empty}), 0) << err();
  EXPECT_EQ(seen().at(0).line(), std::string("POST ") + kUpdatePath);
  EXPECT_EQ(seen()[0].body, "{}");
}

// Replaces the process's real standard input with a file for one run, because the command reads
// the descriptor itself.
TEST_F(BulkTest, UpdateReadsStandardInputAndLeavesItOpen) {
  reply(std::string("POST ") + kUpdatePath, R"({"data":[]})");
  const std::string file = writeFile("stdin.json", R"({"state": "closed"})");
  // Keeps a second descriptor for the original input, so that it can be put back after the run.
  const int saved = ::dup(STDIN_FILENO);
  const int fd = ::open(file.c_str(), O_RDONLY);
  // Asserted before standard input is replaced, since a fatal assertion leaves the test at once
  // and would skip the restoring step.
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
  // The status is stored and checked after the restore, for the same reason: an early exit here
  // would leave later tests reading from the wrong input.
  const int status = bulk({"update", "--input", "-", "--quiet"});
  // Must run before standard input is restored, because the restore would make the descriptor
  // valid again and hide a close.
  const int probe = ::dup(STDIN_FILENO);  // fails once the descriptor is closed
  const bool stillOpen = probe != -1;
  if (stillOpen) ::close(probe);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ASSERT_EQ(status, 0) << err();
  EXPECT_EQ(seen().at(0).body, R"({"state":"closed"})");
  EXPECT_EQ(out(), "");
  EXPECT_TRUE(stillOpen);
}

// A reply can be successful as HTTP and still list failures. The table or JSON record goes to
// standard output, the count to standard error, and the status is 1. The update reply has null
// errors, which must be treated like the empty list in the delete reply.
TEST_F(BulkTest, ReportedFailuresArePrintedThenFail) {
  reply(std::string("DELETE ") + kDeletePath, kTwoFailures);
  reply(std::string("POST ") + kUpdatePath,
        R"({"data":[{"issue":{"id":12,"number":4,"title":"Docs"},"errors":null}]})");
  const std::string update = writeFile("update.json", "{}");

  EXPECT_EQ(bulk({"delete", "--issue-id", "11,12", "--yes"}), 1);
  EXPECT_EQ(out(), kFailureTable);
  EXPECT_EQ(err(), "Error: bulk issue delete returned failures for 2 issue(s)\n");

  EXPECT_EQ(bulk({"delete", "--issue-id", "11,12", "--yes", "--json-compact"}), 1);
  // JSON output is the service's record with its nested errors, not the flattened rows of the
  // table.
  EXPECT_EQ(out(), std::string(kTwoFailures) + "\n");
  // The raw string needs the delimiter j because the text itself contains a closing parenthesis
  // followed by a quote, which would end a plain raw string.
  EXPECT_THAT(err(), HasSubstr(R"j("error": "bulk issue delete returned failures for 2 issue(s)")j"));

  // --quiet suppresses the completion message but not the failure table.
  EXPECT_EQ(bulk({"update", "--input", update, "--quiet"}), 1);
  EXPECT_EQ(out(), "ID  NUMBER  TITLE  FIELD  REASON  MESSAGE\n12  4       Docs                  \n");
  EXPECT_EQ(err(), "Error: bulk issue update returned failures for 1 issue(s)\n");
}

// Covers success in each format. --quiet removes the message but not a JSON record that was asked
// for, and a reply without "data" is printed with an explicit null.
TEST_F(BulkTest, CompletedRunsPrintTheMessageOrTheRecord) {
  const std::string update = writeFile("update.json", "{}");
  struct Case {
    std::string answer;
    Words flags;
    std::string printed;
  } cases[] = {
      {R"({"data":[]})", {}, "Bulk issue update completed\n"},
      {R"({"data":[]})", {"--quiet"}, ""},
      {R"({"data":[]})", {"--json-compact", "--quiet"}, "{\"data\":[]}\n"},
      {"{}", {"--json-compact"}, "{\"data\":null}\n"},
      {R"({"data":[]})", {"--json"}, "{\n  \"data\": []\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer + ::testing::PrintToString(c.flags));
    // Registered again in each pass because the answer varies by case; the new one has to take the
    // place of the last.
    reply(std::string("POST ") + kUpdatePath, c.answer);
    Words args = {"update", "--input", update};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(bulk(args), 0) << err();
    EXPECT_EQ(out(), c.printed);
  }
}

// An HTTP error ends the run before renderBulkResult, so no table or completion message appears
// and the service's own message becomes the error.
TEST_F(BulkTest, ServiceErrorsReturnUnchangedAndPrintNothing) {
  reply(std::string("DELETE ") + kDeletePath, Answer{422, R"({"message":"selection too large"})"});
  EXPECT_EQ(bulk({"delete", "--state", "open", "--yes"}), 1);
  EXPECT_EQ(out(), "");
  EXPECT_THAT(err(), StartsWith("Error: selection too large"));
}

// Here the IDs are nested one level deeper than for delete, under "data" with their own key, and
// with no selection the inner object is empty. The reply mixes flags: the false one for labels
// must add no "(none)" row.
TEST_F(BulkTest, ValuesSendTheSelectionAndListEachValue) {
  reply(std::string("POST ") + kValuesPath,
        R"({"states":["open","closed"],"assignees":[{"login":"ann"}],"due_dates":["2026-03-01"],)"
        R"("issue_types":[{"id":1,"name":"Bug"}],"labels":[{"name":"ui"},{"name":"docs"}],)"
        R"("projects":[{"id":2,"title":"Roadmap"}],"has_empty_assignees":true,"has_empty_labels":false,)"
        R"("has_empty_projects":true})");
  struct Case {
    Words args;
    std::string line;
    std::string body;
  } cases[] = {
      {{}, "POST " + std::string(kValuesPath), R"({"data":{}})"},
      {{"--issue-id", "7,4,7"}, "POST " + std::string(kValuesPath), R"({"data":{"issue_ids":[4,7]}})"},
      {{"--state", "open", "--exclude-issue-id", "4"}, "POST " + std::string(kValuesPath) + "?state=open",
       R"({"data":{"exclude_issue_ids":[4]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Words args = {"values"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(bulk(args), 0) << err();
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].line(), c.line);
    EXPECT_EQ(seen()[0].body, c.body);
  }
  // Reads the output of the last run; the selection affects the request alone, as the server gives
  // the same reply in each pass.
  EXPECT_EQ(out(),
            "FIELD       VALUE\n"
            "state       open\n"
            "state       closed\n"
            "assignee    ann\n"
            "due_date    2026-03-01\n"
            "issue_type  Bug\n"
            "label       ui\n"
            "label       docs\n"
            "project     Roadmap\n"
            "assignee    (none)\n"
            "project     (none)\n");
}

// With empty lists, the table consists of the three markers alone. In the JSON form the members
// come out in a fixed order that differs from the reply's, which shows that the record is written
// from the decoded value and not copied.
TEST_F(BulkTest, ValuesWithNothingButEmptyMarkers) {
  reply(std::string("POST ") + kValuesPath,
        R"({"assignees":[],"due_dates":[],"issue_types":[],"labels":[],"projects":[],"states":[],)"
        R"("has_empty_assignees":true,"has_empty_labels":true,"has_empty_projects":true})");
  ASSERT_EQ(bulk({"values"}), 0) << err();
  EXPECT_EQ(out(), "FIELD     VALUE\nassignee  (none)\nlabel     (none)\nproject   (none)\n");

  ASSERT_EQ(bulk({"values", "--json-compact"}), 0) << err();
  EXPECT_EQ(out(), R"({"assignees":[],"due_dates":[],"has_empty_assignees":true,"has_empty_labels":true,)"
                   R"("has_empty_projects":true,"issue_types":[],"labels":[],"projects":[],"states":[]})" "\n");
}

// The action supplies just the error text; the kind and the hint are added when the error is
// reported as JSON. Rewording the message in runBulkDelete may therefore affect more than the
// first expectation.
TEST_F(BulkTest, DeletionWithoutYesGetsTheConfirmationHint) {
  EXPECT_EQ(bulk({"delete", "--issue-id", "3", "--json-errors"}), 1);
  EXPECT_THAT(err(), HasSubstr(R"("error": "bulk deletion requires --yes")"));
  EXPECT_THAT(err(), HasSubstr(R"("kind": "validation")"));
  EXPECT_THAT(err(), HasSubstr(R"("hint": "Pass --yes to confirm this destructive operation.")"));
  EXPECT_TRUE(seen().empty());
}

// Update is marked destructive although it has no --yes flag, so the mark cannot be read as "needs
// confirmation". The second path has extra spaces to show that they are ignored in the lookup.
TEST_F(BulkTest, CapabilitiesMarkDeleteAndUpdateOnly) {
  struct Case {
    std::string path;
    std::string marks;
  } cases[] = {
      {"issue bulk delete", R"("supports_dry_run":true,"destructive":true)"},
      {"issue  bulk   update", R"("supports_dry_run":true,"destructive":true)"},
      {"issue bulk values", R"("supports_dry_run":false,"destructive":false)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(run({"meta", "capabilities", "--command", c.path, "-o", "json-compact"}), 0) << err();
    // The closing brackets tie the marks to the end of the output, so a match inside some other
    // entry would not pass.
    EXPECT_THAT(out(), HasSubstr(c.marks + "}]}"));
  }
}

// The built program: what lands on which stream, and the exit status.
TEST_F(BulkTest, BuiltProgramPrintsFailuresThenExitsOne) {
  // The child process inherits the environment, so the server's address and the repository are
  // passed through variables set here.
  reply(std::string("DELETE ") + kDeletePath, kTwoFailures);
  ::setenv("TARNHOLD_BASE_URL", (server_->baseURL() + "/api/v1").c_str(), 1);
  ::setenv("TARNHOLD_REPO", "acme/tools", 1);
  auto o = testsupport::runTarn({"issue", "bulk", "delete", "--issue-id", "11,12", "--yes"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kFailureTable);
  EXPECT_EQ(o.err, "Error: bulk issue delete returned failures for 2 issue(s)\n");
  EXPECT_EQ(seen().size(), 1u);

  o = testsupport::runTarn({"--json-errors", "issue", "bulk", "delete", "--issue-id", "11"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_THAT(o.err, HasSubstr(R"("hint": "Pass --yes to confirm this destructive operation.")"));
  // Still 1 from the first process: runTarn does not go through the fixture's run, so the record
  // is not cleared in between, and an extra request would make it 2.
  EXPECT_EQ(seen().size(), 1u) << "no request without --yes";
}

}  // namespace
}  // namespace tarn::commands::issue
