// The library's transport against a loopback server, beside curl making the same fetches:
// 100 pages of 100 repositories each (decoded by us, discarded by curl), and a 1 GiB answer
// streamed to /dev/null. Every run is a fresh process, so its time and peak memory are its own.
//
//   bench_http            run everything and print the table
//   bench_http page URL   (internal) page through URL/repos, decoding every page
//   bench_http fetch URL  (internal) the same requests, bodies discarded
//   bench_http stream URL (internal) stream URL/blob to /dev/null
//   bench_http serve      only the server: prints its URL, serves until killed
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tarnhold/client.hpp"
#include "tarnhold/repositories.hpp"
#include "tarnhold/request.hpp"
#include "testsupport/spawn.hpp"

namespace {

// Measures the library's transport by running this same binary again as separate client processes
// against an HTTP server forked at the start. The parent learns the server's port through a pipe
// and passes the URL to children, which enter main with page, fetch or stream and return before a
// server would be started. A child reports only through its exit status; spawnAndMeasure joins
// that with wall time and peak memory in a Run, best folds repeated Runs into one, and row prints
// it. The server has to outlive every measurement, so it is killed only after the last one.
constexpr int kPages = 100;
constexpr int kPerPage = 100;
constexpr uint64_t kBlobSize = uint64_t{1} << 30;

std::string repositoryJSON(int id) {
  std::string n = std::to_string(id);
  return R"({"id":)" + n + R"(,"name":"tool-)" + n + R"(","full_name":"acme/tool-)" + n +
         R"(","owner":{"id":1,"login":"acme","avatar_url":"https://cdn.example/a.png","type":"Organization"},)"
         R"("description":"A repository used to measure decoding","private":false,"fork":false,)"
         R"("html_url":"https://tarnhold.example/acme/tool-)" + n +
         R"(","clone_url":"https://tarnhold.example/acme/tool-)" + n +
         R"(.git","default_branch":"main","language":"C++","topics":["cli","http"],"size":2048,)"
         R"("forks_count":3,"open_issues_count":12,"stargazers_count":99,"watchers_count":99,)"
         R"("has_issues":true,"has_wiki":false,"license":{"key":"mit","name":"MIT License","spdx_id":"MIT"},)"
         R"("permissions":{"admin":false,"push":true,"pull":true},)"
         R"("created_at":"2024-01-02T03:04:05Z","updated_at":"2024-06-07T08:09:10Z","unknown_key":[1,2,3]})";
}

// The server runs in a child process so that its memory is not counted as the client's.
pid_t startServer(int* port) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  // The parent takes this branch, and so does a failed fork: with pid -1 no writer is left once
  // fds[1] is closed, read returns 0, and *port becomes -1.
  if (pid != 0) {
    // Closed before reading, because while the parent holds its own write end a child that dies
    // early would leave read blocked instead of giving end of file.
    close(fds[1]);
    if (read(fds[0], port, sizeof *port) != sizeof *port) *port = -1;
    close(fds[0]);
    return pid;
  }
  close(fds[0]);
  // Built once and served for every page number, so ids 1 to 100 repeat on each page and only the
  // Link header differs.
  std::string page = "[";
  for (int i = 0; i < kPerPage; ++i) {
    if (i > 0) page += ',';
    page += repositoryJSON(i + 1);
  }
  page += "]";
  // Static, so that the captureless handlers below can use it.
  static std::string chunk(64 * 1024, 'x');

  httplib::Server srv;
  // Raised so that the server's limit on requests per connection does not break up a 100-page run.
  srv.set_keep_alive_max_count(100000);
  srv.Get("/repos", [&](const httplib::Request& req, httplib::Response& res) {
    int n = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
    // The links are built from the Host header and so lead back to the address the client used.
    // The literal per_page=100 has to change together with kPerPage.
    std::string base = "http://" + req.get_header_value("Host") + "/repos?per_page=100&page=";
    std::string link = "<" + base + std::to_string(kPages) + ">; rel=\"last\"";
    // Page 1 names page 2 as next and page 100 as last; page 100 carries only last, and that
    // missing next is what ends the client's loop.
    if (n < kPages) link = "<" + base + std::to_string(n + 1) + ">; rel=\"next\", " + link;
    res.set_header("Link", link);
    res.set_content(page, "application/json");
  });
  srv.Get("/blob", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kBlobSize, "application/octet-stream",
                             [](size_t offset, size_t length, httplib::DataSink& sink) {
                               // Called again until the whole size is sent, with length being what
                               // remains. At 64 KiB a call, 1 GiB takes 16,384 calls; offset does
                               // not matter because every byte is the same.
                               size_t n = std::min<size_t>(length, chunk.size());
                               (void)offset;
                               return sink.write(chunk.data(), n);
                             });
  });
  // The socket is already listening after this call, so a client that connects before
  // listen_after_bind runs waits in the backlog. A failed bind gives a negative port, which
  // travels through the pipe and is caught in main.
  int p = srv.bind_to_any_port("127.0.0.1");
  if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
  close(fds[1]);
  srv.listen_after_bind();
  // Leaves without returning, since the child would otherwise carry on through main as a second
  // benchmark.
  _exit(0);
}

// Returns 2 when no client can be built, 1 for a failed request or a wrong total, and 0 only for
// exactly 10,000 records.
int runPaging(const std::string& url, bool decode) {
  auto client = tarnhold::NewClient({tarnhold::WithBaseURL(url), tarnhold::WithUserAgent("tarn")});
  if (!client) return 2;
  size_t records = 0;
  // The server's links drive the loop: NextPage supplies the next number, and 0 means there is
  // none.
  for (int64_t page = 1; page != 0;) {
    tarnhold::ListOptions opts{page, kPerPage};
    std::vector<tarnhold::Repository> repos;
    auto resp = client->do_("GET", "/repos", decode ? tarnhold::Target(&repos) : tarnhold::Target(),
                            tarnhold::listQuery(&opts));
    if (!resp) {
      std::cerr << resp.error().message() << "\n";
      return 1;
    }
    // Without decoding there is nothing to count, so each answer stands for 100 records and the
    // final total checks only that 100 pages were followed.
    records += decode ? repos.size() : kPerPage;
    page = resp->NextPage;
  }
  return records == size_t{kPages} * kPerPage ? 0 : 1;
}

int runStream(const std::string& url) {
  auto client = tarnhold::NewClient({tarnhold::WithBaseURL(url), tarnhold::WithUserAgent("tarn")});
  if (!client) return 2;
  std::ofstream out("/dev/null", std::ios::binary);
  auto resp = client->do_("GET", "/blob", out);
  if (!resp) {
    std::cerr << resp.error().message() << "\n";
    return 1;
  }
  return 0;
}

struct Run {
  // The defaults describe a run that never happened; they stay in place for curl when it is
  // absent, and are then not read.
  double seconds = 0;
  double peakMiB = 0;
  bool ok = false;
};

Run spawnAndMeasure(const std::vector<std::string>& argv) {
  // The clock covers starting the process and waiting for its exit, not just the transfers.
  const auto start = std::chrono::steady_clock::now();
  const testsupport::Measured m = testsupport::runMeasured(argv[0], {argv.begin() + 1, argv.end()});
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), m.peakMiB(), m.status == 0};
}

// The best time of a few runs, with the largest peak seen among them.
Run best(const std::vector<std::string>& argv, int runs) {
  // The start values lose to any real run. Times of 0.8, 0.7 and 0.9 s with peaks of 10, 12 and 11
  // MiB give 0.7 s and 12 MiB, and a single failed run marks the whole case as failed.
  Run out{1e9, 0, true};
  for (int i = 0; i < runs; ++i) {
    Run r = spawnAndMeasure(argv);
    out.ok = out.ok && r.ok;
    out.seconds = std::min(out.seconds, r.seconds);
    out.peakMiB = std::max(out.peakMiB, r.peakMiB);
  }
  return out;
}

void row(const char* what, const char* who, const Run& r) {
  std::printf("%-22s %-9s %8.3f s %9.1f MiB %s\n", what, who, r.seconds, r.peakMiB, r.ok ? "" : "FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "page") return runPaging(argv[2], true);
  if (argc == 3 && std::string(argv[1]) == "fetch") return runPaging(argv[2], false);
  if (argc == 3 && std::string(argv[1]) == "stream") return runStream(argv[2]);

  int port = -1;
  pid_t server = startServer(&port);
  if (server < 0 || port < 0) {
    std::cerr << "cannot start the loopback server\n";
    return 1;
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port);
  if (argc == 2 && std::string(argv[1]) == "serve") {
    std::printf("%s\n", url.c_str());
    // Output to a pipe is buffered, so without the flush a script waiting for the URL would not
    // see it while the server runs.
    std::fflush(stdout);
    waitpid(server, nullptr, 0);
    return 0;
  }
  std::string self = "/proc/self/exe";
  char exe[4096];
  ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
  // readlink adds no terminating zero, so n gives the length; if it fails, the name the program
  // was started with is used.
  self = n > 0 ? std::string(exe, n) : argv[0];

  // curl reads every page on one connection from a config file, as we do.
  std::string config = "/tmp/bench_http_curl_" + std::to_string(getpid());
  {
    // The enclosing block closes the file, so its contents are flushed before curl reads it.
    std::ofstream cfg(config);
    for (int p = 1; p <= kPages; ++p) {
      cfg << "url = \"" << url << "/repos?page=" << p << "&per_page=" << kPerPage << "\"\n"
          << "output = \"/dev/null\"\n";
    }
  }
  // One unmeasured page decides whether curl is usable; if it is missing or fails, its rows and
  // the ratio are left out.
  bool haveCurl = spawnAndMeasure({"curl", "-s", "-o", "/dev/null", url + "/repos"}).ok;

  std::printf("%-22s %-9s %10s %13s\n", "case", "client", "time", "peak RSS");
  Run fetched = best({self, "fetch", url}, 5);
  row("100 pages, fetch only", "tarnhold", fetched);
  Run ours = best({self, "page", url}, 5);
  row("100 pages, decoded", "tarnhold", ours);
  Run theirs;
  if (haveCurl) {
    theirs = best({"curl", "-s", "-K", config}, 5);
    row("100 pages", "curl", theirs);
  }
  Run stream = best({self, "stream", url}, 1);
  row("1 GiB to /dev/null", "tarnhold", stream);
  Run curlStream;
  if (haveCurl) {
    curlStream = best({"curl", "-s", "-o", "/dev/null", url + "/blob"}, 1);
    row("", "curl", curlStream);
  }
  std::remove(config.c_str());
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  if (haveCurl) {
    std::printf("paging time ratio tarnhold/curl: fetch only %.2f, decoded %.2f (target <= 1.30)\n",
                fetched.seconds / theirs.seconds, ours.seconds / theirs.seconds);
  } else {
    std::printf("curl not found: no reference figures\n");
  }
  std::printf("stream peak memory: %.1f MiB (target < 20 MiB)\n", stream.peakMiB);
  // With curl at 0.20 s the limit is 0.26 s, so decoding in 0.25 s passes and 0.27 s does not. The
  // fetch-only ratio is printed but not judged, and without curl the time condition drops out.
  bool pass = ours.ok && fetched.ok && stream.ok && stream.peakMiB < 20 && (!haveCurl || ours.seconds <= 1.3 * theirs.seconds);
  return pass ? 0 : 1;
}
