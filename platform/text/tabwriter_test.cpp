/*
 * Checks the column aligner from outside: text goes in through write, and what flush puts on a
 * string stream must match byte for byte. A table of cases covers how cells, lines and column
 * blocks are told apart. The other tests pin the width rule, the holding back of output until
 * flush, and the error from a stream that refuses the write.
 */
#include "platform/text/tabwriter.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace platform::text {
namespace {

std::string align(std::string_view in, size_t minWidth = 0, size_t padding = 2) {
  std::ostringstream out;
  TabWriter w(out, minWidth, padding);
  w.write(in);
  EXPECT_TRUE(w.flush().has_value());
  return out.str();
}

TEST(TabWriter, AlignsAsTheStreamSays) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // In the case of inner columns, the first column spans all four rows and is 4 + 2 = 6 wide. The
  // third row has no second tabbed cell, so the second column is measured twice: 6 + 2 = 8 above
  // it and 2 + 2 = 4 below it.
  const Case cases[] = {
      {"nothing", "", ""},
      {"rows of different lengths",
       "NAME\tSTATE\tTITLE\na\topen\tx\nbbbb\tclosed\n",
       "NAME  STATE  TITLE\n"
       "a     open   x\n"
       "bbbb  closed\n"},
      {"single-cell line splits the block",
       "a\tb\nShowing 2 of 9\nlonger\tc\n",
       "a  b\nShowing 2 of 9\nlonger  c\n"},
      {"empty line splits the block", "a\tb\n\nccc\td\n", "a  b\n\nccc  d\n"},
      {"inner columns per outer block",
       "a\tb\tc\naaaa\tbbbbbb\tc\nx\ty\na\tbb\tc\n",
       "a     b       c\n"
       "aaaa  bbbbbb  c\n"
       "x     y\n"
       "a     bb  c\n"},
      {"last cell is never padded", "a\tb\naaaa\n", "a  b\naaaa\n"},
      {"widths count code points", "\xc3\xa9\xe6\x97\xa5\tx\nab\ty\n",
       "\xc3\xa9\xe6\x97\xa5  x\nab  y\n"},
      {"a column of empty cells is two wide", "\tx\n\ty\n", "  x\n  y\n"},
      {"empty cell padded to its column", "a\t\tb\nccc\td\te\n", "a       b\nccc  d  e\n"},
      {"newline inside a cell starts a line", "id\ttitle\n1\tmulti\nline\n22\tt\n",
       "id  title\n1   multi\nline\n22  t\n"},
      {"tab inside a cell starts a cell", "a\tb\tc\ndd\te\n", "a   b  c\ndd  e\n"},
      {"trailing tab pads the cell before it", "a\tb\t\n", "a  b  \n"},
      {"final line without newline", "a\tb\nccc\td", "a    b\nccc  d"},
  };
  for (const Case& c : cases) EXPECT_EQ(align(c.in), c.want) << c.name;
}

TEST(TabWriter, MinimumWidthAndPadding) {
  // The minimum is a floor under text plus padding, not an addition to it: "abc" needs 3 + 2 = 5,
  // so the floor of 6 decides.
  EXPECT_EQ(align("a\tb\nabc\tc\n", 6, 2), "a     b\nabc   c\n");
  EXPECT_EQ(align("a\tb\n", 1, 0), "ab\n");
  EXPECT_EQ(align("\tb\n", 1, 0), " b\n");
}

TEST(TabWriter, HoldsOutputUntilFlush) {
  std::ostringstream out;
  TabWriter w(out, 0, 2);
  // The cell is cut between two writes and must still be measured whole: 11 code points and 2 of
  // padding put the second column at 13.
  w.write("NAME\tID\nlong");
  w.write("er-name\t1\n");
  EXPECT_EQ(out.str(), "");
  ASSERT_TRUE(w.flush().has_value());
  EXPECT_EQ(out.str(), "NAME         ID\nlonger-name  1\n");
  // A second flush lays out only what came after the first.
  w.write("x\ty\n");
  ASSERT_TRUE(w.flush().has_value());
  EXPECT_EQ(out.str(), "NAME         ID\nlonger-name  1\nx  y\n");
}

TEST(TabWriter, FailedWriteIsAnError) {
  // A stream without a buffer is bad from the start, so the write fails without a real device.
  std::ostream broken(nullptr);
  TabWriter w(broken, 0, 2);
  w.write("a\tb\n");
  EXPECT_FALSE(w.flush().has_value());
}

}  // namespace
}  // namespace platform::text
