// A loopback HTTP server for tests: cpp-httplib on 127.0.0.1 at a free port, serving from
// its own thread, counting the TCP connections it accepts so tests can check reuse.
//
// cpp-httplib's types are only declared here: its header costs a test batch seconds of
// compiling (on Windows, where it is header-only, ten), so only a test that writes its own
// routes or answers includes <httplib.h>.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
class DataSink;
}  // namespace httplib

namespace testsupport {

// httplib::Server::Handler
using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

class FakeServer {
 public:
  // The routes are registered before the server starts listening.
  explicit FakeServer(std::function<void(httplib::Server&)> routes);
  ~FakeServer();  // stops and joins
  // Stops serving and waits for every handler to return; again, it does nothing. A fixture
  // whose handlers reach its own members stops the server before they go away.
  void stop();

  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  std::string baseURL() const;  // "http://127.0.0.1:PORT"
  int port() const { return port_; }
  int connectionsAccepted() const { return accepted_->load(); }

  httplib::Server& server() { return *server_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  // Shared with the task queues the server creates, which may outlive a stop in progress.
  std::shared_ptr<std::atomic<int>> accepted_ = std::make_shared<std::atomic<int>>(0);
  int port_ = -1;
  std::thread thread_;
};

// Routes every path of every method httplib knows (GET and HEAD, POST, PUT, PATCH,
// DELETE, OPTIONS) to one handler.
void routeAll(httplib::Server& s, const Handler& handler);

}  // namespace testsupport
