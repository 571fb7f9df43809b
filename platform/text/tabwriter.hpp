// The elastic-tabstop column aligner: cells end at "\t", lines at "\n"; a cell is aligned
// only when a tab follows it; a column's width runs over consecutive lines that have it;
// widths count code points. Output is held until flush().
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::text {

class TabWriter {
 public:
  // Tables: TabWriter(out, 0, 2). Help: TabWriter(out, 1, 2).
  TabWriter(std::ostream& out, size_t minWidth, size_t padding);
  void write(std::string_view s);
  void take(std::string&& s);  // write, taking the text over whole when nothing is held yet
  Result<> flush();  // writes everything held; a failed write is an error

 private:
  std::ostream& out_;
  size_t minWidth_;
  size_t padding_;
  std::string buffer_;
};

}  // namespace platform::text
