/*
 * Tests the shared command helpers from end to end: a small command tree runs against a fake list
 * service, and the tests compare the printed bytes, the errors and the requests that the service
 * saw. ItemService answers the requests, Tree builds its commands anew on each run, and CommonTest
 * points the environment at the service and puts the client builder back afterwards. Tests of the
 * walk over pages leave the service out and drive FetchList with page functions of their own
 * through runPaged. The page summary is read either from the output or from the record stored on
 * the command.
 */
#include "internal/commands/common/common.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "internal/auth/missing_token.hpp"
#include "internal/commands/common/dry_run.hpp"
#include "internal/commands/common/pagination.hpp"
#include "internal/flags/flags.hpp"
#include "internal/flags/repo.hpp"
#include "internal/output/output.hpp"
#include "tarnhold/call.hpp"
#include "tarnhold/request.hpp"
#include "testsupport/assert_ok.hpp"
#include "testsupport/fake_service.hpp"
#include "testsupport/test_home.hpp"

namespace tarn::commands::common {
namespace {

namespace stdfs = std::filesystem;
using platform::Result;
using platform::cli::Command;

using testsupport::EnvGuard;

struct Item {
  int64_t ID = 0;
  std::string Name;
};

constexpr auto jsonFields(const Item*) {
  using namespace platform::json;
  // Neither field is marked Written::Always, so a zero id is left out of the JSON: the dry-run
  // body made from {0, "new <item>"} prints its name alone.
  return fields("Item", field("id", &Item::ID), field("name", &Item::Name));
}

// A list answered inside an envelope, with members on both sides of the items.
struct Envelope {
  int64_t TotalCount = 0;
  platform::json::List<Item> Items;
  std::string Note;
};

constexpr auto jsonFields(const Envelope*) {
  using namespace platform::json;
  // total_count is marked Written::Always, so an envelope around an empty list still shows it as
  // 0.
  return fields("Envelope", field("total_count", &Envelope::TotalCount, Written::Always),
                field("items", &Envelope::Items), field("note", &Envelope::Note));
}

// A fake list service: `total` items served in pages of per_page (30 by default), with a
// Link header naming first, prev, next and last pages, and X-Total-Count when asked.
class ItemService {
 public:
  ItemService() {
    service_.hook([this](const testsupport::Seen& req) -> std::optional<testsupport::Answer> {
      // Every POST succeeds with the same item 7, whatever its path or body. A test that cares
      // about the path reads it from requests().
      if (req.method == "POST") return testsupport::Answer{201, R"({"id":7,"name":"new"})"};
      if (req.method == "GET" && req.path == "/items") return itemPage(req);
      if (req.method == "GET" && req.path == "/envelopes") {
        auto page = itemPage(req);
        // Just a good page is wrapped. The 500 of a failing page keeps its own body, which holds
        // the error message and no items.
        if (page.status == 200) page.body = envelopeOf(page.body);
        return page;
      }
      return std::nullopt;
    });
  }

  std::string url() const { return service_.server().baseURL(); }
  // "POST /path", or the page and page size each listing asked for.
  std::vector<std::string> requests() const {
    std::vector<std::string> all;
    for (const auto& req : service_.requests()) {
      if (req.method == "POST") {
        all.push_back("POST " + req.path);
      } else if (req.method == "GET" && (req.path == "/items" || req.path == "/envelopes")) {
        // Shows the values the service worked with, defaults included, so a listing sent without
        // parameters reads "page=1 per_page=30".
        all.push_back("page=" + std::to_string(page(req)) + " per_page=" + std::to_string(perPage(req)));
      }
    }
    return all;
  }
  // How an envelope repeats its items key: not at all, after three other items, or with
  // null after the page's items.
  enum class Repeat { No, AfterOthers, NullAfter };

  // `nullEvery`: every entry whose id it divides is sent as null.
  void reset(int64_t total, bool totalCount, int64_t failOnPage = 0, int64_t nullEvery = 0,
             Repeat repeat = Repeat::No) {
    // itemPage and envelopeOf read these settings under the same lock while they answer a request,
    // so a change has to take it too.
    std::lock_guard lock(mu_);
    total_ = total;
    totalCount_ = totalCount;
    failOnPage_ = failOnPage;
    nullEvery_ = nullEvery;
    repeat_ = repeat;
    // Drops the requests seen so far, so that requests() covers just what follows the latest
    // reset.
    service_.forgetRequests();
  }

 private:
  static int64_t page(const testsupport::Seen& req) {
    return req.query("page").empty() ? 1 : std::stoll(req.query("page"));
  }
  static int64_t perPage(const testsupport::Seen& req) {
    return req.query("per_page").empty() ? 30 : std::stoll(req.query("per_page"));
  }

  std::string envelopeOf(const std::string& items) {
    // Takes the lock itself, so it can be called only after itemPage has returned and released it;
    // a std::mutex must not be locked twice by one thread.
    std::lock_guard lock(mu_);
    // The envelope is put together as text because an nlohmann::json object cannot hold the same
    // key twice, which the Repeat modes need.
    std::string members = R"("items":)" + items;
    if (repeat_ == Repeat::AfterOthers) {
      // The negative ids and the name "other" mark entries that must not reach the output, and the
      // comparison test searches for that name. The null among them makes the discarded list hold
      // a null entry too.
      members = R"("items":[{"id":-1,"name":"other"},null,{"id":-3,"name":"other"}],)" + members;
    } else if (repeat_ == Repeat::NullAfter) {
      members += R"(,"items":null)";
    }
    // The members are sent in the reverse of the order in which jsonFields declares them: note,
    // items, total_count. What is printed while decoding must still equal what the whole envelope
    // prints.
    return R"({"note":"<first>",)" + members + R"(,"total_count":)" + std::to_string(total_) + "}";
  }

  // One page of the items, with its links and total.
  testsupport::Answer itemPage(const testsupport::Seen& req) {
    std::lock_guard lock(mu_);
    const int64_t page = ItemService::page(req), per = perPage(req);
    // Page numbers start at 1 here, so the default failOnPage_ of 0 matches no page and turns the
    // failure off.
    if (page == failOnPage_) return {500, R"({"message":"boom"})"};
    // Rounds up: 100 items at 20 a page make 5 pages, 30 items make 2, and no items make none.
    int64_t pages = (total_ + per - 1) / per;
    nlohmann::json items = nlohmann::json::array();
    // Ids run on from page to page, starting at 1: page 3 at 20 a page holds 41 to 60. The total
    // cuts off the last page, and a page beyond it stays empty.
    for (int64_t id = (page - 1) * per + 1; id <= std::min(total_, page * per); ++id) {
      // The first test guards the second, because nullEvery_ is 0 by default and a remainder by 0
      // is undefined. With 3, the ids 3, 6, 9 and so on are sent as null.
      if (nullEvery_ > 0 && id % nullEvery_ == 0) {
        items.push_back(nullptr);
      } else {
        items.push_back({{"id", id}, {"name", "item-" + std::to_string(id)}});
      }
    }
    std::vector<std::string> links;
    auto link = [&](int64_t p, const char* rel) {
      links.push_back("<" + url() + "/items?page=" + std::to_string(p) +
                      "&per_page=" + std::to_string(per) + ">; rel=\"" + rel + "\"");
    };
    // A list that fits on one page gets no Link header at all, which is why such a case expects
    // null for its first, next and last page.
    if (pages > 1) {
      if (page < pages) link(page + 1, "next");
      if (page > 1) link(page - 1, "prev");
      link(1, "first");
      link(pages, "last");
    }
    testsupport::Answer answer{200, items.dump()};
    std::string header;
    for (const auto& l : links) header += (header.empty() ? "" : ", ") + l;
    if (!header.empty()) answer.headers.emplace("Link", header);
    // Without this header the summary has no total_count, though the number of pages can still
    // come from the "last" link.
    if (totalCount_) answer.headers.emplace("X-Total-Count", std::to_string(total_));
    return answer;
  }

  std::mutex mu_;
  int64_t total_ = 0;
  bool totalCount_ = true;
  int64_t failOnPage_ = 0;
  int64_t nullEvery_ = 0;
  Repeat repeat_ = Repeat::No;
  testsupport::FakeService service_;  // last: stops before the state it serves from goes away
};

Result<Page<Item>> fetchItems(const tarnhold::Client& client, tarnhold::ListOptions opts,
                              const platform::json::KeepEntries<Item>& keep) {
  // keep goes straight on to the call, so this one function serves both the collected list and the
  // one written as it is decoded.
  return pageOf(tarnhold::call<platform::json::List<Item>>(client, "GET", "/items", tarnhold::listQuery(&opts), keep));
}

const std::vector<std::string> itemHeader{"ID", "NAME"};
std::vector<std::string> itemRow(const Item& i) { return {std::to_string(i.ID), i.Name}; }

Rows itemRows(const platform::json::List<Item>& items) { return rowsOf(itemHeader, items, itemRow); }

Result<tarnhold::Reply<Envelope>> fetchEnvelope(const tarnhold::Client& client, tarnhold::ListOptions* opts,
                                                const platform::json::KeepEntries<Item>& keep = {}) {
  // The member pointer names the list inside the envelope that keep applies to. With the default
  // keep, as in the unwrapped command, the caller gets the whole envelope and takes the items out
  // itself.
  return tarnhold::call<Envelope>(client, "GET", "/envelopes", tarnhold::listQuery(opts), &Envelope::Items, keep);
}

// A small tree shaped like the real one: global flags, the output check as before-hook,
// a list command, a mutating command with a preview, and a JSON-only command.
struct Tree {
  Command root;
  std::ostringstream out, err;
  // A test clears this when it wants rendering to meet output flags that no hook has checked.
  bool validate = true;

  Result<> run(std::vector<std::string> args) {
    // Starts with an empty root and empty streams, because parsed flags and the stored page
    // summary belong to the commands. A test can call run many times and finds just the latest
    // output in `out`.
    root = Command{};
    out.str("");
    err.str("");
    root.name = "tarn";
    root.flags = flags::Global();
    root.out = &out;
    root.err = &err;
    if (validate) root.before = flags::ValidateOutputFlags;

    auto item = std::make_unique<Command>();
    item->name = "item";

    auto addList = [&](const char* name, platform::cli::Action action) {
      auto list = std::make_unique<Command>();
      list->name = name;
      list->flags = flags::PaginationFlags();
      list->action = std::move(action);
      item->add(std::move(list));
    };
    addList("list", [](Command& cmd) -> Result<> {
      TRY(RequireNoArgs(cmd));
      auto client = TRY(SDK(cmd));
      auto page =
          TRY(FetchList(cmd, [&](tarnhold::ListOptions o, const auto& keep) { return fetchItems(client, o, keep); }));
      return RenderList(cmd, itemRows(page.Items), page.Items);
    });
    // The same list, written as it is decoded.
    addList("stream", [](Command& cmd) -> Result<> {
      auto client = TRY(SDK(cmd));
      // Uses the same fetch as the list above but passes the header and the row function instead
      // of finished rows, since the rows are made while entries arrive.
      return RenderFetchedList(
          cmd, [&](tarnhold::ListOptions o, const auto& keep) { return fetchItems(client, o, keep); }, itemHeader,
          itemRow);
    });
    // The items of envelopes, collected and as they are decoded; and a list that its
    // operation takes out of an envelope, so that it is not decoded where a list is looked for.
    addList("envelope", [](Command& cmd) -> Result<> {
      auto client = TRY(SDK(cmd));
      // The items of the fetched pages end up in one envelope. JSON prints that envelope whole,
      // while the table is built from its items alone.
      auto kept = TRY(FetchEnvelope(cmd, &Envelope::Items, [&](tarnhold::ListOptions* o, const auto& keep) {
        return fetchEnvelope(client, o, keep);
      }));
      return RenderList(cmd, itemRows(kept.Items), kept);
    });
    addList("envelope-stream", [](Command& cmd) -> Result<> {
      auto client = TRY(SDK(cmd));
      return RenderFetchedEnvelope(
          cmd, &Envelope::Items,
          [&](tarnhold::ListOptions* o, const auto& keep) { return fetchEnvelope(client, o, keep); }, itemHeader,
          itemRow);
    });
    addList("unwrapped", [](Command& cmd) -> Result<> {
      auto client = TRY(SDK(cmd));
      // This fetch takes no keep parameter, so entries cannot be handed over while they are
      // decoded, and RenderFetchedList gets finished pages instead.
      auto fetch = [&](tarnhold::ListOptions o) -> Result<Page<Item>> {
        auto reply = TRY(fetchEnvelope(client, &o));
        return Page<Item>{std::move(reply.Value.Items), std::move(reply.Response)};
      };
      return RenderFetchedList(cmd, fetch, itemHeader, itemRow);
    });

    auto create = std::make_unique<Command>();
    create->name = "create";
    create->flags = {flags::DryRun(), platform::cli::boolFlag("steps", "preview two steps")};
    create->metadata = Examples("tarn item create -R owner/repo", "tarn item create --dry-run");
    create->action = [](Command& cmd) -> Result<> {
      // The order of the steps matters: stray arguments, then the repository, then the preview,
      // and the client last. With SDK above the preview, a dry run would need a token.
      TRY(RequireNoArgs(cmd));
      auto repo = TRY(flags::ResolveRepo(cmd)).Repo;
      std::string path = "/repos/" + repo.Owner + "/" + repo.Name + "/items";
      Item body{0, "new <item>"};
      if (DryRun(cmd)) {
        DryRunPreview preview{.DryRun = true, .Command = "item create", .Method = "POST",
                              .Path = path, .Query = std::map<std::string, std::string>{},
                              .Body = TRY(dryRunBody(body)), .Repo = DryRunRepoFromRef(repo)};
        if (cmd.Bool("steps")) {
          // The second step records that it depends on the answer to the first. In the table the
          // steps become a row each, named "item create step 1" and "item create step 2".
          preview.Steps = std::vector<DryRunStep>{
              {.Order = 1, .Method = "GET", .Path = path},
              {.Order = 2, .Method = "POST", .Path = path, .Body = TRY(dryRunBody(body)),
               .RequiresResponseFromStep = 1}};
        }
        return RenderDryRun(cmd, preview);
      }
      auto client = TRY(SDK(cmd));
      // Filled from the service's answer, so the message shows the new id, 7, and not the 0 of the
      // body that was sent.
      Item created;
      TRY(client.do_("POST", path, &created, {}, {}, body));
      return Success(cmd, "Created item " + std::to_string(created.ID), created);
    };
    item->add(std::move(create));

    auto raw = std::make_unique<Command>();
    raw->name = "raw";
    raw->flags = {platform::cli::boolFlag("compact", "one line")};
    raw->action = [](Command& cmd) -> Result<> {
      Item value{1, "a&b"};
      return cmd.Bool("compact") ? JSONCompact(cmd, value) : JSON(cmd, value);
    };
    item->add(std::move(raw));

    root.add(std::move(item));
    // Run takes a full argument list, with the name of the program in front.
    args.insert(args.begin(), "tarn");
    return platform::cli::Run(root, args, {});
  }
};

class CommonTest : public ::testing::Test {
 protected:
  // Runs after the members are constructed, env_ and service included, so the address of the
  // service is known and these variables are set last.
  void SetUp() override {
    ::setenv("TARNHOLD_TOKEN", "tok", 1);
    ::setenv("TARNHOLD_BASE_URL", service.url().c_str(), 1);
    // Saved before a test can replace the shared builder. TearDown puts it back, so that a lambda
    // that refers to the locals of one test is not called in the next.
    savedBuilder_ = clientBuilder;
  }
  void TearDown() override { clientBuilder = savedBuilder_; }

  testsupport::TempHome home_;
  // Initialised from home_, so it has to stay declared after it.
  stdfs::path dir_ = home_.dir();
  testsupport::NoTarnholdEnv env_;
  cmdutil::ClientBuilder savedBuilder_;
  ItemService service;
  Tree tree;
};

TEST_F(CommonTest, FetchListPagesAndRecordsPageInfo) {
  // In the first case, 45 items at 20 a page need three requests, and the third page is cut to 5
  // items. The summary is told from the last page fetched: page 3 has 2 before it and 4 after it,
  // and of the 5 pages that 100 items fill, 2 remain. The case that starts at page 2 takes 10
  // items and then 5, ends on page 3 of 10, and so leaves 7. A page size of 0 is reported as 30.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int64_t total;
    bool totalCount;
    std::vector<std::string> requests;
    size_t fetched;
    const char* pageInfo;
  } cases[] = {
      {"limit across pages",
       {"--limit", "45", "--per-page", "20"}, 100, true,
       {"page=1 per_page=20", "page=2 per_page=20", "page=3 per_page=20"}, 45,
       R"({"start_page":1,"end_page":3,"per_page":20,"limit":45,"fetched":45,"first_page":1,
           "prev_page":2,"next_page":4,"last_page":5,"total_pages":5,"remaining_pages":2,
           "total_count":100})"},
      {"limit beyond the last page",
       {"--limit", "45", "--per-page", "20"}, 30, true,
       {"page=1 per_page=20", "page=2 per_page=20"}, 30,
       R"({"start_page":1,"end_page":2,"per_page":20,"limit":45,"fetched":30,"first_page":1,
           "prev_page":1,"next_page":null,"last_page":2,"total_pages":2,"remaining_pages":0,
           "total_count":30})"},
      {"single page without next", {"--limit", "10"}, 4, false, {"page=1 per_page=30"}, 4,
       R"({"start_page":1,"end_page":1,"per_page":30,"limit":10,"fetched":4,"first_page":null,
           "prev_page":null,"next_page":null,"last_page":null,"total_pages":null,
           "remaining_pages":null,"total_count":null})"},
      {"page without limit", {"--page", "3"}, 100, true, {"page=3 per_page=30"}, 30,
       R"({"start_page":3,"end_page":3,"per_page":30,"limit":null,"fetched":30,"first_page":1,
           "prev_page":2,"next_page":4,"last_page":4,"total_pages":4,"remaining_pages":1,
           "total_count":100})"},
      {"zero page size with limit", {"--per-page", "0", "--limit", "5"}, 100, false,
       {"page=1 per_page=30"}, 5,
       R"({"start_page":1,"end_page":1,"per_page":30,"limit":5,"fetched":5,"first_page":1,
           "prev_page":null,"next_page":2,"last_page":4,"total_pages":4,"remaining_pages":3,
           "total_count":null})"},
      {"limit from a later page", {"--page", "2", "--per-page", "10", "--limit", "15"}, 100, true,
       {"page=2 per_page=10", "page=3 per_page=10"}, 15,
       R"({"start_page":2,"end_page":3,"per_page":10,"limit":15,"fetched":15,"first_page":1,
           "prev_page":2,"next_page":4,"last_page":10,"total_pages":10,"remaining_pages":7,
           "total_count":100})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.reset(c.total, c.totalCount);
    // With --page-info the items come under data and the summary under page_info, so one run shows
    // both.
    std::vector<std::string> args{"item", "list", "--page-info", "--json-compact"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto ran = tree.run(args);
    ASSERT_OK(ran);
    // The full list of requests is compared, as a summary could look right even if a page had been
    // asked for twice or with another size.
    EXPECT_EQ(service.requests(), c.requests);
    auto doc = nlohmann::json::parse(tree.out.str());
    EXPECT_EQ(doc["data"].size(), c.fetched);
    // Compared as parsed JSON, so spacing and the order of keys do not matter, but a field that is
    // null still differs from one that is absent.
    EXPECT_EQ(doc["page_info"], nlohmann::json::parse(c.pageInfo)) << doc["page_info"].dump();
  }
}

TEST(ExpectedEntriesTest, RoomFromTheFirstAnswerWithinTheLimit) {
  // Builds an answer in which 0 stands for a figure that the service did not give.
  auto answer = [](int64_t total, int64_t last) {
    tarnhold::Response r;
    r.TotalCount = total;
    r.LastPage = last;
    return std::optional<tarnhold::Response>(r);
  };
  // Where just the last page is known, the room is the 20 entries taken plus 4 further pages of
  // 20, which makes 100. The limit caps the figure, as 45 does here, and so does a fixed bound of
  // 2^20 = 1,048,576 entries, whatever the answer claims. In the last case, 2^40 entries a page
  // times 2^62 pages does not fit in an int64_t, so the estimate has to be made without that
  // product overflowing.
  struct Case {
    const char* name;
    int64_t limit, taken, size, page;
    std::optional<tarnhold::Response> answer;
    size_t want;
  } cases[] = {
      {"the total", 1000, 20, 20, 1, answer(100, 5), 100},
      {"the pages left", 1000, 20, 20, 1, answer(0, 5), 100},
      {"no more than the limit", 45, 20, 20, 1, answer(100, 5), 45},
      {"nothing said", 1000, 20, 20, 1, answer(0, 0), 20},
      {"no answer", 1000, 20, 20, 1, std::nullopt, 20},
      {"a hostile total", int64_t{1} << 40, 20, 20, 1, answer(int64_t{1} << 40, 0), size_t{1} << 20},
      {"hostile pages", int64_t{1} << 40, 20, int64_t{1} << 40, 1, answer(0, int64_t{1} << 62), size_t{1} << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::expectedEntries(c.limit, c.taken, c.size, c.page, c.answer), c.want);
  }
}

TEST_F(CommonTest, FetchListKeepsTheItemsInOrder) {
  // Five items at 2 a page cross three pages, and the last of them is cut to one item.
  service.reset(100, true);
  ASSERT_TRUE(tree.run({"item", "list", "--limit", "5", "--per-page", "2", "--json", "--jq",
                        ".[].id"}));
  EXPECT_EQ(tree.out.str(), "1\n2\n3\n4\n5\n");
}

// A list written entry by entry as it is decoded prints what the collected list prints, in
// every form, and nothing when a page fails: a plain list, an envelope's items (inside the
// first envelope) and a list its operation takes out of an envelope. Of an items key sent
// twice, the later member is the list, as when the envelope is decoded whole.
TEST_F(CommonTest, AListWrittenAsItArrivesPrintsTheSameBytes) {
  using Repeat = ItemService::Repeat;
  struct Case {
    const char* name;
    int64_t total;
    int64_t failOnPage;
    std::vector<std::string> args;
    int64_t nullEvery = 0;
    bool envelopes = true;  // false: the jq expression reads an array
    Repeat repeat = Repeat::No;
  } cases[] = {
      {"indented over pages", 45, 0, {"--limit", "45", "--per-page", "20", "--json"}},
      {"compact over pages", 45, 0, {"--limit", "30", "--per-page", "20", "--json-compact"}},
      {"one page without a limit", 45, 0, {"--per-page", "20", "--json"}},
      {"page info", 45, 0, {"--limit", "25", "--per-page", "20", "--page-info", "--json"}},
      {"page info, compact", 45, 0, {"--page", "2", "--per-page", "10", "--page-info", "--json-compact"}},
      {"jq", 45, 0, {"--limit", "25", "--per-page", "20", "--json", "--jq", ".[] | select(.id > 22) | .name"}, 0, false},
      {"jq, compact objects", 5, 0, {"--json-compact", "--jq", ".[0]"}, 0, false},
      {"jq over an envelope", 45, 0, {"--limit", "25", "--per-page", "20", "--json", "--jq", ".items? | length"}},
      {"jq over page info", 45, 0, {"--limit", "3", "--page-info", "--json", "--jq", ".page_info"}},
      {"a bad jq expression", 5, 0, {"--json", "--jq", ".[ | x"}},
      {"table", 45, 0, {"--limit", "25", "--per-page", "20"}},
      {"table with page info", 45, 0, {"--limit", "25", "--per-page", "20", "--page-info"}},
      {"unknown format", 5, 0, {"--output", "yaml"}},
      {"nothing", 0, 0, {"--limit", "5", "--json"}},
      {"nothing, compact", 0, 0, {"--json-compact"}},
      {"nothing, table with page info", 0, 0, {"--page-info"}},
      {"nothing, jq", 0, 0, {"--json", "--jq", "."}},
      {"nulls", 12, 0, {"--limit", "12", "--per-page", "5", "--json"}, 3},
      {"nulls, compact with page info", 12, 0, {"--limit", "8", "--per-page", "5", "--page-info", "--json-compact"}, 3},
      {"nulls, table", 12, 0, {"--limit", "12", "--per-page", "5"}, 3},
      {"only nulls", 4, 0, {"--json"}, 1},
      {"only nulls, table", 4, 0, {}, 1},
      {"nulls, jq", 12, 0, {"--limit", "12", "--per-page", "5", "--json", "--jq", "length"}, 3},
      {"limit inside a page", 45, 0, {"--limit", "7", "--per-page", "20", "--json-compact"}},
      {"a failed page", 45, 2, {"--limit", "45", "--per-page", "20", "--json"}},
      {"a failed page, table", 45, 3, {"--limit", "45", "--per-page", "20"}},
      {"a failed page, page info", 45, 2, {"--limit", "45", "--per-page", "20", "--page-info", "--json-compact"}},
      {"a failed page under jq", 45, 2, {"--limit", "45", "--per-page", "20", "--json", "--jq", ".[0]"}},
      // More text than one piece holds.
      {"a large page", 40000, 0, {"--limit", "40000", "--per-page", "40000", "--json"}},
      {"a repeated items key", 5, 0, {"--limit", "2", "--page-info", "--json"}, 0, true, Repeat::AfterOthers},
      {"a repeated items key, table", 5, 0, {"--limit", "2", "--page-info"}, 0, true, Repeat::AfterOthers},
      {"a repeated items key over pages", 45, 0, {"--limit", "25", "--per-page", "20", "--json-compact"}, 0, true,
       Repeat::AfterOthers},
      {"a repeated items key without a limit", 5, 0, {"--json"}, 0, true, Repeat::AfterOthers},
      {"a repeated items key, jq", 5, 0, {"--limit", "4", "--json", "--jq", ".items | length"}, 0, true,
       Repeat::AfterOthers},
      {"items then null", 5, 0, {"--limit", "2", "--page-info", "--json"}, 0, true, Repeat::NullAfter},
      {"items then null, table", 5, 0, {"--page-info"}, 0, true, Repeat::NullAfter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs one command under the settings of the case and returns its outcome together with its
    // output, so that two commands are compared on both. A failed run gives its message in place
    // of "ok", so the two forms must fail alike as well.
    auto printed = [&](const char* command) {
      // Only envelopes repeat a key: the plain list stays the reference.
      service.reset(c.total, true, c.failOnPage, c.nullEvery,
                    std::string_view(command) == "list" ? Repeat::No : c.repeat);
      std::vector<std::string> args{"item", command};
      args.insert(args.end(), c.args.begin(), c.args.end());
      auto ran = tree.run(args);
      return std::make_pair(ran ? std::string("ok") : ran.error().message(), tree.out.str());
    };
    // Each pair names the collected form first and then the form that must match it. "list" is the
    // reference twice, because "unwrapped" reads envelopes from the service but prints a plain
    // list.
    const std::pair<const char*, const char*> pairs[] = {
        {"list", "stream"}, {"envelope", "envelope-stream"}, {"list", "unwrapped"}};
    for (const auto& [collectedBy, streamedBy] : pairs) {
      // An expression such as .[0] reads an array, while the envelope commands print an object.
      if (!c.envelopes && std::string_view(collectedBy) == "envelope") continue;
      // The plain list holds the items that a later null takes away.
      if (c.repeat == Repeat::NullAfter && std::string_view(collectedBy) == "list") continue;
      SCOPED_TRACE(streamedBy);
      auto collected = printed(collectedBy);
      auto streamed = printed(streamedBy);
      EXPECT_EQ(streamed.first, collected.first);
      EXPECT_EQ(streamed.second, collected.second);
      // A failure must leave the output empty even when earlier pages were good: with the failure
      // on page 3, two pages have been decoded by then.
      if (c.failOnPage > 0) {
        EXPECT_EQ(streamed.second, "");
      }
      // The entries of the earlier items list carry this name. Finding it would mean that they
      // were printed before the later list replaced them.
      if (c.repeat != Repeat::No) {
        EXPECT_EQ(streamed.second.find("other"), std::string::npos);
      }
      // The null comes after the items and replaces them, so entries that were already decoded
      // must not appear either.
      if (c.repeat == Repeat::NullAfter) {
        EXPECT_EQ(streamed.second.find("item-"), std::string::npos);
      }
    }
  }
}

TEST_F(CommonTest, PageInfoWrapsEveryOutputForm) {
  service.reset(5, true);
  // Three items at 2 a page take pages 1 and 2. Five items fill 3 pages, so 1 page remains, as the
  // summary line says.
  std::vector<std::string> base{"item", "list", "--limit", "3", "--per-page", "2", "--page-info"};
  // Adds to a copy of the base arguments, so the flags of one run do not pile up in the next.
  auto with = [&](std::vector<std::string> extra) {
    auto args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    auto ran = tree.run(args);
    EXPECT_OK(ran);
    return tree.out.str();
  };
  EXPECT_EQ(with({}),
            "Showing 3 items (pages 1-2 of 3, 1 pages remaining), 5 total items\n"
            "\n"
            "ID  NAME\n"
            "1   item-1\n"
            "2   item-2\n"
            "3   item-3\n");
  EXPECT_EQ(with({"--json", "--jq", ".page_info.fetched"}), "3\n");
  EXPECT_EQ(with({"--json", "--jq", ".data[2].name"}), "item-3\n");

  // Without --page-info the list prints as itself.
  ASSERT_TRUE(tree.run({"item", "list", "--limit", "1", "--json-compact"}));
  EXPECT_EQ(tree.out.str(), "[{\"id\":1,\"name\":\"item-1\"}]\n");
  ASSERT_TRUE(tree.run({"item", "list", "--limit", "1"}));
  EXPECT_EQ(tree.out.str(), "ID  NAME\n1   item-1\n");
}

TEST_F(CommonTest, PageSummaryForms) {
  // Fields that are not set leave their part out of the sentence, as in the second case, which has
  // neither a page total nor a count. A count that is set to 0 is still printed. One page reads
  // "page 1", and a range reads "pages 2-4".
  struct Case {
    PageInfo info;
    const char* want;
  } cases[] = {
      {{.StartPage = 1, .EndPage = 1, .Fetched = 30, .TotalPages = 5, .RemainingPages = 4,
        .TotalCount = 150},
       "Showing 30 items (page 1 of 5, 4 pages remaining), 150 total items"},
      {{.StartPage = 2, .EndPage = 4, .Fetched = 7}, "Showing 7 items (pages 2-4)"},
      {{.StartPage = 1, .EndPage = 1, .Fetched = 0, .TotalCount = 0},
       "Showing 0 items (page 1), 0 total items"},
  };
  for (const auto& c : cases) EXPECT_EQ(pageInfoSummary(c.info), c.want);
}

TEST_F(CommonTest, TotalCountComesOnlyFromADecimalHeader) {
  // The header has to be a decimal number as a whole: "12abc" must not be read as 12, nor "1.5" as
  // 1. A "0" is a real total and differs from having no header.
  struct Case {
    const char* header;  // nullptr: none
    std::optional<int64_t> want;
  } cases[] = {{nullptr, std::nullopt}, {"", std::nullopt}, {"12", 12}, {"0", 0},
               {"12abc", std::nullopt}, {"1.5", std::nullopt}};
  for (const auto& c : cases) {
    tarnhold::Response resp;
    resp.TotalCount = 99;  // the header, not this field, decides
    if (c.header) resp.headers.set("X-Total-Count", c.header);
    EXPECT_EQ(responseHeaderInt(&resp, "X-Total-Count"), c.want) << (c.header ? c.header : "none");
  }
  // A null response means that there is no answer to look at, and it gives no value.
  EXPECT_EQ(responseHeaderInt(nullptr, "X-Total-Count"), std::nullopt);
}

// FetchList driven by a scripted page function instead of the service.
struct Scripted {
  std::vector<Result<Page<int>>> answers;
  std::vector<std::string> calls;
  size_t next = 0;
  // Notes each call as page/size and hands out the answers in order. at() throws when more pages
  // are asked for than the script holds, so an extra call cannot read past the end.
  Result<Page<int>> operator()(tarnhold::ListOptions o) {
    calls.push_back(std::to_string(o.Page) + "/" + std::to_string(o.PerPage));
    return answers.at(next++);
  }
};

// Builds a response that names its next page; the tests pass 0 when there is none.
tarnhold::Response withNext(int64_t next) {
  tarnhold::Response r;
  r.NextPage = next;
  return r;
}

Result<> runPaged(Tree& tree, std::vector<std::string> flags,
                  std::function<Result<>(Command&)> action) {
  // Runs the action below a root without global flags, output check or service; the command has
  // the paging flags alone. This is a tree without --jq, which OutputOptions allows for by looking
  // the flag up before it reads it.
  tree.root = Command{};
  tree.out.str("");
  tree.root.name = "tarn";
  tree.root.out = &tree.out;
  tree.root.err = &tree.err;
  auto cmd = std::make_unique<Command>();
  cmd->name = "paged";
  cmd->flags = flags::PaginationFlags();
  cmd->action = std::move(action);
  tree.root.add(std::move(cmd));
  flags.insert(flags.begin(), {"tarn", "paged"});
  return platform::cli::Run(tree.root, flags, {});
}

TEST_F(CommonTest, FailedFetchDropsItemsAndRecordsNothing) {
  Scripted script;
  // The first page gives 2 of the 10 wanted items and names page 2. When that page fails, the two
  // items must be dropped along with it.
  script.answers.push_back(Page<int>{std::vector<int>{1, 2}, withNext(2)});
  script.answers.push_back(platform::fail("page two failed"));
  auto ran = runPaged(tree, {"--limit", "10", "--per-page", "2"}, [&](Command& cmd) -> Result<> {
    // std::ref keeps the calls and the position in this test's own object; with a copy,
    // script.calls would stay empty here.
    auto got = FetchList(cmd, std::ref(script));
    EXPECT_FALSE(got);
    EXPECT_EQ(got.error().message(), "page two failed");
    EXPECT_EQ(storedPageInfo(cmd), nullptr);
    // Without a fetch on record, --page-info prints null beside the data.
    return JSONCompact(cmd, std::vector<int>{});
  });
  ASSERT_OK(ran);
  EXPECT_EQ(script.calls, (std::vector<std::string>{"1/2", "2/2"}));
  EXPECT_EQ(tree.out.str(), "[]\n");

  ASSERT_TRUE(runPaged(tree, {"--page-info"}, [&](Command& cmd) -> Result<> {
    Scripted failing;
    failing.answers.push_back(platform::fail("no"));
    EXPECT_FALSE(FetchList(cmd, std::ref(failing)));
    return JSONCompact(cmd, std::vector<int>{});
  }));
  EXPECT_EQ(tree.out.str(), "{\"data\":[],\"page_info\":null}\n");
}

TEST_F(CommonTest, FetchListStopsWithoutAnAnswerAndKeepsAbsentApartFromEmpty) {
  Scripted script;
  // A page without a response cannot name a next one, so the walk ends after one call with 1 item,
  // although the limit is 10.
  script.answers.push_back(Page<int>{std::vector<int>{1}, std::nullopt});
  ASSERT_TRUE(runPaged(tree, {"--limit", "10"}, [&](Command& cmd) -> Result<> {
    auto got = TRY(FetchList(cmd, std::ref(script)));
    EXPECT_EQ(got.Items, std::vector<int>{1});
    EXPECT_FALSE(got.Response);
    EXPECT_EQ(storedPageInfo(cmd)->NextPage, std::nullopt);
    return {};
  }));
  EXPECT_EQ(script.calls.size(), 1u);

  // With a limit, pages without items (or a null answer) collect nothing: an empty list.
  for (auto answer : {platform::json::List<int>(std::vector<int>{}), platform::json::List<int>()}) {
    Scripted empty;
    // The loop gives both an empty list and an absent one, and with a limit both must come back as
    // a list that is present and empty.
    empty.answers.push_back(Page<int>{answer, withNext(0)});
    ASSERT_TRUE(runPaged(tree, {"--limit", "10"}, [&](Command& cmd) -> Result<> {
      auto got = TRY(FetchList(cmd, std::ref(empty)));
      EXPECT_EQ(got.Items, std::vector<int>{});
      return {};
    }));
  }
  // Without one, the page comes back as the operation gave it.
  Scripted single;
  single.answers.push_back(Page<int>{std::vector<int>{}, withNext(3)});
  // Both zeros reach the operation as they were given, hence "0/0" below, while the summary counts
  // from page 1 with 30 items a page.
  ASSERT_TRUE(runPaged(tree, {"--page", "0", "--per-page", "0"}, [&](Command& cmd) -> Result<> {
    auto got = TRY(FetchList(cmd, std::ref(single)));
    EXPECT_TRUE(got.Items && got.Items->empty());
    const PageInfo* info = storedPageInfo(cmd);
    EXPECT_EQ(info->StartPage, 1);
    EXPECT_EQ(info->PerPage, 30);
    EXPECT_EQ(info->NextPage, 3);
    return {};
  }));
  EXPECT_EQ(single.calls, std::vector<std::string>{"0/0"});
}

// Services whose pages keep naming a next page: the fetch follows new pages, empty ones
// too (a service filtering pages after paging them answers those), and ends on its own.
TEST_F(CommonTest, FetchListFollowsNewPagesAndEndsOnBrokenOnes) {
  const std::vector<std::string> limit100 = {"--limit", "100"};
  auto upTo = [](int64_t last) {
    std::vector<int64_t> pages;
    for (int64_t p = 1; p <= last; ++p) pages.push_back(p);
    return pages;
  };
  // The expected pages show the bound: 20 empty pages in a row end the walk. When the list starts
  // empty, these are pages 1 to 20. With items on page 1 the run starts at page 2, so the walk
  // goes on to page 21. The small limit of 5 does not change this.
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    std::function<Page<int>(int64_t page)> serve;
    std::vector<int64_t> wantPages;
    std::vector<int> wantItems;
  } cases[] = {
      {"empty page naming a new one",
       {"--limit", "5", "--per-page", "2"},
       [](int64_t page) {
         return page == 1 ? Page<int>{std::vector<int>{}, withNext(2)} : Page<int>{std::vector<int>{9}, withNext(0)};
       },
       {1, 2}, {9}},
      {"empty pages between items",
       limit100,
       [](int64_t page) {
         // Odd pages hold their own number, even pages are empty, and page 5 names no next page.
         return Page<int>{page % 2 == 0 ? std::vector<int>{} : std::vector<int>{int(page)}, withNext(page < 5 ? page + 1 : 0)};
       },
       {1, 2, 3, 4, 5}, {1, 3, 5}},
      {"empty pages that always name another",
       limit100,
       [](int64_t page) { return Page<int>{std::vector<int>{}, withNext(page + 1)}; },
       upTo(20), {}},
      {"endless empty pages, a small limit",
       {"--limit", "5", "--per-page", "2"},
       [](int64_t page) { return Page<int>{std::vector<int>{}, withNext(page + 1)}; },
       upTo(20), {}},
      {"endless empty pages after items",
       limit100,
       [](int64_t page) {
         return Page<int>{page == 1 ? std::vector<int>{1, 2} : std::vector<int>{}, withNext(page + 1)};
       },
       upTo(21), {1, 2}},
      // A page with items starts the count of empty ones again.
      {"19 empty pages before each page of items",
       limit100,
       [](int64_t page) {
         // Pages 20, 40 and 60 hold an item each, so the empty runs between them are 19 long, one
         // short of the bound.
         return Page<int>{page % 20 == 0 ? std::vector<int>{int(page)} : std::vector<int>{}, withNext(page < 60 ? page + 1 : 0)};
       },
       upTo(60), {20, 40, 60}},
      {"empty page naming itself",
       limit100,
       [](int64_t page) { return Page<int>{std::vector<int>{}, withNext(page)}; },
       {1}, {}},
      {"page naming itself",
       limit100,
       [](int64_t page) { return Page<int>{std::vector<int>{int(page)}, withNext(page)}; },
       {1}, {1}},
      {"pages leading back",
       limit100,
       [](int64_t page) {
         // Page 3 points back to page 2. The walk ends there and does not collect 20 and 21 a
         // second time.
         return Page<int>{std::vector<int>{int(page) * 10, int(page) * 10 + 1}, withNext(page == 3 ? 2 : page + 1)};
       },
       {1, 2, 3}, {10, 11, 20, 21, 30, 31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> pages;
    auto fetch = [&](tarnhold::ListOptions o) -> Result<Page<int>> {
      pages.push_back(o.Page);
      // Ends a walk that would otherwise go on for ever. The longest one expected here has 60
      // pages, so 100 leaves room.
      if (pages.size() > 100) return platform::fail("runaway fetch");
      return c.serve(o.Page);
    };
    ASSERT_TRUE(runPaged(tree, c.flags, [&](Command& cmd) -> Result<> {
      auto got = TRY(FetchList(cmd, fetch));
      // Items can be absent as well as empty, and this check treats both as no items.
      EXPECT_EQ(got.Items.value_or(std::vector<int>{}), c.wantItems);
      EXPECT_EQ(storedPageInfo(cmd)->EndPage, c.wantPages.back());
      return {};
    }));
    EXPECT_EQ(pages, c.wantPages);
  }
}

// A service that filters its pages after paging them: `run` empty pages, each naming the
// next, then 61 items, `size` a page, the last page naming none; or empty pages for ever.
// Whatever the limit, the empty pages are followed up to 20 in a row, and then the walk ends
// with what it has, naming the next page.
TEST_F(CommonTest, FetchListFollowsRunsOfEmptyPagesWithinAFixedBound) {
  // 61 is one more than a multiple of 30 and of 2, so with these page sizes the last page holds a
  // single item. With 100 a page, one page holds them all.
  constexpr int64_t kItems = 61;
  constexpr int64_t kEndless = -1;
  // The limits lie close around the page size of 30, and the largest int64_t exposes arithmetic
  // that adds to the limit.
  const int64_t limits[] = {1, 2, 3, 29, 30, 31, 100000, std::numeric_limits<int64_t>::max()};
  const int64_t sizes[] = {1, 2, 30, 100};
  // 19, 20 and 21 lie on both sides of the bound: 19 empty pages are still followed to the items,
  // and 20 end the walk.
  const int64_t runs[] = {0, 1, 2, 19, 20, 21, kEndless};
  for (int64_t limit : limits) {
    for (int64_t size : sizes) {
      for (int64_t run : runs) {
        SCOPED_TRACE(testing::Message() << "limit " << limit << ", per page " << size << ", empty pages " << run);
        auto serve = [&](int64_t page) {
          if (run == kEndless || page <= run) return Page<int>{std::vector<int>{}, withNext(page + 1)};
          // Counts from the first page after the empty run. With 2 empty pages and 30 items a
          // page, page 3 starts at item 0 and page 4 at item 30.
          const int64_t first = (page - run - 1) * size;
          std::vector<int> items;
          for (int64_t i = first; i < std::min(first + size, kItems); ++i) items.push_back(int(i));
          // A next page is named as long as items are left: at 30 a page, the page from item 30
          // names another for item 60, and the page from item 60 names none.
          return Page<int>{items, withNext(first + size < kItems ? page + 1 : 0)};
        };
        int64_t requests = 0;
        auto fetch = [&](tarnhold::ListOptions o) -> Result<Page<int>> {
          if (++requests > 1000) return platform::fail("runaway fetch");
          EXPECT_EQ(o.PerPage, size);
          return serve(o.Page);
        };
        // What a caller should get: nothing after 20 empty pages in a row, else the list's
        // first items up to the limit, from as many pages as hold them.
        const bool cut = run == kEndless || run >= 20;
        const int64_t kept = cut ? 0 : std::min(limit, kItems);
        std::vector<int> wantItems;
        for (int64_t i = 0; i < kept; ++i) wantItems.push_back(int(i));
        // Adds the empty pages to the pages of items, rounded up. With 2 empty pages, a limit of
        // 31 and 30 items a page, that is 2 + 60 / 30 = 4 requests. A walk that is cut stops after
        // its 20 empty pages.
        const int64_t wantRequests = cut ? 20 : run + (kept + size - 1) / size;

        ASSERT_TRUE(runPaged(tree, {"--limit", std::to_string(limit), "--per-page", std::to_string(size)},
                             [&](Command& cmd) -> Result<> {
                               auto got = TRY(FetchList(cmd, fetch));
                               EXPECT_EQ(got.Items.value_or(std::vector<int>{}), wantItems);
                               const PageInfo* info = storedPageInfo(cmd);
                               // The walk starts at page 1 and goes forward one page at a time, so
                               // the number of its last page equals the number of requests.
                               EXPECT_EQ(info->EndPage, wantRequests);
                               EXPECT_EQ(info->Fetched, kept);
                               // A walk cut short names the page it did not fetch.
                               if (cut) {
                                 EXPECT_EQ(info->NextPage, 21);
                               }
                               return {};
                             }));
        EXPECT_EQ(requests, wantRequests);
      }
    }
  }
}

TEST_F(CommonTest, DryRunNeedsNoTokenAndSendsNothing) {
  ::unsetenv("TARNHOLD_TOKEN");
  int built = 0;
  // Counts the clients that are built and then builds a real one. The count stays at 0 through the
  // previews and the stray argument, and reaches 1 with the single run that gets as far as SDK.
  clientBuilder = [&](const client::Options& o) {
    ++built;
    return client::New(o);
  };
  ASSERT_TRUE(tree.run({"item", "create", "-R", "acme/tools", "--dry-run"}));
  EXPECT_EQ(tree.out.str(),
            "DRY RUN  COMMAND      METHOD  PATH\n"
            "true     item create  POST    /repos/acme/tools/items\n");
  ASSERT_TRUE(tree.run({"item", "create", "-R", "acme/tools", "--dry-run", "--steps"}));
  EXPECT_EQ(tree.out.str(),
            "DRY RUN  COMMAND             METHOD  PATH\n"
            "true     item create step 1  GET     /repos/acme/tools/items\n"
            "true     item create step 2  POST    /repos/acme/tools/items\n");
  ASSERT_TRUE(tree.run({"item", "create", "-R", "acme/tools", "--dry-run", "--steps", "--json"}));
  // Step 1 has no body and depends on no other step, and its JSON leaves both fields out instead
  // of printing null. The command's own method, path and body stay at the top level beside the
  // steps.
  EXPECT_EQ(tree.out.str(), R"({
  "dry_run": true,
  "command": "item create",
  "method": "POST",
  "path": "/repos/acme/tools/items",
  "body": {
    "name": "new \u003citem\u003e"
  },
  "repo": {
    "owner": "acme",
    "name": "tools",
    "full_name": "acme/tools"
  },
  "steps": [
    {
      "order": 1,
      "method": "GET",
      "path": "/repos/acme/tools/items"
    },
    {
      "order": 2,
      "method": "POST",
      "path": "/repos/acme/tools/items",
      "body": {
        "name": "new \u003citem\u003e"
      },
      "requires_response_from_step": 1
    }
  ]
}
)");
  ASSERT_TRUE(tree.run({"item", "create", "-R", "acme/tools", "--dry-run", "--json-compact",
                        "--jq", ".repo.full_name"}));
  EXPECT_EQ(tree.out.str(), "acme/tools\n");
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(service.requests().empty());

  // The argument checks still come first.
  auto stray = tree.run({"item", "create", "extra", "-R", "acme/tools", "--dry-run"});
  ASSERT_FALSE(stray);
  EXPECT_EQ(stray.error().message(),
            "unexpected argument \"extra\"; use -R/--repo to select a repository");

  // Without --dry-run the same command needs its token.
  auto real = tree.run({"item", "create", "-R", "acme/tools"});
  ASSERT_FALSE(real);
  EXPECT_TRUE(real.error().is(auth::ErrMissingToken()));
  // The builder was called this time and the error came from it, before a request could go out.
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(CommonTest, MissingTokenIsReportedWithItsHint) {
  ::unsetenv("TARNHOLD_TOKEN");
  auto direct = tree.run({"item", "list"});
  ASSERT_FALSE(direct);
  // Adds context around the error. The loop renders both forms and expects the same text from
  // each, so the kind and the hint must be found through the wrapping, and "list items" does not
  // appear.
  auto wrapped = platform::Error::wrap("list items", direct.error());
  const std::string hint =
      "Run `tarn auth login add <name> --token \"$TARNHOLD_TOKEN\"` or set TARNHOLD_TOKEN.";
  for (const auto& err : {direct.error(), wrapped}) {
    std::ostringstream text, json;
    ASSERT_TRUE(output::RenderCommandError(text, err, false, "item list"));
    EXPECT_EQ(text.str(), "Error: missing Tarnhold token\n" + hint + "\n");
    ASSERT_TRUE(output::RenderCommandError(json, err, true, "item list"));
    auto doc = nlohmann::json::parse(json.str());
    EXPECT_EQ(doc["error"], "missing Tarnhold token");
    EXPECT_EQ(doc["kind"], "auth");
    EXPECT_EQ(doc["hint"], hint);
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(CommonTest, ClientErrorsPassThroughUnchanged) {
  auto ghost = tree.run({"item", "list", "--login", "ghost"});
  ASSERT_FALSE(ghost);
  EXPECT_EQ(ghost.error().message(), "login \"ghost\" not found");

  // A lone brace is a file that can be opened but not parsed. The test checks just the prefix of
  // the message, as what follows it is the detail of the parse error.
  std::ofstream(dir_ / "broken.json") << "{";
  auto broken = tree.run({"item", "list", "--config", (dir_ / "broken.json").string()});
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("parse config: ")) << broken.error().message();

  // Makes page 1 itself fail. The command's error must still give access to the typed service
  // error with its status code, not just to a text.
  service.reset(10, true, 1);
  auto api = tree.run({"item", "list"});
  ASSERT_FALSE(api);
  ASSERT_NE(api.error().as<tarnhold::Error>(), nullptr);
  EXPECT_EQ(api.error().as<tarnhold::Error>()->StatusCode, 500);
}

TEST_F(CommonTest, SuccessFollowsFormatAndQuiet) {
  struct Case {
    std::vector<std::string> flags;
    const char* want;
  } cases[] = {
      {{}, "Created item 7\n"},
      {{"--quiet"}, ""},
      {{"--json", "--quiet"}, "{\n  \"id\": 7,\n  \"name\": \"new\"\n}\n"},
      {{"-o", "json-compact"}, "{\"id\":7,\"name\":\"new\"}\n"},
      {{"--json", "--jq", ".name"}, "new\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"item", "create", "-R", "acme/tools"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto ran = tree.run(args);
    ASSERT_OK(ran);
    EXPECT_EQ(tree.out.str(), c.want);
  }
  // Each case sent its POST, the quiet one included: --quiet changes what is printed, not what is
  // done.
  EXPECT_EQ(service.requests().size(), std::size(cases));
  EXPECT_EQ(service.requests().front(), "POST /repos/acme/tools/items");
}

TEST_F(CommonTest, JSONIgnoresTheOutputFormat) {
  // The raw command renders through JSON, which does not read the output format, so asking for a
  // table makes no difference.
  ASSERT_TRUE(tree.run({"item", "raw", "--output", "table"}));
  EXPECT_EQ(tree.out.str(), "{\n  \"id\": 1,\n  \"name\": \"a\\u0026b\"\n}\n");
  ASSERT_TRUE(tree.run({"item", "raw", "--compact"}));
  EXPECT_EQ(tree.out.str(), "{\"id\":1,\"name\":\"a\\u0026b\"}\n");
}

TEST_F(CommonTest, RenderingFallsBackToTheRawOutputValue) {
  // Without the hook, a format that is not supported gets as far as rendering, which then has to
  // report it itself.
  tree.validate = false;
  service.reset(2, false);
  auto yaml = tree.run({"item", "list", "-o", "yaml"});
  ASSERT_FALSE(yaml);
  EXPECT_EQ(yaml.error().message(), "unsupported output format \"yaml\"");
  // A failed check (here a conflict) renders with --output's own value.
  ASSERT_TRUE(tree.run({"item", "list", "--json", "-o", "table"}));
  EXPECT_EQ(tree.out.str(), "ID  NAME\n1   item-1\n2   item-2\n");
}

TEST_F(CommonTest, ExamplesAreCommandMetadata) {
  auto meta = Examples("tarn a", "tarn b");
  ASSERT_EQ(meta.size(), 1u);
  // The cast throws for a different stored type, so this line pins the type as well as the text.
  EXPECT_EQ(std::any_cast<std::vector<std::string>>(meta.at("examples")),
            (std::vector<std::string>{"tarn a", "tarn b"}));
}

TEST_F(CommonTest, DryRunRepoFromRef) {
  auto full = DryRunRepoFromRef({"acme", "tools"});
  EXPECT_EQ(full.FullName, "acme/tools");
  // Without an owner there is no full name, so the result is not "/tools". The JSON then leaves
  // out both empty fields and keeps the name.
  auto partial = DryRunRepoFromRef({"", "tools"});
  EXPECT_EQ(partial.Name, "tools");
  EXPECT_EQ(partial.FullName, "");
  EXPECT_EQ(platform::json::marshal(partial, false).value(), "{\"name\":\"tools\"}");
}

}  // namespace
}  // namespace tarn::commands::common
