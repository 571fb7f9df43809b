/*
 * Builds a list's JSON text in pieces and works out the page information shown beside a list. A
 * ListText opens its array when constructed, takes entries through add(), can be cut back to an
 * earlier Place, and is closed and printed by one of the render() calls, which moves its text out
 * and so may run only once. The page information travels through the command's metadata: the fetch
 * stores it and the renderers read it, so the fetch must come first.
 */
#include "internal/commands/common/pagination.hpp"

#include <algorithm>
#include <any>

#include "platform/text/text.hpp"

namespace tarn::commands::common {

ListText::ListText(bool compact, bool indent, bool pageInfo, bool inEnvelope)
    : writer_(text_, indent), compact_(compact), indent_(indent), pageInfo_(pageInfo) {
  if (pageInfo_) {
    writer_.beginObject();
    writer_.key("data");
  }
  if (inEnvelope) {
    // The items sit one level deeper; the levels above are written when the envelope is.
    writer_.beginObject();
    writer_.key("items");
    // Only the characters go: the writer still counts the levels opened so far, so the entries get
    // the indentation they need inside the envelope's frame.
    text_.clear();
  }
  writer_.beginArray();
}

void ListText::spill() {
  pieces_.push_back(std::move(text_));
  // The writer keeps writing into this same string object, so it is given a fresh value and never
  // replaced by another object.
  text_ = std::string();
  // A piece is closed once it reaches 1048576 bytes. The extra quarter, 262144 bytes, lets the
  // entry that crosses this mark usually fit without moving the text.
  text_.reserve(kPiece + kPiece / 4);
}

void ListText::rewind(const Place& place) {
  // If text was spilled since the place was taken, the piece at that index is the one that was
  // being written then. With place.pieces 2 and four pieces now, pieces_[2] becomes the current
  // text again and the later ones are dropped.
  if (pieces_.size() > place.pieces) {
    text_ = std::move(pieces_[place.pieces]);
    pieces_.resize(place.pieces);
  }
  text_.resize(place.size);
  // Back at 0, the next add() marks its entry as the first one again and sets first_ anew.
  entries_ = place.entries;
  writer_.restore(place.writer);
}

namespace {

void writePageInfo(platform::json::Writer& w, const platform::cli::Command& command) {
  w.key("page_info");
  const PageInfo* info = storedPageInfo(command);
  // Without stored information the key is still written, with null as its value.
  platform::json::encode(w, info ? std::optional<PageInfo>(*info) : std::nullopt);
  // Closes the outer object that the caller opened before "data".
  w.endObject();
}

}  // namespace

platform::Result<> ListText::render(platform::cli::Command& command) {
  writer_.endArray();
  if (pageInfo_) writePageInfo(writer_, command);
  pieces_.push_back(std::move(text_));
  return output::JSONText(Writer(command), std::move(pieces_), writer_.status(), compact_, OutputOptions(command));
}

platform::Result<> ListText::render(platform::cli::Command& command, const EnvelopeFrame& envelope) {
  // An error from writing the entries takes precedence; the frame's own status counts only when
  // the entries were written without one.
  platform::Result<> status = writer_.status();
  std::string frame;
  platform::json::Writer w(frame, indent_);
  if (pageInfo_) {
    w.beginObject();
    w.key("data");
  }
  // A placeholder is asked for only when there are entries to put in its place.
  envelope(w, entries_ > 0);
  if (pageInfo_) writePageInfo(w, command);
  if (status) status = w.status();
  std::vector<std::string> text;
  const auto placeholder = w.marked();
  if (entries_ == 0 || !placeholder) {
    text.push_back(std::move(frame));
  } else {
    // The entries, from where the first starts to where the last ends, written at the
    // placeholder's depth, take its place; the array around them is the frame's.
    (pieces_.empty() ? text_ : pieces_.front()).erase(0, first_);
    text.reserve(pieces_.size() + 3);
    // A frame {"items":[null]} is split into {"items":[ and ]}, and the entries, with the commas
    // between them, go in the middle.
    text.push_back(frame.substr(0, placeholder->begin));
    for (auto& piece : pieces_) text.push_back(std::move(piece));
    text.push_back(std::move(text_));
    text.push_back(frame.substr(placeholder->end));
  }
  pieces_.clear();
  return output::JSONText(Writer(command), std::move(text), status, compact_, OutputOptions(command));
}

const PageInfo* storedPageInfo(const platform::cli::Command& command) {
  auto it = command.metadata.find(std::string(kPageInfoKey));
  if (it == command.metadata.end()) return nullptr;
  // The pointer form of any_cast gives null for a value of another type instead of throwing. The
  // result points into the metadata, so it must not be used after storePageInfo() replaces the
  // value.
  return std::any_cast<PageInfo>(&it->second);
}

void storePageInfo(platform::cli::Command& command, PageInfo info) {
  command.metadata[std::string(kPageInfoKey)] = std::move(info);
}

namespace {
// Zero and negative numbers mean "not known" and end up as null in the JSON.
std::optional<int64_t> positive(int64_t v) {
  return v > 0 ? std::optional<int64_t>(v) : std::nullopt;
}
}  // namespace

PageInfo newPageInfo(int64_t limit, int64_t startPage, int64_t perPage, int64_t fetched,
                     const tarnhold::Response* answer, int64_t endPage) {
  PageInfo info;
  info.StartPage = startPage > 0 ? startPage : 1;
  info.EndPage = endPage > 0 ? endPage : info.StartPage;
  info.PerPage = perPage > 0 ? perPage : 30;
  info.Fetched = fetched;
  info.Limit = positive(limit);
  if (answer != nullptr) {
    info.FirstPage = positive(answer->FirstPage);
    info.PrevPage = positive(answer->PrevPage);
    info.NextPage = positive(answer->NextPage);
    info.LastPage = positive(answer->LastPage);
    if (answer->LastPage > 0) {
      info.TotalPages = answer->LastPage;
      // With last page 7 and end page 3, 4 remain; an end page beyond the last gives 0, not a
      // negative number.
      info.RemainingPages = std::max<int64_t>(answer->LastPage - info.EndPage, 0);
    }
    info.TotalCount = responseHeaderInt(answer, "X-Total-Count");
  }
  return info;
}

std::optional<int64_t> responseHeaderInt(const tarnhold::Response* answer, std::string_view name) {
  if (answer == nullptr) return std::nullopt;
  std::string value = answer->headers.get(name);
  if (value.empty()) return std::nullopt;
  return platform::text::parseInt64(value);
}

// For 45 items from pages 1 to 2 of 5 and a total of 130: "Showing 45 items (pages 1-2 of 5, 3
// pages remaining), 130 total items". Parts without a value are left out.
std::string pageInfoSummary(const PageInfo& info) {
  std::string out = "Showing " + std::to_string(info.Fetched) + " items";
  if (info.StartPage == info.EndPage) {
    out += " (page " + std::to_string(info.EndPage);
  } else {
    out += " (pages " + std::to_string(info.StartPage) + "-" + std::to_string(info.EndPage);
  }
  if (info.TotalPages) out += " of " + std::to_string(*info.TotalPages);
  if (info.RemainingPages) out += ", " + std::to_string(*info.RemainingPages) + " pages remaining";
  out += ")";
  if (info.TotalCount) out += ", " + std::to_string(*info.TotalCount) + " total items";
  return out;
}

namespace detail {

platform::Result<> renderTable(const platform::cli::Command& command, const std::string& format,
                               output::TableText& table) {
  // An empty format counts as the table.
  if (format != "table" && !format.empty()) return RenderList(command, {}, Rows{});
  Rows first;
  if (flags::PaginationFromCommand(command).PageInfo) {
    // The empty second row separates the summary from the table's header.
    if (const PageInfo* info = storedPageInfo(command)) first = {{pageInfoSummary(*info)}, {}};
  }
  return table.print(Writer(command), first);
}

}  // namespace detail

// Adds the summary whenever information is stored, without looking at --page-info; that decision
// is left to the caller.
Rows pageInfoRows(const platform::cli::Command& command, const Rows& rows) {
  const PageInfo* info = storedPageInfo(command);
  if (info == nullptr) return rows;
  Rows out{{pageInfoSummary(*info)}, {}};
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

}  // namespace tarn::commands::common
