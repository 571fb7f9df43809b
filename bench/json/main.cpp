// Decode rate of answer pages: 100 records a page, each page decoded 100 times straight from
// the text into the records (the reader path every answer takes), beside nlohmann's parser
// building a document of the same text, which is where a document-first decoder starts.
// Each figure is the best of several rounds; the time includes allocating what is kept.
//
//   bench_json          measure every record type
//   bench_json reader   only the reader path over the repositories, for a profiler
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json/decode.hpp"
#include "tarnhold/actions.hpp"
#include "tarnhold/issues.hpp"
#include "tarnhold/pulls.hpp"
#include "tarnhold/repositories.hpp"

namespace bench {
namespace {

// Builds pages of synthetic JSON records in memory and times two ways of parsing the same text:
// decodeFirst into typed vectors, and nlohmann's parser into a document. The record builders nest
// in one another, and page joins 100 records of one kind into an array. measure passes each
// decoder to bestSeconds as a lambda, then prints both rates and their ratio. A page that fails to
// parse ends the process with status 1, so no figure comes from a broken decode.
constexpr int kPages = 100;
constexpr int kRecords = 100;
// For each record type, each decoder therefore parses 15 x 100 = 1,500 pages.
constexpr int kRounds = 15;

// Initialised before main runs, which is early enough because the builders that use it are called
// only from main.
const std::string kOwner =
    R"({"id":1,"login":"acme","avatar_url":"https://cdn.example/a.png","html_url":"https://tarnhold.example/acme",)"
    R"("type":"Organization"})";

std::string user(int id) {
  std::string n = std::to_string(id);
  return R"({"id":)" + n + R"(,"login":"user-)" + n + R"(","full_name":"User )" + n +
         R"(","avatar_url":"https://cdn.example/u/)" + n + R"(.png","html_url":"https://tarnhold.example/user-)" + n +
         R"(","created_at":"2024-01-02T03:04:05Z"})";
}

std::string repository(int id) {
  std::string n = std::to_string(id);
  std::string url = "https://tarnhold.example/acme/tool-" + n;
  return R"({"id":)" + n + R"(,"name":"tool-)" + n + R"(","full_name":"acme/tool-)" + n + R"(","owner":)" + kOwner +
         R"(,"description":"A repository used to measure decoding \u00e9\n","private":false,"fork":false,)"
         R"("html_url":")" + url + R"(","clone_url":")" + url + R"(.git","default_branch":"main",)"
         R"("language":"C++","topics":["cli","http"],"size":2048,"forks_count":3,)"
         R"("open_issues_count":12,"stargazers_count":99,"watchers_count":99,"has_issues":true,)"
         R"("has_wiki":false,"license":{"key":"mit","name":"MIT License","spdx_id":"MIT"},)"
         R"("permissions":{"admin":false,"push":true,"pull":true},"created_at":"2024-01-02T03:04:05Z",)"
         R"("updated_at":"2024-06-07T08:09:10Z","unknown_key":[1,2.5,{"deep":[null,true]}]})";
}

// The two labels carry different optional keys: the first has a description, the second has
// exclusive.
std::string labels() {
  return R"([{"id":1,"name":"bug","color":"d73a4a","description":"Something is broken"},)"
         R"({"id":2,"name":"area/cli","color":"0075ca","exclusive":true}])";
}

// Holds four user objects: for id 1 the author is user-1, the assignee is user-2, and assignees
// lists user-2 and user-3.
std::string issue(int id) {
  std::string n = std::to_string(id);
  return R"({"id":)" + n + R"(,"number":)" + n + R"(,"title":"Decoding is slow on page )" + n +
         R"(","body":"Steps:\n1. list\n2. wait \u2014 long\n","state":"open","user":)" + user(id) +
         R"(,"assignee":)" + user(id + 1) + R"(,"assignees":[)" + user(id + 1) + "," + user(id + 2) +
         R"(],"labels":)" + labels() + R"(,"milestone":{"id":3,"title":"v1","state":"open"},"comments":4,)"
         R"("html_url":"https://tarnhold.example/acme/tool/issues/)" + n +
         R"(","url":"https://api.tarnhold.example/repos/acme/tool/issues/)" + n +
         R"(","created_at":"2024-01-02T03:04:05Z","updated_at":"2024-06-07T08:09:10Z","locked":false})";
}

// The first ref is wrapped in std::string because a literal and a const char* cannot be added;
// after that the whole chain is string concatenation.
std::string branch(const char* ref, int id) {
  return R"({"label":"acme:)" + std::string(ref) + R"(","ref":")" + ref + R"(","sha":"4b825dc642cb6eb9a060e54bf8d69288fbee4904","user":)" +
         kOwner + R"(,"repo":)" + repository(id) + "}";
}

// The heaviest record here, since base and head each embed a complete repository besides the three
// users.
std::string pullRequest(int id) {
  std::string n = std::to_string(id);
  return R"({"id":)" + n + R"(,"number":)" + n + R"(,"title":"Faster decoding","body":"Reads the text once.",)"
         R"("state":"open","user":)" + user(id) + R"(,"assignees":[)" + user(id + 1) +
         R"(],"requested_reviewers":[)" + user(id + 2) + R"(],"labels":)" + labels() + R"(,"base":)" +
         branch("main", id) + R"(,"head":)" + branch("fast", id) +
         R"(,"html_url":"https://tarnhold.example/acme/tool/pulls/)" + n +
         R"(","mergeable":true,"merged":false,"comments":2,"additions":120,"deletions":30,"changed_files":4,)"
         R"("created_at":"2024-01-02T03:04:05Z","updated_at":"2024-06-07T08:09:10Z"})";
}

std::string workflowRun(int id) {
  std::string n = std::to_string(id);
  return R"({"id":)" + n + R"(,"index":)" + n + R"(,"name":"ci","title":"Faster decoding","status":"success",)"
         R"("event":"push","ref":"refs/heads/main","commit_sha":"4b825dc642cb6eb9a060e54bf8d69288fbee4904",)"
         R"("started":"2024-06-07T08:09:10Z","stopped":"2024-06-07T08:19:10Z","actor":)" + user(id) +
         R"(,"approved_by":0,"need_approval":false,"is_fork_pull_request":false})";
}

// Ids run from 1 to kRecords, and measure rejects a page that does not decode to exactly that many
// records.
std::string page(std::string (*record)(int)) {
  std::string out = "[";
  for (int id = 1; id <= kRecords; ++id) {
    if (id > 1) out += ',';
    out += record(id);
  }
  return out + "]";
}

// Takes the minimum because interference from the rest of the system can only lengthen a round.
// run is called once per round, so it has to start afresh each time.
template <class F>
double bestSeconds(F&& run) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    // What run builds is destroyed before it returns, so the time includes freeing the pages as
    // well as allocating them.
    run();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// T appears in no parameter, so callers have to name the record type explicitly.
template <class T>
void measure(const char* name, const std::string& text) {
  // Every page is kept to the end of the round, as a paged list keeps what it fetched.
  const double reader = bestSeconds([&] {
    std::vector<std::vector<T>> pages(kPages);
    for (auto& records : pages) {
      // Checking the count also catches a page that decodes without error but yields too few or
      // too many records.
      if (!platform::json::decodeFirst(text, records) || records.size() != kRecords) std::exit(1);
    }
  });
  const double document = bestSeconds([&] {
    std::vector<nlohmann::json> pages(kPages);
    for (auto& doc : pages) {
      // The null argument means no callback, and false turns exceptions off: malformed text gives
      // a discarded value, which the next line tests.
      doc = nlohmann::json::parse(text, nullptr, false);
      if (doc.is_discarded() || doc.size() != kRecords) std::exit(1);
    }
  });
  // Megabytes are decimal. A page of 100,000 bytes makes 10 MB a round; 0.02 s for the reader is
  // 500 MB/s, 0.05 s for the document is 200 MB/s, and the last column shows 2.50x, so a value
  // above 1 means the reader is faster.
  const double megabytes = static_cast<double>(text.size()) * kPages / 1e6;
  std::printf("%-24s %6zu KB a page   records %6.1f MB/s   nlohmann document %6.1f MB/s   %4.2fx\n", name,
              text.size() / 1000, megabytes / reader, megabytes / document, document / reader);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  const std::string repositories = bench::page(&bench::repository);
  if (argc > 1 && std::string_view(argv[1]) == "reader") {
    // Decodes 1,000 pages with no timing and no nlohmann work, so that a profile shows little but
    // the reader. The vector is new for each page, which keeps the cost of allocating records in
    // the picture.
    for (int p = 0; p < 10 * bench::kPages; ++p) {
      std::vector<tarnhold::Repository> records;
      if (!platform::json::decodeFirst(repositories, records)) return 1;
    }
    return 0;
  }
  std::printf("%d pages of %d records each, best of %d rounds\n", bench::kPages, bench::kRecords, bench::kRounds);
  bench::measure<tarnhold::Repository>("tarnhold::Repository", repositories);
  // The page text is a temporary that lives until measure returns, so only one of these larger
  // texts exists at a time beside the repositories page.
  bench::measure<tarnhold::Issue>("tarnhold::Issue", bench::page(&bench::issue));
  bench::measure<tarnhold::PullRequest>("tarnhold::PullRequest", bench::page(&bench::pullRequest));
  bench::measure<tarnhold::ActionRun>("tarnhold::ActionRun", bench::page(&bench::workflowRun));
  return 0;
}
