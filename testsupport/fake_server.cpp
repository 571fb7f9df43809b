#include "testsupport/fake_server.hpp"

#include <httplib.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace testsupport {
namespace {

// The server hands every accepted socket to its task queue exactly once, so counting
// enqueues counts connections.
class CountingQueue : public httplib::TaskQueue {
 public:
  CountingQueue(std::shared_ptr<std::atomic<int>> accepted, size_t threads)
      : accepted_(std::move(accepted)), pool_(threads) {}
  void enqueue(std::function<void()> fn) override {
    accepted_->fetch_add(1);
    pool_.enqueue(std::move(fn));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::shared_ptr<std::atomic<int>> accepted_;
  httplib::ThreadPool pool_;
};

// A worker waiting on a kept-alive connection only notices stop() after the keep-alive
// timeout (5 s). Shutting down our side of every accepted connection ends the wait at once.
#ifdef _WIN32
// Windows has no list of a process's sockets. Walking the handle values that sockets may take
// cost each server 0.6 to 0.9 s under wine (a call to its server per handle), and there the
// shutdown does not wake the waiting worker anyway: the server's keep-alive timeout is one
// second instead (the constructor).
void shutdownAcceptedSockets(int) {}
#else
void shutdownAcceptedSockets(int port) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == dirfd(dir)) continue;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
    if (local.sin_family != AF_INET || ntohs(local.sin_port) != port) continue;
    sockaddr_in peer{};
    len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    shutdown(fd, SHUT_RDWR);
  }
  closedir(dir);
}
#endif

}  // namespace

FakeServer::FakeServer(std::function<void(httplib::Server&)> routes)
    : server_(std::make_unique<httplib::Server>()) {
  server_->new_task_queue = [accepted = accepted_] { return new CountingQueue(accepted, 16); };
  // A kept-alive connection must serve a whole paged listing, not the default 5 requests.
  server_->set_keep_alive_max_count(100000);
  // Without it, a head and body written apart wait out the peer's delayed ACK (~40 ms).
  server_->set_tcp_nodelay(true);
#ifdef _WIN32
  // The destructor cannot end the wait of a worker on a kept-alive connection here (see
  // shutdownAcceptedSockets), so a test whose client outlives the server (the run's shared
  // client) waits out this timeout at its end: three seconds, not five. One second was too
  // short: a test run's start under wine can stall a client that long between two requests,
  // and a connection closed under it fails the tests that count connections.
  server_->set_keep_alive_timeout(3);
#endif
  if (routes) routes(*server_);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) {
    std::cerr << "FakeServer: cannot bind 127.0.0.1\n";
    std::abort();
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so wait for it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::cerr << "FakeServer: the accept loop did not start\n";
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  shutdownAcceptedSockets(port_);
  // The listening thread ends after the server's workers, queued requests included.
  thread_.join();
}

void routeAll(httplib::Server& s, const Handler& handler) {
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Patch(".*", handler);
  s.Delete(".*", handler);
  s.Options(".*", handler);
}

std::string FakeServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace testsupport
