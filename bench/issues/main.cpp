// `tarn issue list --limit 10000 --per-page 100 --json` against a loopback service holding
// 10,000 issues, beside `curl` fetching the same 100 pages over one connection piped into
// `jq -c .`. Every run is a fresh process, so its time and peak memory are its own; the
// service counts the TCP connections of each run.
//
//   bench_issues         run both, print the table and check the targets
//   bench_issues serve   only the service: prints its URL, serves until killed
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kIssues = 10000;
constexpr int kPerPage = 100;
constexpr int kPages = kIssues / kPerPage;

std::string userJSON(int id, const std::string& login) {
  const std::string n = std::to_string(id);
  return R"({"id":)" + n + R"(,"login":")" + login + R"(","full_name":"User )" + n +
         R"(","email":")" + login + R"(@example.com","avatar_url":"https://tarnhold.example/avatars/)" + n +
         R"(","html_url":"https://tarnhold.example/)" + login + R"(","type":"User","site_admin":false})";
}

// An issue as the service sends it, unknown keys included.
std::string issueJSON(int number) {
  const std::string n = std::to_string(number);
  const std::string url = "https://api.tarnhold.example/repos/acme/tools/issues/" + n;
  return R"({"id":)" + std::to_string(900000 + number) + R"(,"number":)" + n +
         R"(,"title":"Crash when the configuration file is empty (case )" + n +
         R"j()","body":"Steps to reproduce:\n1. Create an empty config.json\n2. Run tarn issue list\n\n)j"
         R"(Expected: an empty configuration.\nActual: the program stops with a parse error. )"
         R"(This happens on Linux and Windows alike, with every release since 0.3.","state":")" +
         (number % 3 == 0 ? "closed" : "open") + R"(","user":)" + userJSON(number % 50 + 1, "user" + std::to_string(number % 50 + 1)) +
         R"(,"assignee":)" + userJSON(7, "maintainer") + R"(,"assignees":[)" + userJSON(7, "maintainer") +
         R"(],"labels":[{"id":1,"name":"bug","color":"d73a4a","description":"Something is not working"},)"
         R"({"id":4,"name":"config","color":"0e8a16","description":"Configuration file"}],)"
         R"("milestone":{"id":3,"title":"v1.0","description":"First stable release","state":"open"},)"
         R"("comments":)" + std::to_string(number % 7) + R"(,"html_url":"https://tarnhold.example/acme/tools/issues/)" + n +
         R"(","url":")" + url + R"(","created_at":"2026-01-02T03:04:05Z","updated_at":"2026-02-03T04:05:06Z",)"
         R"("closed_at":null,"locked":false,"comments_url":")" + url + R"(/comments","events_url":")" + url +
         R"(/events","labels_url":")" + url + R"(/labels{/name}","node_id":"I_kwDOAbCdEf)" + n +
         R"(","repository_url":"https://api.tarnhold.example/repos/acme/tools","timeline_url":")" + url +
         R"(/timeline","type":{"id":2,"name":"Bug","code":"bug","color":"d73a4a"},)"
         R"("sub_issues_summary":{"completed":1,"percent_completed":50,"total":2},)"
         R"("reactions":{"+1":3,"-1":0,"heart":1,"total_count":4},"author_association":"MEMBER"})";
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

// The service runs in a child process so that its memory is not counted as the client's.
// GET /_connections answers the connections accepted since the last such request (itself
// included) and starts counting again.
pid_t startServer(int* port) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid != 0) {
    close(fds[1]);
    if (read(fds[0], port, sizeof *port) != sizeof *port) *port = -1;
    close(fds[0]);
    return pid;
  }
  close(fds[0]);
  std::vector<std::string> pages(kPages);
  for (int p = 0; p < kPages; ++p) {
    std::string page = "[";
    for (int i = 0; i < kPerPage; ++i) {
      if (i > 0) page += ',';
      page += issueJSON(p * kPerPage + i + 1);
    }
    pages[p] = page + "]";
  }
  static std::atomic<int> accepted{0};
  httplib::Server srv;
  srv.new_task_queue = [] { return new CountingQueue(&accepted, 8); };
  srv.set_keep_alive_max_count(100000);
  srv.set_tcp_nodelay(true);
  srv.Get("/repos/acme/tools/issues", [&](const httplib::Request& req, httplib::Response& res) {
    const int n = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
    if (n < 1 || n > kPages || req.get_param_value("per_page") != std::to_string(kPerPage)) {
      res.set_content("[]", "application/json");
      return;
    }
    const std::string base = "http://" + req.get_header_value("Host") + "/repos/acme/tools/issues?per_page=100&page=";
    std::string link = "<" + base + std::to_string(kPages) + ">; rel=\"last\"";
    if (n < kPages) link = "<" + base + std::to_string(n + 1) + ">; rel=\"next\", " + link;
    res.set_header("Link", link);
    res.set_header("X-Total-Count", std::to_string(kIssues));
    res.set_content(pages[n - 1], "application/json");
  });
  srv.Get("/_connections", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::to_string(accepted.exchange(0)), "text/plain");
  });
  int p = srv.bind_to_any_port("127.0.0.1");
  if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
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
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// The best time of a few runs, with the largest peak seen among them.
Run best(const std::vector<std::string>& argv, int runs) {
  Run out{1e9, 0, true};
  for (int i = 0; i < runs; ++i) {
    Run r = spawnAndMeasure(argv, "/dev/null");
    out.ok = out.ok && r.ok;
    out.seconds = std::min(out.seconds, r.seconds);
    out.peakMiB = std::max(out.peakMiB, r.peakMiB);
  }
  return out;
}

int connectionsSince(httplib::Client& probe) {
  auto res = probe.Get("/_connections");
  return res ? std::stoi(res->body) - 1 : -1;  // less the probe's own connection
}

void row(const char* who, const Run& r, int connections) {
  std::printf("%-26s %8.3f s %9.1f MiB %6d %s\n", who, r.seconds, r.peakMiB, connections, r.ok ? "" : "FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  pid_t server = startServer(&port);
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
  httplib::Client probe("127.0.0.1", port);
  probe.set_keep_alive(false);

  // Nothing in the run may read a real configuration.
  const auto home = std::filesystem::temp_directory_path() / ("bench_issues_" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("TARNHOLD_BASE_URL", url.c_str(), 1);
  setenv("TARNHOLD_TOKEN", "bench-token", 1);
  setenv("TARNHOLD_REPO", "acme/tools", 1);
  unsetenv("TARNHOLD_LOGIN");

  const std::vector<std::string> tarn = {TARN_BINARY, "issue", "list", "--limit", "10000", "--per-page", "100",
                                         "--json"};
  // One checked run first: every issue arrives.
  const std::string check = (home / "issues.json").string();
  connectionsSince(probe);
  Run first = spawnAndMeasure(tarn, check);
  const int tarnConnections = connectionsSince(probe);
  std::ifstream in(check);
  std::stringstream text;
  text << in.rdbuf();
  size_t numbers = 0;
  for (size_t at = text.str().find("\n    \"number\": "); at != std::string::npos;
       at = text.str().find("\n    \"number\": ", at + 1)) {
    ++numbers;
  }

  const std::string config = (home / "curl.cfg").string();
  {
    std::ofstream cfg(config);
    for (int p = 1; p <= kPages; ++p) {
      cfg << "url = \"" << url << "/repos/acme/tools/issues?page=" << p << "&per_page=" << kPerPage << "\"\n"
          << "header = \"Authorization: Bearer bench-token\"\n";
    }
  }
  const std::vector<std::string> pipeline = {"sh", "-c", "curl -s -K '" + config + "' | jq -c . > /dev/null"};
  connectionsSince(probe);
  Run checkPipe = spawnAndMeasure(pipeline, "/dev/null");
  const int pipeConnections = connectionsSince(probe);

  std::printf("%-26s %10s %13s %6s\n", "10,000 issues, 100 pages", "time", "peak RSS", "conns");
  Run ours = best(tarn, 5);
  row("tarn issue list --json", ours, tarnConnections);
  Run theirs = best(pipeline, 5);
  row("curl | jq -c .", theirs, pipeConnections);

  std::filesystem::remove_all(home);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  const double ratio = ours.seconds / theirs.seconds;
  std::printf("issues printed: %zu of %d\n", numbers, kIssues);
  std::printf("time ratio tarn/pipeline: %.2f (target <= 1.5); connections: %d (target 1); peak %.1f MiB "
              "(target < 100 MiB)\n",
              ratio, tarnConnections, ours.peakMiB);
  const bool pass = first.ok && checkPipe.ok && ours.ok && theirs.ok && numbers == size_t{kIssues} &&
                    ratio <= 1.5 && tarnConnections == 1 && ours.peakMiB < 100;
  return pass ? 0 : 1;
}
