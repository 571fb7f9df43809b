// Issue lists end to end: the release tarn against a loopback service, beside `curl`
// fetching the same pages over one connection piped into `jq .`, all in one run.
//   - 10,000 issues over 100 pages: `tarn issue list --json`, and `tarn api --paginate`
//     over the same pages (raw, --json, --silent);
//   - one hostile page of 50,000 issues (the service ignores per_page): `--limit 5` and all;
//   - the table form beside `--json`, and pull requests of the same shape (`tarn pr list`,
//     with `--json` and `--jq .[]`; issue list has no --jq) over the same pages and in one page;
//   - workflow runs, a list inside an envelope (`tarn run list`, `--json` and the table), over
//     100 pages and in one page, beside curl | jq.
// Each run is a fresh process, so its time and peak memory are its own (the pipeline's peak
// is the largest of curl and jq); the service counts the TCP connections of each run.
//
//   bench_issues [RUNS]  run everything (the best of RUNS runs, 5 by default), print the table
//   bench_issues serve   only the service: prints its URL, serves until killed
// TARN_BENCH_TARN names another tarn to measure (an earlier build, for a before and after).
//
// The exit status says whether every run succeeded with every issue printed; the targets
// are reported beside the figures, not enforced.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testsupport/spawn.hpp"

namespace {

constexpr int kIssues = 10000;
constexpr int kPerPage = 100;
constexpr int kPages = kIssues / kPerPage;
constexpr int kHugePage = 50000;

std::string userJSON(int id) {
  const std::string n = std::to_string(id);
  return R"({"id":)" + n + R"(,"login":"user)" + n + R"(","avatar_url":"https://tarnhold.example/avatars/)" + n +
         R"("})";
}

// About 750 bytes, as a service sends an issue of a list: a 70-character title, a short body,
// the author, two labels and one assignee.
std::string issueJSON(int number) {
  const std::string n = std::to_string(number);
  std::string title = "Crash when the configuration file is empty, seen on every release " + n;
  title.resize(70, '.');
  std::string body = "Steps to reproduce:\\n1. Create an empty config.json\\n2. Run tarn issue list\\n\\nExpected: an "
                     "empty configuration. Case " + n + ".";
  body.resize(150, ' ');
  const std::string url = "https://api.tarnhold.example/repos/acme/tools/issues/" + n;
  return R"({"id":)" + std::to_string(900000 + number) + R"(,"number":)" + n + R"(,"title":")" + title +
         R"(","body":")" + body + R"(","state":")" + (number % 3 == 0 ? "closed" : "open") + R"(","user":)" +
         userJSON(number % 50 + 1) +
         R"(,"labels":[{"id":1,"name":"bug","color":"d73a4a"},{"id":4,"name":"config","color":"0e8a16"}],)"
         R"("assignee":)" + userJSON(7) + R"(,"comments":)" + std::to_string(number % 7) +
         R"(,"html_url":"https://tarnhold.example/acme/tools/issues/)" + n + R"(","url":")" + url +
         R"(","created_at":"2026-01-02T03:04:05Z","updated_at":"2026-02-03T04:05:06Z"})";
}

// A pull request of the same shape and about the same size: the issue's fields with a
// shorter body, and the head and base branches.
std::string pullJSON(int number) {
  std::string issue = issueJSON(number);
  const std::string n = std::to_string(number);
  std::string sha = "0123456789abcdef0123456789abcdef" + n;
  sha.resize(40, '0');
  const std::string bodyKey = R"("body":")";
  const size_t body = issue.find(bodyKey) + bodyKey.size();
  issue.erase(body + 60, 90);  // the body's tail of blanks
  issue.pop_back();
  return issue + R"(,"head":{"ref":"fix-)" + n + R"(","sha":")" + sha + R"("},"base":{"ref":"main","sha":")" + sha +
         R"("},"draft":false,"merged":false})";
}

// A workflow run of about 600 bytes: the fields of a run, the actor and the links a service adds.
std::string runJSON(int number) {
  const std::string n = std::to_string(number);
  std::string title = "Fix the configuration loader when the file is empty, run " + n;
  title.resize(70, '.');
  std::string sha = "fedcba9876543210fedcba9876543210" + n;
  sha.resize(40, '0');
  return R"({"id":)" + std::to_string(700000 + number) + R"(,"index":)" + n + R"(,"name":"CI","title":")" + title +
         R"(","status":")" + (number % 4 == 0 ? "failure" : "success") + R"(","event":"push","ref":"refs/heads/main",)"
         R"("commit_sha":")" + sha + R"(","started":"2026-01-02T03:04:05Z","stopped":"2026-01-02T03:09:05Z","actor":)" +
         userJSON(number % 50 + 1) + R"(,"approved_by":0,"need_approval":false,"is_fork_pull_request":false,)"
         R"("workflow_id":"ci.yml","html_url":"https://tarnhold.example/acme/tools/actions/runs/)" + n +
         R"(","url":"https://api.tarnhold.example/repos/acme/tools/actions/runs/)" + n + R"("})";
}

std::string listPage(std::string (*entry)(int), int first, int count) {
  std::string page = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) page += ',';
    page += entry(first + i);
  }
  return page + "]";
}

// Counts accepted connections: the server hands each accepted socket to its queue once.
class CountingQueue : public httplib::TaskQueue {
 public:
  CountingQueue(std::atomic<int>* accepted, size_t threads) : accepted_(accepted), pool_(threads) {}
  void enqueue(std::function<void()> fn) override {
    accepted_->fetch_add(1);
    pool_.enqueue(std::move(fn));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::atomic<int>* accepted_;
  httplib::ThreadPool pool_;
};

std::string runsPage(int first, int count, int total) {
  return R"({"total_count":)" + std::to_string(total) + R"(,"workflow_runs":)" + listPage(runJSON, first, count) + "}";
}

// The service runs in a child process so that its memory is not counted as the client's.
//   /repos/acme/tools/issues   100 pages of 100, linked by "next" (pulls and actions/runs too)
//   /repos/acme/huge/issues    every issue of 50,000 at once, whatever per_page says (pulls,
//                              actions/runs too)
//   /_connections              the connections accepted since the last such request (itself
//                              included); counting starts again
pid_t startServer(int* port, size_t* pageBytes, size_t* hugeBytes) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid != 0) {
    close(fds[1]);
    size_t got[3];
    if (read(fds[0], got, sizeof got) != sizeof got) got[0] = static_cast<size_t>(-1);
    *port = static_cast<int>(got[0]);
    *pageBytes = got[1];
    *hugeBytes = got[2];
    close(fds[0]);
    return pid;
  }
  close(fds[0]);
  std::vector<std::string> pages(kPages), pullPages(kPages), runPages(kPages);
  for (int p = 0; p < kPages; ++p) {
    pages[p] = listPage(issueJSON, p * kPerPage + 1, kPerPage);
    pullPages[p] = listPage(pullJSON, p * kPerPage + 1, kPerPage);
    runPages[p] = runsPage(p * kPerPage + 1, kPerPage, kIssues);
  }
  const std::string huge = listPage(issueJSON, 1, kHugePage);
  const std::string hugePulls = listPage(pullJSON, 1, kHugePage);
  const std::string hugeRuns = runsPage(1, kHugePage, kHugePage);
  static std::atomic<int> accepted{0};
  httplib::Server srv;
  srv.new_task_queue = [] { return new CountingQueue(&accepted, 8); };
  srv.set_keep_alive_max_count(100000);
  srv.set_tcp_nodelay(true);
  auto paged = [&](const std::string& path, const std::vector<std::string>& served) {
    srv.Get(path, [&served, path](const httplib::Request& req, httplib::Response& res) {
      const int n = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      if (n < 1 || n > kPages || req.get_param_value("per_page") != std::to_string(kPerPage)) {
        res.set_content("[]", "application/json");
        return;
      }
      const std::string base = "http://" + req.get_header_value("Host") + path + "?per_page=100&page=";
      std::string link = "<" + base + std::to_string(kPages) + ">; rel=\"last\"";
      if (n < kPages) link = "<" + base + std::to_string(n + 1) + ">; rel=\"next\", " + link;
      res.set_header("Link", link);
      res.set_header("X-Total-Count", std::to_string(kIssues));
      res.set_content(served[n - 1], "application/json");
    });
  };
  auto whole = [&](const std::string& path, const std::string& served) {
    srv.Get(path, [&served](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Total-Count", std::to_string(kHugePage));
      res.set_content(served, "application/json");
    });
  };
  paged("/repos/acme/tools/issues", pages);
  paged("/repos/acme/tools/pulls", pullPages);
  whole("/repos/acme/huge/issues", huge);
  whole("/repos/acme/huge/pulls", hugePulls);
  paged("/repos/acme/tools/actions/runs", runPages);
  whole("/repos/acme/huge/actions/runs", hugeRuns);
  srv.Get("/_connections", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::to_string(accepted.exchange(0)), "text/plain");
  });
  const size_t sent[3] = {static_cast<size_t>(srv.bind_to_any_port("127.0.0.1")), pages[0].size(), huge.size()};
  if (write(fds[1], sent, sizeof sent) != sizeof sent) _exit(1);
  close(fds[1]);
  srv.listen_after_bind();
  _exit(0);
}

struct Run {
  double seconds = 0;
  double peakMiB = 0;
  bool ok = false;
};

// Runs argv with its standard output going to `stdoutPath`; the peak is the largest of the
// process and the children it waited for (the pipeline's curl and jq).
Run spawnAndMeasure(const std::vector<std::string>& argv, const std::string& stdoutPath) {
  const auto start = std::chrono::steady_clock::now();
  const testsupport::Measured m = testsupport::runMeasured(
      argv[0], {argv.begin() + 1, argv.end()}, {.streams = {{1, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC}}});
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), m.peakMiB(), m.status == 0};
}

int connectionsSince(httplib::Client& probe) {
  auto res = probe.Get("/_connections");
  return res ? std::stoi(res->body) - 1 : -1;  // less the probe's own connection
}

// How often `what` occurs in the file, read a block at a time: the bench keeps its own memory
// small, since a child starts with what its parent holds.
size_t occurrences(const std::string& path, const std::string& what) {
  std::ifstream in(path, std::ios::binary);
  std::string window;
  std::vector<char> block(1 << 16);
  size_t n = 0;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    window.append(block.data(), static_cast<size_t>(in.gcount()));
    for (size_t at = window.find(what); at != std::string::npos; at = window.find(what, at + 1)) ++n;
    // Keep what could begin an occurrence that the next block completes.
    window.erase(0, window.size() - std::min(window.size(), what.size() - 1));
  }
  return n;
}

// One case: a checked run (its output counted, its connections taken), then the best time
// of `runs` runs with the largest peak among them.
struct Case {
  std::string name;
  std::vector<std::string> argv;
  std::string marker;  // what each printed issue holds once; empty: nothing is printed
  size_t want = 0;
};

struct Figures {
  Run run;
  int connections = 0;
  size_t printed = 0;
};

Figures measure(const Case& c, httplib::Client& probe, const std::string& scratch, int runs) {
  Figures f;
  connectionsSince(probe);
  Run checked = spawnAndMeasure(c.argv, scratch);
  f.connections = connectionsSince(probe);
  f.printed = c.marker.empty() ? 0 : occurrences(scratch, c.marker);
  f.run = Run{1e9, 0, checked.ok};
  for (int i = 0; i < runs; ++i) {
    Run r = spawnAndMeasure(c.argv, "/dev/null");
    f.run.ok = f.run.ok && r.ok;
    f.run.seconds = std::min(f.run.seconds, r.seconds);
    f.run.peakMiB = std::max(f.run.peakMiB, r.peakMiB);
  }
  return f;
}

bool report(const Case& c, const Figures& f) {
  const bool ok = f.run.ok && f.printed == c.want;
  std::printf("  %-42s %7.3f s %8.1f MiB %6d %s\n", c.name.c_str(), f.run.seconds, f.run.peakMiB, f.connections,
              ok ? "" : (f.run.ok ? "WRONG OUTPUT" : "FAILED"));
  return ok;
}

const char* met(bool yes) { return yes ? "met" : "NOT met"; }

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  size_t pageBytes = 0, hugeBytes = 0;
  pid_t server = startServer(&port, &pageBytes, &hugeBytes);
  if (server < 0 || port < 0) {
    std::cerr << "cannot start the loopback service\n";
    return 1;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  if (argc == 2 && std::string(argv[1]) == "serve") {
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
    waitpid(server, nullptr, 0);
    return 0;
  }
  const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 5;
  httplib::Client probe("127.0.0.1", port);
  probe.set_keep_alive(false);

  // Nothing in the run may read a real configuration.
  const auto home = std::filesystem::temp_directory_path() / ("bench_issues_" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("TARNHOLD_BASE_URL", url.c_str(), 1);
  setenv("TARNHOLD_TOKEN", "bench-token", 1);
  unsetenv("TARNHOLD_REPO");
  unsetenv("TARNHOLD_LOGIN");
  const std::string scratch = (home / "out.json").string();

  auto curlConfig = [&](const std::string& kind) {
    std::string file = "curl-" + kind + ".cfg";
    std::replace(file.begin(), file.end(), '/', '-');
    const std::string config = (home / file).string();
    std::ofstream cfg(config);
    for (int p = 1; p <= kPages; ++p) {
      cfg << "url = \"" << url << "/repos/acme/tools/" << kind << "?page=" << p << "&per_page=" << kPerPage << "\"\n"
          << "header = \"Authorization: Bearer bench-token\"\n";
    }
    return config;
  };
  const std::string config = curlConfig("issues");
  const std::string pullConfig = curlConfig("pulls");
  const std::string runConfig = curlConfig("actions/runs");
  // Indented output on every side; the pipeline's jq writes to the case's output.
  const std::string marker = "\n    \"number\": ";
  auto pipeline = [](const std::string& curlArgs) {
    return std::vector<std::string>{"sh", "-c", "curl -s " + curlArgs + " | jq ."};
  };
  const char* other = std::getenv("TARN_BENCH_TARN");
  const std::string tarn = other != nullptr && *other != '\0' ? other : TARN_BINARY;
  // A run's members sit one level deeper, inside the envelope.
  const std::string runMarker = "\n      \"index\": ";
  const Case pages[] = {
      {"tarn issue list --json", {tarn, "issue", "list", "-R", "acme/tools", "--limit", "10000", "--per-page", "100", "--json"}, marker, kIssues},
      {"curl | jq .", pipeline("-K '" + config + "'"), marker, kIssues},
      {"tarn api --paginate", {tarn, "api", "--paginate", "repos/acme/tools/issues?per_page=100"}, "\"number\":", kIssues},
      {"tarn api --paginate --json", {tarn, "api", "--paginate", "--json", "repos/acme/tools/issues?per_page=100"}, marker, kIssues},
      {"tarn api --paginate --silent", {tarn, "api", "--paginate", "--silent", "repos/acme/tools/issues?per_page=100"}, "", 0},
      // The other forms, and another list of the same shape.
      {"tarn issue list (table)", {tarn, "issue", "list", "-R", "acme/tools", "--limit", "10000", "--per-page", "100"}, "\n", kIssues + 1},
      {"tarn pr list --json", {tarn, "pr", "list", "-R", "acme/tools", "--limit", "10000", "--per-page", "100", "--json"}, marker, kIssues},
      {"tarn pr list --json --jq .[]", {tarn, "pr", "list", "-R", "acme/tools", "--limit", "10000", "--per-page", "100", "--json", "--jq", ".[]"}, "\n  \"number\": ", kIssues},
      {"curl | jq . (pull requests)", pipeline("-K '" + pullConfig + "'"), marker, kIssues},
      {"tarn run list --json", {tarn, "run", "list", "-R", "acme/tools", "--limit", "10000", "--per-page", "100", "--json"}, runMarker, kIssues},
      {"tarn run list (table)", {tarn, "run", "list", "-R", "acme/tools", "--limit", "10000", "--per-page", "100"}, "\n", kIssues + 1},
      {"curl | jq . (runs)", pipeline("-K '" + runConfig + "'"), runMarker, kIssues},
  };
  const std::string hugeURL = "'" + url + "/repos/acme/huge/issues?per_page=100' -H 'Authorization: Bearer bench-token'";
  const Case huge[] = {
      {"tarn issue list --limit 5 --json", {tarn, "issue", "list", "-R", "acme/huge", "--limit", "5", "--json"}, marker, 5},
      {"tarn issue list --limit 50000 --json", {tarn, "issue", "list", "-R", "acme/huge", "--limit", "50000", "--json"}, marker, kHugePage},
      {"curl | jq .", pipeline(hugeURL), marker, kHugePage},
      {"tarn issue list --limit 50000 (table)", {tarn, "issue", "list", "-R", "acme/huge", "--limit", "50000"}, "\n", kHugePage + 1},
      {"tarn pr list --limit 5 --json", {tarn, "pr", "list", "-R", "acme/huge", "--limit", "5", "--json"}, marker, 5},
      {"tarn pr list --limit 50000 --json", {tarn, "pr", "list", "-R", "acme/huge", "--limit", "50000", "--json"}, marker, kHugePage},
      {"tarn pr list --limit 50000 --jq .[]", {tarn, "pr", "list", "-R", "acme/huge", "--limit", "50000", "--json", "--jq", ".[]"}, "\n  \"number\": ", kHugePage},
      {"tarn run list --limit 50000 --json", {tarn, "run", "list", "-R", "acme/huge", "--limit", "50000", "--json"}, runMarker, kHugePage},
      {"tarn run list --limit 50000 (table)", {tarn, "run", "list", "-R", "acme/huge", "--limit", "50000"}, "\n", kHugePage + 1},
  };

  bool ok = true;
  std::printf("  %-42s %9s %12s %6s\n", "case", "time", "peak RSS", "conns");
  std::printf("10,000 issues over 100 pages (%zu bytes a page), best of %d:\n", pageBytes, runs);
  std::vector<Figures> pageFigures;
  for (const auto& c : pages) {
    pageFigures.push_back(measure(c, probe, scratch, runs));
    ok = report(c, pageFigures.back()) && ok;
  }
  std::printf("one page of %d issues (%.1f MiB), best of %d:\n", kHugePage, static_cast<double>(hugeBytes) / 1048576.0,
              runs);
  std::vector<Figures> hugeFigures;
  for (const auto& c : huge) {
    hugeFigures.push_back(measure(c, probe, scratch, runs));
    ok = report(c, hugeFigures.back()) && ok;
  }

  std::filesystem::remove_all(home);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  const Figures& list = pageFigures[0];
  const double ratio = list.run.seconds / pageFigures[1].run.seconds;
  std::printf("\ntargets:\n");
  std::printf("  list over 100 pages: time ratio to curl | jq %.2f (<= 1.0 %s), peak %.1f MiB (<= 40 %s), %d "
              "connection(s) (1 %s)\n",
              ratio, met(ratio <= 1.0), list.run.peakMiB, met(list.run.peakMiB <= 40), list.connections,
              met(list.connections == 1));
  for (size_t i = 2; i < 4; ++i) {
    std::printf("  %s: %d connection(s) (1 %s)\n", pages[i].name.c_str(), pageFigures[i].connections,
                met(pageFigures[i].connections == 1));
  }
  // --silent reads an unused body to its end only up to 64 KiB; these pages are larger.
  const int silentWant = pageBytes <= 64 * 1024 ? 1 : kPages;
  std::printf("  %s: %d connection(s) (%d for pages of %zu bytes %s)\n", pages[4].name.c_str(),
              pageFigures[4].connections, silentWant, pageBytes, met(pageFigures[4].connections == silentWant));
  const Figures& five = hugeFigures[0];
  const Figures& all = hugeFigures[1];
  std::printf("  one page, --limit 5: %.3f s (<= 0.5 %s), %.1f MiB (<= 80 %s)\n", five.run.seconds,
              met(five.run.seconds <= 0.5), five.run.peakMiB, met(five.run.peakMiB <= 80));
  std::printf("  one page, all: %.3f s (<= 1.5 %s), %.1f MiB (<= 150 %s)\n", all.run.seconds,
              met(all.run.seconds <= 1.5), all.run.peakMiB, met(all.run.peakMiB <= 150));
  // The other forms are no slower than --json; pull requests gain as issues do.
  auto noSlower = [&](const char* what, const Figures& form, const Figures& json) {
    const double r = form.run.seconds / json.run.seconds;
    std::printf("  %s: %.2f of --json's time (<= 1.0 %s)\n", what, r, met(r <= 1.0));
  };
  noSlower("100 pages, table", pageFigures[5], list);
  noSlower("100 pages, pr list --jq .[]", pageFigures[7], pageFigures[6]);
  noSlower("one page, table", hugeFigures[3], all);
  noSlower("one page, pr list --jq .[]", hugeFigures[6], hugeFigures[5]);
  const Figures& pulls = pageFigures[6];
  const double pullRatio = pulls.run.seconds / pageFigures[8].run.seconds;
  std::printf("  pr list over 100 pages: time ratio to curl | jq %.2f (<= 1.0 %s), peak %.1f MiB (<= 40 %s)\n",
              pullRatio, met(pullRatio <= 1.0), pulls.run.peakMiB, met(pulls.run.peakMiB <= 40));
  std::printf("  one page of pull requests, --limit 5: %.3f s (<= 0.5 %s), %.1f MiB (<= 80 %s)\n",
              hugeFigures[4].run.seconds, met(hugeFigures[4].run.seconds <= 0.5), hugeFigures[4].run.peakMiB,
              met(hugeFigures[4].run.peakMiB <= 80));
  std::printf("  one page of pull requests, all: %.3f s (<= 1.5 %s), %.1f MiB (<= 150 %s)\n",
              hugeFigures[5].run.seconds, met(hugeFigures[5].run.seconds <= 1.5), hugeFigures[5].run.peakMiB,
              met(hugeFigures[5].run.peakMiB <= 150));
  const Figures& runList = pageFigures[9];
  const double runRatio = runList.run.seconds / pageFigures[11].run.seconds;
  std::printf("  run list over 100 pages: time ratio to curl | jq %.2f (<= 1.0 %s), peak %.1f MiB (<= 40 %s)\n",
              runRatio, met(runRatio <= 1.0), runList.run.peakMiB, met(runList.run.peakMiB <= 40));
  std::printf("  one page of runs, all: %.3f s (<= 1.5 %s), %.1f MiB (<= 150 %s)\n", hugeFigures[7].run.seconds,
              met(hugeFigures[7].run.seconds <= 1.5), hugeFigures[7].run.peakMiB, met(hugeFigures[7].run.peakMiB <= 150));
  noSlower("100 pages, run list table", pageFigures[10], runList);
  noSlower("one page, run list table", hugeFigures[8], hugeFigures[7]);
  return ok ? 0 : 1;
}
