// Decoding a page of 100 records, 100 times, through the document path (parse into
// nlohmann's document, walk it, free it) and through the reader path (the text walked
// straight into the records), for repositories and for issues with their labels, user and
// assignees. Each figure is the best of several rounds.
//
//   bench_json          measure both paths
//   bench_json reader   only the reader path, for a profiler
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/json/decode.hpp"
#include "tarnhold/issues.hpp"
#include "tarnhold/repositories.hpp"


namespace bench {
namespace {

constexpr int kPages = 100;
constexpr int kRecords = 100;
constexpr int kRounds = 15;

std::string page() {
  std::string out = "[";
  for (int id = 1; id <= kRecords; ++id) {
    std::string n = std::to_string(id);
    std::string url = "https://tarnhold.example/acme/tool-" + n;
    if (id > 1) out += ',';
    out += R"({"id":)" + n + R"(,"name":"tool-)" + n + R"(","full_name":"acme/tool-)" + n + R"(",)" +
           R"("owner":{"id":1,"login":"acme","avatar_url":"https://cdn.example/a.png","type":"Organization"},)"
           R"("description":"A repository used to measure decoding \u00e9\n","private":false,"fork":false,)"
           R"("html_url":")" + url + R"(","clone_url":")" + url + R"(.git","default_branch":"main",)"
           R"("language":"C++","topics":["cli","http"],"size":2048,"forks_count":3,)"
           R"("open_issues_count":12,"stargazers_count":99,"watchers_count":99,"has_issues":true,)"
           R"("has_wiki":false,"license":{"key":"mit","name":"MIT License","spdx_id":"MIT"},)"
           R"("permissions":{"admin":false,"push":true,"pull":true},"created_at":"2024-01-02T03:04:05Z",)"
           R"("updated_at":"2024-06-07T08:09:10Z","unknown_key":[1,2.5,{"deep":[null,true]}]})";
  }
  return out + "]";
}

std::string issuePage() {
  std::string out = "[";
  for (int id = 1; id <= kRecords; ++id) {
    std::string n = std::to_string(id);
    std::string user = R"({"id":)" + n + R"(,"login":"dev-)" + n +
                       R"(","avatar_url":"https://cdn.example/u.png","html_url":"https://tarnhold.example/dev"})";
    if (id > 1) out += ',';
    out += R"({"id":)" + std::to_string(9000 + id) + R"(,"number":)" + n + R"(,"title":"Crash when decoding issue )" +
           n + R"(","body":"Steps:\n1. run \u00e9\n2. see \"error\"","state":"open","user":)" + user +
           R"(,"assignee":)" + user + R"(,"assignees":[)" + user + "," + user + R"(],)" +
           R"("labels":[{"id":1,"name":"bug","color":"ee0701","description":"Something is broken"},)"
           R"({"id":2,"name":"area/json","color":"00aabb","exclusive":true}],)"
           R"("milestone":{"id":3,"title":"v1.0","state":"open"},"comments":4,)"
           R"("html_url":"https://tarnhold.example/acme/tool/issues/)" + n + R"(",)"
           R"("created_at":"2024-01-02T03:04:05Z","updated_at":"2024-06-07T08:09:10Z","locked":false,)"
           R"("sub_issues_summary":{"completed":1,"percent_completed":50,"total":2},"unknown_key":{"a":[1,2]}})";
  }
  return out + "]";
}

template <class F>
double bestSeconds(F&& run) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// nlohmann's own parser building a document of the same text, for scale.
template <class T>
bool viaDocument(const std::string& text, std::vector<T>& out) {
  auto doc = nlohmann::json::parse(text, nullptr, false);
  out.resize(doc.is_array() ? doc.size() : 0);
  return !doc.is_discarded();
}

template <class T>
bool viaReader(const std::string& text, std::vector<T>& out) {
  return platform::json::decodeFirst(text, out).has_value();
}

template <class T>
void compare(const char* name, const std::string& text) {
  auto measure = [&](bool (*decode)(const std::string&, std::vector<T>&)) {
    return bestSeconds([&] {
      for (int p = 0; p < kPages; ++p) {
        std::vector<T> records;
        if (!decode(text, records) || records.size() != kRecords) std::exit(1);
      }
    });
  };
  double document = measure(&viaDocument<T>);
  double reader = measure(&viaReader<T>);
  const double mb = static_cast<double>(text.size()) * kPages / 1e6;
  std::printf("%-22s %6zu bytes a page   document %7.1f ms %6.1f MB/s   reader %7.1f ms %6.1f MB/s   %5.2fx\n",
              name, text.size(), document * 1e3, mb / document, reader * 1e3, mb / reader, document / reader);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  std::string text = bench::page();
  if (argc > 1 && std::string_view(argv[1]) == "reader") {
    for (int p = 0; p < 10 * bench::kPages; ++p) {
      std::vector<tarnhold::Repository> records;
      if (!platform::json::decodeFirst(text, records)) return 1;
    }
    return 0;
  }
  std::printf("%d pages of %d records, best of %d rounds\n", bench::kPages, bench::kRecords, bench::kRounds);
  bench::compare<tarnhold::Repository>("tarnhold::Repository", text);
  bench::compare<tarnhold::Issue>("tarnhold::Issue", bench::issuePage());
  return 0;
}
