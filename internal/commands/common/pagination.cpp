#include "internal/commands/common/pagination.hpp"

#include <any>

#include "platform/text/text.hpp"

namespace tarn::commands::common {

ListText::ListText(bool compact, bool indent, bool pageInfo)
    : writer_(text_, indent), compact_(compact), pageInfo_(pageInfo) {
  if (pageInfo_) {
    writer_.beginObject();
    writer_.key("data");
  }
  writer_.beginArray();
}

void ListText::spill() {
  pieces_.push_back(std::move(text_));
  text_ = std::string();
  text_.reserve(kPiece + kPiece / 4);
}

platform::Result<> ListText::render(platform::cli::Command& command) {
  writer_.endArray();
  if (pageInfo_) {
    writer_.key("page_info");
    const PageInfo* info = storedPageInfo(command);
    platform::json::encode(writer_, info ? std::optional<PageInfo>(*info) : std::nullopt);
    writer_.endObject();
  }
  pieces_.push_back(std::move(text_));
  return output::JSONText(Writer(command), std::move(pieces_), writer_.status(), compact_, OutputOptions(command));
}

const PageInfo* storedPageInfo(const platform::cli::Command& command) {
  auto it = command.metadata.find(std::string(kPageInfoKey));
  if (it == command.metadata.end()) return nullptr;
  return std::any_cast<PageInfo>(&it->second);
}

void storePageInfo(platform::cli::Command& command, PageInfo info) {
  command.metadata[std::string(kPageInfoKey)] = std::move(info);
}

namespace {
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

Rows pageInfoRows(const platform::cli::Command& command, const Rows& rows) {
  const PageInfo* info = storedPageInfo(command);
  if (info == nullptr) return rows;
  Rows out{{pageInfoSummary(*info)}, {}};
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

}  // namespace tarn::commands::common
