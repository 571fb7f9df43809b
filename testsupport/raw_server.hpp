// A hostile loopback server on bare sockets, for answers no HTTP library will produce:
// conflicting framing, broken status lines, a head cut off, bodies that never end or
// stop part-way, a reset connection. Each accepted connection runs the script on a
// thread of its own; the destructor stops every script and joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

class RawConnection {
 public:
  RawConnection(intptr_t sock, const std::atomic<bool>& stopping) : sock_(sock), stopping_(stopping) {}
  ~RawConnection();

  // The request head up to its blank line ("" when the peer closed first).
  const std::string& request();
  // False once the peer has gone or the server is stopping.
  bool send(std::string_view bytes);
  // Sends `block` again and again until the peer gives up (or the server stops).
  void sendForever(std::string_view block);
  // Closes at once with a reset (RST) instead of an orderly end.
  void reset();
  bool stopping() const { return stopping_.load(); }

 private:
  intptr_t sock_;
  const std::atomic<bool>& stopping_;
  std::string head_;
  bool headRead_ = false;
};

class RawServer {
 public:
  using Script = std::function<void(RawConnection&)>;
  explicit RawServer(Script script);
  ~RawServer();

  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string baseURL() const;  // "http://127.0.0.1:PORT"
  int port() const { return port_; }
  // Request heads in the order they arrived.
  std::vector<std::string> requests() const;

 private:
  void acceptLoop();

  Script script_;
  intptr_t listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// "HTTP/1.1 200 OK\r\nName: value\r\n...\r\n\r\n" from a status line and header lines.
std::string rawHead(std::string_view statusLine, const std::vector<std::string>& headers);

}  // namespace testsupport
