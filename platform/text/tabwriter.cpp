#include "platform/text/tabwriter.hpp"

#include <vector>

#include "platform/text/text.hpp"

namespace platform::text {

namespace {

struct Cell {
  std::string_view text;
  size_t width;  // code points; only a tab-terminated cell is measured
};
// A line's cells, a run in one list of all cells: a help text has some hundred of them.
struct Line {
  size_t first;
  size_t count;
};

// Lays out the held text. A column exists only inside a block of consecutive lines that all
// have a tab-terminated cell at that index; each block is measured on its own and the
// columns to its right are laid out again, recursively, within it. The text goes to `out`
// and reaches the stream in one write: a help text is some hundred cells.
class Layout {
 public:
  Layout(std::string& out, const std::vector<Cell>& cells, const std::vector<Line>& lines, size_t minWidth,
         size_t padding)
      : out_(out), cells_(cells), lines_(lines), minWidth_(minWidth), padding_(padding) {}

  void format(size_t line0, size_t line1) {
    const size_t column = widths_.size();
    for (size_t cur = line0; cur < line1; ++cur) {
      if (!hasColumn(cur, column)) continue;
      writeLines(line0, cur);
      line0 = cur;
      size_t width = minWidth_;
      for (; cur < line1 && hasColumn(cur, column); ++cur) {
        width = std::max(width, cell(cur, column).width + padding_);
      }
      widths_.push_back(width);
      format(line0, cur);
      widths_.pop_back();
      line0 = cur;  // the line at cur has no cell here, so the loop may step past it
    }
    writeLines(line0, line1);
  }

 private:
  // The last cell of a line is not tab-terminated and so belongs to no column.
  bool hasColumn(size_t line, size_t column) const { return column + 1 < lines_[line].count; }
  const Cell& cell(size_t line, size_t column) const { return cells_[lines_[line].first + column]; }

  void writeLines(size_t line0, size_t line1) {
    for (size_t i = line0; i < line1; ++i) {
      for (size_t j = 0; j < lines_[i].count; ++j) {
        const Cell& c = cell(i, j);
        out_.append(c.text);
        if (j < widths_.size()) out_.append(widths_[j] - c.width, ' ');
      }
      if (i + 1 < lines_.size()) out_ += '\n';
    }
  }

  std::string& out_;
  const std::vector<Cell>& cells_;
  const std::vector<Line>& lines_;
  size_t minWidth_;
  size_t padding_;
  std::vector<size_t> widths_;
};

}  // namespace

TabWriter::TabWriter(std::ostream& out, size_t minWidth, size_t padding)
    : out_(out), minWidth_(minWidth), padding_(padding) {}

void TabWriter::write(std::string_view s) { buffer_.append(s); }

void TabWriter::take(std::string&& s) {
  if (buffer_.empty()) {
    buffer_ = std::move(s);
  } else {
    buffer_.append(s);
  }
}

Result<> TabWriter::flush() {
  // Every "\n" ends a line; text after the last one is a final line without a newline.
  std::vector<Cell> cells;
  std::vector<Line> lines;
  std::string_view rest = buffer_;
  while (true) {
    size_t nl = rest.find('\n');
    std::string_view text = rest.substr(0, nl);
    const size_t first = cells.size();
    size_t start = 0;
    for (size_t tab; (tab = text.find('\t', start)) != std::string_view::npos; start = tab + 1) {
      std::string_view cell = text.substr(start, tab - start);
      cells.push_back({cell, runeCount(cell)});
    }
    cells.push_back({text.substr(start), 0});
    lines.push_back({first, cells.size() - first});
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }

  std::string text;
  text.reserve(buffer_.size() + buffer_.size() / 2);
  Layout(text, cells, lines, minWidth_, padding_).format(0, lines.size());
  buffer_.clear();
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  out_.flush();
  if (!out_) {
    out_.clear();
    return fail("write error");
  }
  return {};
}

}  // namespace platform::text
