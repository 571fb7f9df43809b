// List paging: FetchList follows the answer's next page until --limit is met or the last
// page is reached, and records what it fetched (PageInfo) in the command's metadata under
// "tarn_page_info" for --page-info. A failed fetch records nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/commands/common/common.hpp"
#include "internal/flags/flags.hpp"
#include "internal/output/output.hpp"
#include "platform/cli/command.hpp"
#include "platform/error.hpp"
#include "platform/json/codec.hpp"
#include "platform/json/writer.hpp"
#include "platform/json/record.hpp"
#include "tarnhold/client.hpp"

namespace tarn::commands::common {

inline constexpr std::string_view kPageInfoKey = "tarn_page_info";

struct PageInfo {
  int64_t StartPage = 0;
  int64_t EndPage = 0;
  int64_t PerPage = 0;
  std::optional<int64_t> Limit;
  int64_t Fetched = 0;
  std::optional<int64_t> FirstPage;
  std::optional<int64_t> PrevPage;
  std::optional<int64_t> NextPage;
  std::optional<int64_t> LastPage;
  std::optional<int64_t> TotalPages;
  std::optional<int64_t> RemainingPages;
  std::optional<int64_t> TotalCount;  // from X-Total-Count, so a missing header stays null
};

template <std::same_as<PageInfo> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  constexpr auto A = Written::Always;
  return fields("PageInfo", field("start_page", &R::StartPage, A),
                field("end_page", &R::EndPage, A), field("per_page", &R::PerPage, A),
                field("limit", &R::Limit, A), field("fetched", &R::Fetched, A),
                field("first_page", &R::FirstPage, A),
                field("prev_page", &R::PrevPage, A),
                field("next_page", &R::NextPage, A),
                field("last_page", &R::LastPage, A),
                field("total_pages", &R::TotalPages, A),
                field("remaining_pages", &R::RemainingPages, A),
                field("total_count", &R::TotalCount, A));
}

// What --page-info prints: {"data": ..., "page_info": ...}, both always written.
struct pageInfoPayload {
  platform::json::Encodable Data;
  std::optional<common::PageInfo> PageInfo;
};

template <std::same_as<pageInfoPayload> R>
constexpr auto jsonFields(const R*) {
  using namespace platform::json;
  return fields("pageInfoPayload", field("data", &R::Data, Written::Always),
                field("page_info", &R::PageInfo, Written::Always));
}

// The items of a list answer as a list command prints them: an absent list (the service
// answered null) is an empty one, so that the JSON is an array.
template <class E>
const std::vector<E>& itemsOf(const std::optional<std::vector<E>>& items) {
  static const std::vector<E> none;
  return items ? *items : none;
}

// The table of a list: the header, then the row of each entry not sent as null.
template <class L, class RowOf>
Rows rowsOf(const std::vector<std::string>& header, const L& list, RowOf&& rowOf) {
  Rows rows{header};
  for (const auto& item : platform::json::present(list)) rows.push_back(rowOf(item));
  return rows;
}

// One page of a list: its items as the operation returned them and the answer.
template <class T>
struct Page {
  platform::json::List<T> Items;
  std::optional<tarnhold::Response> Response;
};

// One page for FetchList from a list operation's reply.
template <class L>
platform::Result<Page<platform::json::ItemOf<L>>> pageOf(platform::Result<tarnhold::Reply<L>> reply) {
  auto r = TRY(std::move(reply));
  return Page<platform::json::ItemOf<L>>{std::move(r.Value), std::move(r.Response)};
}

// The page information stored by the command's last successful FetchList, if any.
const PageInfo* storedPageInfo(const platform::cli::Command& command);
void storePageInfo(platform::cli::Command& command, PageInfo info);

PageInfo newPageInfo(int64_t limit, int64_t startPage, int64_t perPage, int64_t fetched,
                     const tarnhold::Response* answer, int64_t endPage);
Rows pageInfoRows(const platform::cli::Command& command, const Rows& rows);
std::string pageInfoSummary(const PageInfo& info);
std::optional<int64_t> responseHeaderInt(const tarnhold::Response* answer, std::string_view name);

// How many pages without items in a row a list's walk follows before it ends there.
inline constexpr int64_t kMostEmptyPagesInARow = 20;

namespace detail {

// Room for what a list will hold, from the first answer: its total, else its pages, never
// past the limit nor so far that a hostile answer could claim much memory by itself.
inline size_t expectedEntries(int64_t limit, int64_t taken, int64_t size, int64_t page,
                              const std::optional<tarnhold::Response>& answer) {
  constexpr int64_t kMostReserved = int64_t{1} << 20;
  int64_t expected = taken;
  if (answer && answer->TotalCount > 0) {
    expected = answer->TotalCount;
  } else if (answer && answer->LastPage > page) {
    expected = taken + std::min(answer->LastPage - page, kMostReserved) * std::min(size, kMostReserved);
  }
  return static_cast<size_t>(std::clamp<int64_t>(expected, taken, std::min(limit, kMostReserved)));
}

// A page's consumer that counts what it took, and forgets that when the page's items key
// comes again and its earlier member is dropped.
template <class Consume>
struct Counted {
  Consume* consume;
  size_t consumed = 0;
  template <class E>
  void operator()(E& entry) {
    ++consumed;
    (*consume)(entry);
  }
  void restart() {
    consumed = 0;
    consume->rewind();
  }
};

// Nobody takes the entries as they are decoded: the list is collected.
struct NoConsumer {};

// What a page's fetch gets beside the paging, to pass on to its list operation: how many of
// the page's entries to build, and whom to hand them as they are decoded. It becomes the
// operation's `keep`, a platform::json::KeepEntries of whatever the operation lists.
template <class Consume>
struct PageKeep {
  size_t keep = SIZE_MAX;
  Consume* consume = nullptr;

  template <class T>
  operator platform::json::KeepEntries<T>() const {  // NOLINT: converts where it is passed on
    platform::json::KeepEntries<T> out;
    out.keep = keep;
    if constexpr (!std::is_same_v<Consume, NoConsumer>) {
      out.consumer = consume;
      out.consume = [](void* c, platform::json::Entry<T>& entry) { (*static_cast<Consume*>(c))(entry); };
      out.restart = [](void* c) { static_cast<Consume*>(c)->restart(); };
    }
    return out;
  }
};

// One page from a fetch that takes the PageKeep, or from one that builds its whole page.
template <class Fetch, class Options, class Keep>
auto fetchPage(Fetch& fetch, Options opts, const Keep& keep) {
  if constexpr (std::is_invocable_v<Fetch&, Options, const Keep&>) {
    return fetch(opts, keep);
  } else {
    return fetch(opts);
  }
}

template <class Fetch>
using FetchResult =
    decltype(fetchPage(std::declval<Fetch&>(), tarnhold::ListOptions{}, std::declval<const PageKeep<NoConsumer>&>()));

// FetchList, where the fetch passes the PageKeep it is given to its list operation, so that
// only the entries the limit keeps are built; given `consume`, each of them is handed to it as
// it is decoded, or, for a fetch that takes no PageKeep, once its page has come. Before each
// page `consume.mark()`; `consume.rewind()` drops what it took since then.
template <class Fetch, class Consume = NoConsumer>
auto fetchList(platform::cli::Command& command, Fetch& fetch, Consume* consume = nullptr) -> FetchResult<Fetch> {
  using PageT = typename FetchResult<Fetch>::value_type;
  using Items = decltype(PageT::Items);
  // Growing the collected list moves its entries; a move that could throw would be a copy.
  static_assert(std::is_nothrow_move_constructible_v<typename Items::value_type::value_type>);
  const auto paging = flags::PaginationFromCommand(command);
  auto fetchKeeping = [&](tarnhold::ListOptions opts, size_t keep) {
    if constexpr (std::is_same_v<Consume, NoConsumer>) {
      return fetchPage(fetch, opts, PageKeep<NoConsumer>{keep});
    } else {
      consume->mark();
      Counted<Consume> counted{consume};
      auto page = fetchPage(fetch, opts, PageKeep<Counted<Consume>>{keep, &counted});
      if (page && counted.consumed == 0 && page->Items) {
        const size_t kept = std::min(keep, page->Items->size());
        for (size_t i = 0; i < kept; ++i) (*consume)((*page->Items)[i]);
      }
      return page;
    }
  };

  if (paging.Limit <= 0) {
    const tarnhold::ListOptions opts{paging.Page, paging.PerPage};
    PageT page = TRY(fetchKeeping(opts, SIZE_MAX));
    if (!page.Items) page.Items.emplace();  // before the count: else GCC 12 -O3 warns (-Wmaybe-uninitialized)
    const auto fetched = static_cast<int64_t>(page.Items->size());
    storePageInfo(command, newPageInfo(paging.Limit, paging.Page, paging.PerPage, fetched,
                                       page.Response ? &*page.Response : nullptr, paging.Page));
    return page;
  }

  const int64_t start = paging.Page > 0 ? paging.Page : 1;
  const int64_t size = paging.PerPage > 0 ? paging.PerPage : 30;
  PageT collected;
  collected.Items.emplace();
  int64_t fetched = 0;
  int64_t current = start;
  int64_t lastPage = start;
  std::set<int64_t> visited;
  // A service that filters its pages after paging them (by permission, by kind) answers
  // empty pages that name a next one, and those are followed, whatever the limit. A run of
  // kMostEmptyPagesInARow of them ends the walk as a list's end would, its next page left
  // named in the page information. A page that held items holds at least one of the limit's,
  // so a walk that keeps p pages with items (p <= limit) makes at most
  // p * kMostEmptyPagesInARow + kMostEmptyPagesInARow requests.
  int64_t emptyInARow = 0;
  while (fetched < paging.Limit) {
    PageT page = TRY(fetchKeeping(tarnhold::ListOptions{current, size}, static_cast<size_t>(paging.Limit - fetched)));
    lastPage = current;
    visited.insert(current);
    collected.Response = std::move(page.Response);
    const bool empty = !page.Items || page.Items->empty();
    emptyInARow = empty ? emptyInARow + 1 : 0;
    if (!empty) {
      auto take = std::min<int64_t>(paging.Limit - fetched, static_cast<int64_t>(page.Items->size()));
      auto& into = *collected.Items;
      if (into.empty()) {
        // The first entries stay where they were decoded; those past the limit go.
        into = std::move(*page.Items);
        into.resize(static_cast<size_t>(take));
        into.reserve(expectedEntries(paging.Limit, take, size, current, collected.Response));
      } else {
        std::move(page.Items->begin(), page.Items->begin() + take, std::back_inserter(into));
      }
      fetched += take;
    }
    if (fetched >= paging.Limit || !collected.Response || collected.Response->NextPage <= 0) break;
    // A next page already fetched would repeat items up to the limit, or loop for ever.
    if (emptyInARow >= kMostEmptyPagesInARow || visited.contains(collected.Response->NextPage)) break;
    current = collected.Response->NextPage;
  }
  storePageInfo(command, newPageInfo(paging.Limit, start, size, fetched,
                                     collected.Response ? &*collected.Response : nullptr, lastPage));
  return collected;
}

}  // namespace detail

// `fetch(tarnhold::ListOptions, const auto& keep) -> Result<Page<T>>`, passing `keep` on to
// its list operation (a fetch without it builds every entry). Without --limit one call with
// the page flags as given; with it, pages from --page (at least 1) of --per-page (30 when not
// above 0) until the limit, an answer without a next page, or the first error, which drops
// the items. It also stops at a next page already fetched, and after kMostEmptyPagesInARow
// pages in a row without items, whatever the limit. The items are never absent: nothing
// collected, or an answer of null, is an empty list, so that a list's JSON is always an array.
// Entries are counted as the service sent them, null ones included; of a page, only the
// entries the limit keeps are decoded into records.
template <class Fetch>
auto FetchList(platform::cli::Command& command, Fetch&& fetch) -> detail::FetchResult<Fetch> {
  return detail::fetchList(command, fetch);
}

// The JSON of a list as FetchList collects it, written entry by entry as each is decoded:
// under --page-info inside its wrapper, and for an envelope's items inside the envelope. The
// text is kept in pieces, so that it never moves whole as it grows.
class ListText {
 public:
  // `compact`: the json-compact form; `indent`: the text's own layout (jq reads it either way);
  // `inEnvelope`: the entries are an envelope's items, written one level deeper.
  ListText(bool compact, bool indent, bool pageInfo, bool inEnvelope = false);
  ListText(const ListText&) = delete;
  ListText& operator=(const ListText&) = delete;

  template <class E>
  void add(const E& entry) {
    const bool first = entries_ == 0;
    if (first) writer_.markNext();
    platform::json::encode(writer_, entry);
    if (first) first_ = writer_.marked().value_or(platform::json::Writer::Span{}).begin;
    ++entries_;
    if (text_.size() >= kPiece) spill();
  }
  // Where the text stands between two entries; rewind() drops the entries added after it.
  struct Place {
    size_t pieces = 0;
    size_t size = 0;
    size_t entries = 0;
    platform::json::Writer::Place writer;
  };
  Place place() const { return {pieces_.size(), text_.size(), entries_, writer_.place()}; }
  void rewind(const Place& place);

  // Closes the text with the page information FetchList stored and prints it.
  platform::Result<> render(platform::cli::Command& command);
  // The same for an envelope's items: `envelope(w, placeholder)` writes the envelope, with one
  // placeholder entry in its items when asked, whose span it marks (Writer::markNext); the
  // entries written go in that place. Without entries the envelope is written as it is.
  using EnvelopeFrame = std::function<void(platform::json::Writer&, bool placeholder)>;
  platform::Result<> render(platform::cli::Command& command, const EnvelopeFrame& envelope);

 private:
  static constexpr size_t kPiece = size_t{1} << 20;
  void spill();
  std::vector<std::string> pieces_;
  std::string text_;
  platform::json::Writer writer_;
  size_t entries_ = 0;
  size_t first_ = 0;  // where the first entry starts in the first piece
  bool compact_;
  bool indent_;
  bool pageInfo_;
};

namespace detail {

// The value of a list entry, or null for an entry the service sent as null.
template <class E>
const auto* entryValue(const E& entry) {
  if constexpr (requires { entry.has_value(); }) {
    return entry.has_value() ? &*entry : nullptr;
  } else {
    return &entry;
  }
}

// What renderEntries prints as a table: the header and each present entry's row, and what
// --page-info adds. Another format is refused after the fetch, as RenderList refuses it.
platform::Result<> renderTable(const platform::cli::Command& command, const std::string& format,
                               output::TableText& table);

// The consumers of renderEntries: each entry written, then dropped.
struct EncodeEntries {
  ListText& text;
  ListText::Place page;
  template <class E>
  void operator()(E& entry) {
    text.add(entry);
    entry = {};
  }
  void mark() { page = text.place(); }
  void rewind() { text.rewind(page); }
};

template <class RowOf>
struct TableRows {
  output::TableText& table;
  RowOf& rowOf;
  size_t page = 0;
  template <class E>
  void operator()(E& entry) {
    if (const auto* value = entryValue(entry)) table.add(rowOf(*value));
    entry = {};
  }
  void mark() { page = table.size(); }
  void rewind() { table.cut(page); }
};

// A list printed as its entries are decoded, each dropped once it is written: under a JSON
// format into the output text, else into the table's text as its row. `finish(text)` prints
// the JSON text once the whole list has come.
template <class Fetch, class RowOf, class Finish>
platform::Result<> renderEntries(platform::cli::Command& command, Fetch& fetch, bool inEnvelope,
                                 std::vector<std::string> header, RowOf& rowOf, Finish finish) {
  const std::string format = OutputFormat(command);
  if (format == "json" || format == "json-compact") {
    const bool compact = format == "json-compact";
    ListText text(compact, !compact && OutputOptions(command).empty(), flags::PaginationFromCommand(command).PageInfo,
                  inEnvelope);
    EncodeEntries encode{text, {}};
    TRY(fetchList(command, fetch, &encode));
    return finish(text);
  }
  output::TableText table;
  table.add(header);
  TableRows<RowOf> addRow{table, rowOf};
  TRY(fetchList(command, fetch, &addRow));
  return renderTable(command, format, table);
}

// FetchList pages from the pages of an envelope list: the first envelope that answers is
// kept in `kept` without its items.
template <class Envelope, class Items, class Fetch>
auto envelopePages(std::optional<Envelope>& kept, Items Envelope::*items, Fetch& fetch) {
  using T = platform::json::ItemOf<Items>;
  return [&kept, items, &fetch](tarnhold::ListOptions opts, const auto& keep) -> platform::Result<Page<T>> {
    auto reply = TRY(fetchPage(fetch, &opts, keep));
    Page<T> out{std::move(reply.Value.*items), std::move(reply.Response)};
    if (!kept) {
      kept = std::move(reply.Value);
      (*kept).*items = std::nullopt;
    }
    return out;
  };
}

}  // namespace detail

// A list command's fetch and output as one: what FetchList and RenderList print, with the
// same bytes, the table being `header` and `rowOf(entry)` for each entry not sent as null.
// Each entry is written as it is decoded, into the output text under a JSON format or into
// the table's text as its row, and then dropped: what the list keeps until it is printed is
// its text, never its records.
template <class Fetch, class RowOf>
platform::Result<> RenderFetchedList(platform::cli::Command& command, Fetch&& fetch, std::vector<std::string> header,
                                     RowOf&& rowOf) {
  return detail::renderEntries(command, fetch, false, std::move(header), rowOf,
                               [&](ListText& text) { return text.render(command); });
}

// A list whose answer is an envelope (a total count and the items): `fetch(ListOptions*,
// const auto& keep)` returns Result<tarnhold::Reply<Envelope>>. The first envelope that answers is kept, with
// every item FetchList collected put into its `items` member (a fresh envelope when none
// answered), so JSON shows the first page's total beside all items fetched.
template <class Envelope, class Items, class Fetch>
platform::Result<Envelope> FetchEnvelope(platform::cli::Command& command, Items Envelope::*items,
                                         Fetch&& fetch) {
  std::optional<Envelope> kept;
  auto envelopes = detail::envelopePages(kept, items, fetch);
  auto page = TRY(detail::fetchList(command, envelopes));
  if (!kept) kept.emplace();
  (*kept).*items = std::move(page.Items);
  return std::move(*kept);
}

// FetchEnvelope and RenderList as one, as RenderFetchedList is for a plain list: the items
// are written as they are decoded, and under a JSON format printed inside the kept envelope.
template <class Envelope, class Items, class Fetch, class RowOf>
platform::Result<> RenderFetchedEnvelope(platform::cli::Command& command, Items Envelope::*items, Fetch&& fetch,
                                         std::vector<std::string> header, RowOf&& rowOf) {
  std::optional<Envelope> kept;
  auto envelopes = detail::envelopePages(kept, items, fetch);
  return detail::renderEntries(command, envelopes, true, std::move(header), rowOf,
                               [&](ListText& text) {
                                 if (!kept) kept.emplace();
                                 return text.render(command, [&](platform::json::Writer& w, bool placeholder) {
                                   // Empty, the items are written as the collected envelope has them.
                                   (*kept).*items = typename Items::value_type(placeholder ? 1 : 0);
                                   if (!placeholder) return platform::json::encode(w, *kept);
                                   platform::json::encodeFields(w, *kept, items, [](platform::json::Writer& w) {
                                     w.beginArray();
                                     w.markNext();
                                     w.null();
                                     w.endArray();
                                   });
                                 });
                               });
}

}  // namespace tarn::commands::common
