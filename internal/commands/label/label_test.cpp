/*
 * Runs the label group from its command line against a fake service and compares the error or
 * output, the number of requests and their targets and bodies. SetUp leaves every test logged in
 * and outside a working copy, so nearly all runs name a repository with -R, and the tests that
 * need a missing token overwrite the config first. Recorded requests add up over the runs of one
 * test, so counts are running totals, while the captured output is that of the latest run.
 */
#include "internal/commands/label/label.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/command_test_fixture.hpp"
#include "testsupport/fake_service.hpp"

namespace tarn::commands::label {
namespace {

using ::testing::HasSubstr;

class LabelTest : public testfixture::GroupTest<&Command> {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    // The first case of the checks test relies on this: without -R it must fail on the repository
    // and not on its extra argument.
    noRepository();
    login();
  }
};

// Repeats a whole string and not a char, so a letter of several bytes such as "é" can be used to
// tell code points from bytes.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Every check stops the run before any request; the first failing one is the one shown.
TEST_F(LabelTest, ChecksComeBeforeAnyRequest) {
  struct Case {
    // The complete command line, group name included.
    std::vector<std::string> args;
    std::string error;
  };
  // A missing --color, an empty one and a lone "#" all leave no digits, so they share this message
  // with "#ffff", which leaves four.
  const std::string colorLength = "label color is required and must contain 3 or 6 hexadecimal digits";
  const std::string nameLength = "label name must contain 1 to 40 characters";
  const std::string scoped = "exclusive label name must use <scope>/<value> with non-empty parts";
  // The sizes sit one past each limit: 41 letters for a name, 101 for a description. Cases with
  // two faults pin the order of the checks, such as "area" with --exclusive and no colour, which
  // must report the name.
  const Case cases[] = {
      {{"label", "list", "x"}, "not a git working copy"},  // the repository comes first
      {{"label", "list", "-R", "o/r", "x"}, "label list accepts no positional arguments"},
      {{"label", "view", "-R", "o/r", "a", "b"}, "exactly one label name is required"},
      {{"label", "create", "-R", "o/r"}, "exactly one label name is required"},
      {{"label", "create", "-R", "o/r", "   ", "--color", "fff"}, "label name is required"},
      {{"label", "create", "-R", "o/r", "bug"}, colorLength},
      {{"label", "create", "-R", "o/r", "bug", "--color", "#ffff"}, colorLength},
      {{"label", "create", "-R", "o/r", "bug", "--color", "#"}, colorLength},
      {{"label", "create", "-R", "o/r", "bug", "--color", "##ff"}, "label color must contain hexadecimal digits"},
      {{"label", "create", "-R", "o/r", "bug", "--color", "xyz"}, "label color must contain hexadecimal digits"},
      {{"label", "create", "-R", "o/r", repeat("a", 41), "--color", "fff"}, nameLength},
      {{"label", "create", "-R", "o/r", "area", "--exclusive"}, scoped},  // before the colour
      {{"label", "create", "-R", "o/r", "area/ ", "--exclusive", "--color", "fff"}, scoped},
      {{"label", "create", "-R", "o/r", " /ui", "--exclusive", "--color", "fff"}, scoped},
      {{"label", "create", "-R", "o/r", "bug", "--color", "fff", "--description", repeat("é", 101)},
       "label description must be at most 100 characters"},
      {{"label", "edit", "-R", "o/r", "bug"}, "at least one label field is required"},
      {{"label", "edit", "-R", "o/r", "bug", "--dry-run"}, "at least one label field is required"},
      {{"label", "edit", "-R", "o/r", "bug", "--name", "   "}, nameLength},
      {{"label", "edit", "-R", "o/r", "bug", "--name", "x", "--exclusive"}, scoped},
      {{"label", "edit", "-R", "o/r", "bug", "--color", ""}, colorLength},
      {{"label", "edit", "-R", "o/r", "bug", "--description", repeat("d", 101)},
       "label description must be at most 100 characters"},
      {{"label", "edit", "-R", "o/r", "area", "--exclusive"}, scoped},
  };
  // The cases have no names, so the arguments are printed to tell which one failed.
  for (const auto& c : cases) EXPECT_EQ(tarn(c.args), c.error) << testing::PrintToString(c.args);
  // Asked once after the loop: the record covers all the runs, so a request sent by any one case
  // fails it.
  EXPECT_TRUE(api_.requests().empty());
}

// The argument is trimmed, but the colour keeps its "#" and its letter case. Flags that were not
// given leave no key in the body.
TEST_F(LabelTest, CreateSendsWhatWasTyped) {
  // One fixed answer serves every case, so the printed table says nothing about what was sent; the
  // body comparison does that.
  api_.answer("POST /api/v1/repos/o/r/labels", 201, R"({"id":4,"name":"bug","color":"fff"})");
  struct Case {
    std::vector<std::string> extra;
    std::string body;
  };
  // The longest name allowed. The description of 100 "é" is its counterpart: 100 code points but
  // 200 bytes in UTF-8, so a count of bytes would refuse it.
  const std::string forty = repeat("n", 40);
  const Case cases[] = {
      {{"bug", "--color", "fff"}, R"({"name":"bug","color":"fff"})"},
      {{"  bug ", "--color", "#fff"}, R"({"name":"bug","color":"#fff"})"},
      {{"area/ui", "--color", "A1B2C3", "--exclusive", "--archived", "--description", repeat("é", 100)},
       R"({"name":"area/ui","color":"A1B2C3","description":")" + repeat("é", 100) +
           R"(","exclusive":true,"is_archived":true})"},
      {{forty, "--color", "abc"}, R"({"name":")" + forty + R"(","color":"abc"})"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"label", "create", "-R", "o/r"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // Must be an ASSERT: if the first run failed before its request, back() on the next line would
    // read an empty list.
    ASSERT_EQ(tarn(args), "") << c.body;
    EXPECT_EQ(api_.requests().back().body, c.body);
  }
  // Shows the last run only. The blanks before the line end are the padding of the ARCHIVED
  // column, as the description is empty.
  EXPECT_EQ(out_.str(),
            "ID  NAME  COLOR  EXCLUSIVE  ARCHIVED  DESCRIPTION\n"
            "4   bug   fff    false      false     \n");
}

TEST_F(LabelTest, PreviewsNeedNoLogin) {
  // Replaces the login made in SetUp. A run that still succeeds shows that the preview is printed
  // before a client is asked for.
  writeConfig("{}");
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  // The colour change needs one request and the renames two, since they leave out --exclusive. The
  // table gives a line to each step; the JSON keeps the main method, path and body and adds the
  // steps after them. Names are escaped in the paths, "a b" as a%20b, but not in the body.
  const Case cases[] = {
      {{"label", "create", "-R", "o/r", "bug", "--color", "#fff", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"label create","method":"POST","path":"/repos/o/r/labels",)"
       R"("body":{"name":"bug","color":"#fff"},"repo":{"owner":"o","name":"r","full_name":"o/r"}})" "\n"},
      {{"label", "edit", "-R", "owner/repo", "a b", "--color", "fff", "--dry-run"},
       "DRY RUN  COMMAND     METHOD  PATH\n"
       "true     label edit  PATCH   /repos/owner/repo/labels/a%20b\n"},
      {{"label", "edit", "-R", "owner/repo", "a b", "--name", "c", "--dry-run"},
       "DRY RUN  COMMAND            METHOD  PATH\n"
       "true     label edit step 1  GET     /repos/owner/repo/labels/a%20b\n"
       "true     label edit step 2  PATCH   /repos/owner/repo/labels/a%20b\n"},
      {{"label", "edit", "-R", "o/r", "s/v", "--name", "c", "--dry-run", "--json-compact"},
       R"({"dry_run":true,"command":"label edit","method":"PATCH","path":"/repos/o/r/labels/s%2Fv",)"
       R"("body":{"name":"c"},"repo":{"owner":"o","name":"r","full_name":"o/r"},"steps":[)"
       R"({"order":1,"method":"GET","path":"/repos/o/r/labels/s%2Fv"},)"
       R"({"order":2,"method":"PATCH","path":"/repos/o/r/labels/s%2Fv","body":{"name":"c"},)"
       R"("requires_response_from_step":1}]})" "\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(tarn(c.args), "") << testing::PrintToString(c.args);
    EXPECT_EQ(out_.str(), c.printed);
  }
  // Not even the GET that a preview lists as step 1 is sent.
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(LabelTest, EditSendsOnlyGivenFieldsAndReadsFirstForARename) {
  // Routes are registered with the label name unescaped, although the request carries its slash as
  // %2F.
  api_.answer("GET /api/v1/repos/o/r/labels/area/ui", 200, R"({"id":1,"name":"area/ui","exclusive":true})");
  api_.answer("GET /api/v1/repos/o/r/labels/plain", 200, R"({"id":2,"name":"plain"})");
  // With this answer in place, the refusal of the first rename can only come from the name check,
  // not from a missing route.
  api_.answer("PATCH /api/v1/repos/o/r/labels/area/ui", 200, R"({"id":1,"name":"new"})");
  api_.answer("PATCH /api/v1/repos/o/r/labels/plain", 200, R"({"id":2,"name":"new"})");

  // A rename of an exclusive label needs the scope/value form: the read shows it is one.
  EXPECT_EQ(tarn({"label", "edit", "-R", "o/r", "area/ui", "--name", "new"}),
            "exclusive label name must use <scope>/<value> with non-empty parts");
  // The GET alone: the name was refused after the read and before the update.
  ASSERT_EQ(api_.requests().size(), 1u);
  EXPECT_EQ(api_.requests()[0].method, "GET");

  ASSERT_EQ(tarn({"label", "edit", "-R", "o/r", "plain", "--name", "new"}), "");
  auto seen = api_.requests();
  // One request from the refused rename, then the GET and PATCH of this one at indexes 1 and 2.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].method + " " + seen[1].target, "GET /api/v1/repos/o/r/labels/plain");
  EXPECT_EQ(seen[2].method + " " + seen[2].target, "PATCH /api/v1/repos/o/r/labels/plain");
  // The exclusive state that was read serves the check only and is not added to the update.
  EXPECT_EQ(seen[2].body, R"({"name":"new"})");

  // With --exclusive given there is nothing to read; zero values are changes of their own.
  ASSERT_EQ(tarn({"label", "edit", "-R", "o/r", "area/ui", "--name", "new", "--exclusive=false", "--json-compact"}),
            "");
  // Three requests so far plus one PATCH; a read would have made it five.
  EXPECT_EQ(api_.requests().size(), 4u);
  EXPECT_EQ(api_.requests().back().body, R"({"name":"new","exclusive":false})");
  EXPECT_EQ(out_.str(), R"({"id":1,"name":"new"})" "\n");
  // Neither a rename nor a read: an empty text and a false count as fields given, so the run
  // passes the check for at least one field.
  ASSERT_EQ(tarn({"label", "edit", "-R", "o/r", "plain", "--archived=false", "--description", ""}), "");
  EXPECT_EQ(api_.requests().back().body, R"({"description":"","is_archived":false})");

  // A failed read sends no update.
  size_t before = api_.requests().size();
  // No answer is registered for this label, so the read itself fails.
  EXPECT_THAT(tarn({"label", "edit", "-R", "o/r", "missing", "--name", "new"}), HasSubstr("404 Not Found"));
  // The failed GET is the one request added; a PATCH after it would make two.
  EXPECT_EQ(api_.requests().size(), before + 1);
}

TEST_F(LabelTest, ListAndView) {
  // The second label has no is_archived or description, which the table shows as false and as an
  // empty cell. Colours are printed as received, with or without "#".
  api_.answer("GET /api/v1/repos/o/r/labels", 200,
              R"([{"id":1,"name":"bug","color":"ee0701","exclusive":false,"is_archived":true,"description":"Broken"},)"
              R"({"id":2,"name":"area/ui","color":"#00f","exclusive":true}])");
  api_.answer("GET /api/v1/repos/e/mpty/labels", 200, "[]");
  api_.answer("GET /api/v1/repos/o/r/labels/scope/value", 200, R"({"id":3,"name":"scope/value"})");

  ASSERT_EQ(tarn({"label", "list", "-R", "o/r", "--sort", "alpha"}), "");
  EXPECT_EQ(out_.str(),
            "ID  NAME     COLOR   EXCLUSIVE  ARCHIVED  DESCRIPTION\n"
            "1   bug      ee0701  false      true      Broken\n"
            "2   area/ui  #00f    true       false     \n");
  // Without paging flags the request asks for page 1 with 30 entries.
  EXPECT_EQ(api_.requests().back().target, "/api/v1/repos/o/r/labels?limit=30&page=1&sort=alpha");

  // Paging travels as "page" and "limit"; --limit follows the next page.
  api_.answer("GET /api/v1/repos/p/aged/labels", 200, R"([{"id":1},{"id":2}])",
              {{"Link", R"(<https://h/x?page=2>; rel="next")"}});
  // The same two entries are served for both pages. Page 1 gives 1 and 2, and page 2 gives 1 again
  // and a 2 that lies past the limit of 3.
  ASSERT_EQ(tarn({"label", "list", "-R", "p/aged", "--limit", "3", "--per-page", "2", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"([{"id":1},{"id":2},{"id":1}])" "\n");
  auto seen = api_.requests();
  // Guards the index below, where size() - 2 would wrap round on a shorter list.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2].target, "/api/v1/repos/p/aged/labels?limit=2&page=1");
  // The page size stays at 2 although only one more entry is wanted.
  EXPECT_EQ(seen.back().target, "/api/v1/repos/p/aged/labels?limit=2&page=2");

  // The paged collection of nothing is an empty list too, as the service's own empty list.
  ASSERT_EQ(tarn({"label", "list", "-R", "e/mpty", "--limit", "5", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), "[]\n");
  ASSERT_EQ(tarn({"label", "list", "-R", "e/mpty", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), "[]\n");

  // The blanks around the name are trimmed away, and its slash is escaped so that it stays within
  // one path segment.
  ASSERT_EQ(tarn({"label", "view", "-R", "o/r", " scope/value ", "--json-compact"}), "");
  EXPECT_EQ(out_.str(), R"({"id":3,"name":"scope/value"})" "\n");
  EXPECT_EQ(api_.requests().back().target, "/api/v1/repos/o/r/labels/scope%2Fvalue");
  EXPECT_THAT(tarn({"label", "view", "-R", "o/r", "nope"}), HasSubstr("404 Not Found"));
}

TEST_F(LabelTest, MissingTokenComesAfterTheChecks) {
  writeConfig("{}");
  // "zz" has two digits, so the length check fails first and the missing token goes unmentioned.
  EXPECT_EQ(tarn({"label", "create", "-R", "o/r", "bug", "--color", "zz"}),
            "label color is required and must contain 3 or 6 hexadecimal digits");
  // The same command with a valid colour gets as far as the client and stops there.
  EXPECT_THAT(tarn({"label", "create", "-R", "o/r", "bug", "--color", "fff"}), HasSubstr("token"));
  EXPECT_TRUE(api_.requests().empty());
}

}  // namespace
}  // namespace tarn::commands::label
