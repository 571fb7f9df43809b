/*
 * Listens on a loopback port and speaks through bare sockets, so that a script decides the bytes
 * of an answer. The acceptor thread starts one worker per connection, which reads the request
 * head, records it under the mutex and then runs the script. Accepted sockets time out after 200
 * ms in both directions, so a blocked read or write keeps coming back to look at the stopping
 * flag. The destructor depends on that when it joins the workers.
 */
#include "testsupport/raw_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace testsupport {
namespace {

#ifdef _WIN32
using Sock = SOCKET;
void closeSock(intptr_t s) { closesocket(static_cast<Sock>(s)); }
bool wouldBlock() { return WSAGetLastError() == WSAETIMEDOUT || WSAGetLastError() == WSAEWOULDBLOCK; }
constexpr int kSendFlags = 0;
void setTimeouts(intptr_t s) {
  // Windows takes this timeout as a count of milliseconds, not as a timeval.
  DWORD ms = 200;
  setsockopt(static_cast<Sock>(s), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  setsockopt(static_cast<Sock>(s), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
struct WinsockInit {
  WinsockInit() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
};
#else
using Sock = int;
void closeSock(intptr_t s) { ::close(static_cast<Sock>(s)); }
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
// Without this flag, writing to a connection the peer has closed raises SIGPIPE, which by default
// ends the test process.
constexpr int kSendFlags = MSG_NOSIGNAL;
void setTimeouts(intptr_t s) {
  timeval tv{0, 200000};
  setsockopt(static_cast<Sock>(s), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(static_cast<Sock>(s), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}
#endif

}  // namespace

RawConnection::~RawConnection() {
  if (sock_ != -1) closeSock(sock_);
}

const std::string& RawConnection::request() {
  if (headRead_) return head_;
  // Set before reading, so a later call returns what the first one got, even a head cut short,
  // instead of waiting again.
  headRead_ = true;
  char buf[4096];
  while (head_.find("\r\n\r\n") == std::string::npos && !stopping()) {
    auto n = ::recv(static_cast<Sock>(sock_), buf, sizeof buf, 0);
    if (n < 0 && wouldBlock()) continue;
    if (n <= 0) break;
    head_.append(buf, static_cast<size_t>(n));
  }
  // Body bytes that came in the same read are dropped; the 4 keeps the blank line's "\r\n\r\n".
  if (size_t end = head_.find("\r\n\r\n"); end != std::string::npos) head_.resize(end + 4);
  return head_;
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping() || sock_ == -1) return false;
    auto n = ::send(static_cast<Sock>(sock_), bytes.data(), static_cast<int>(bytes.size()), kSendFlags);
    if (n < 0 && wouldBlock()) continue;
    if (n <= 0) return false;
    // The system may take only part of the bytes, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void RawConnection::sendForever(std::string_view block) {
  while (send(block)) {
  }
}

void RawConnection::reset() {
  if (sock_ == -1) return;
  linger l{};
  // Lingering for zero seconds makes the close discard unsent data and send RST.
  l.l_onoff = 1;
  l.l_linger = 0;
  setsockopt(static_cast<Sock>(sock_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  closeSock(sock_);
  // Tells send and the destructor that the socket is gone, so it is not closed twice.
  sock_ = -1;
}

RawServer::RawServer(Script script) : script_(std::move(script)) {
#ifdef _WIN32
  // Being static, this runs once per process, when the first server is made and before its first
  // socket call.
  static WinsockInit winsock;
#endif
  Sock s = ::socket(AF_INET, SOCK_STREAM, 0);
  listener_ = static_cast<intptr_t>(s);
  // The port stays zero, which lets the system pick a free one; getsockname below reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(s, 16) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::cerr << "RawServer: cannot listen on 127.0.0.1\n";
    std::abort();
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

void RawServer::acceptLoop() {
  for (;;) {
    Sock c = ::accept(static_cast<Sock>(listener_), nullptr, nullptr);
    if (stopping_.load()) {
#ifdef _WIN32
      if (c != INVALID_SOCKET) closeSock(static_cast<intptr_t>(c));
#else
      if (c >= 0) closeSock(c);
#endif
      return;
    }
#ifdef _WIN32
    if (c == INVALID_SOCKET) return;
#else
    if (c < 0) {
      if (errno == EINTR) continue;
      return;
    }
#endif
    auto sock = static_cast<intptr_t>(c);
    setTimeouts(sock);
    std::lock_guard lock(mu_);
    workers_.emplace_back([this, sock] {
      RawConnection conn(sock, stopping_);
      // The head is read before the script so that every request is on record.
      std::string head = conn.request();
      {
        std::lock_guard lock(mu_);
        requests_.push_back(head);
      }
      script_(conn);
    });
  }
}

RawServer::~RawServer() {
  // Set before the joins, because workers leave their send and receive loops only when they see
  // it, the peer goes or their work is done.
  stopping_.store(true);
#ifdef _WIN32
  closeSock(listener_);
#else
  // Wakes the blocked accept; the close follows once the loop is gone.
  ::shutdown(static_cast<Sock>(listener_), SHUT_RDWR);
#endif
  // Once the accept loop has ended, no new worker can be added to the list taken below.
  acceptor_.join();
#ifndef _WIN32
  closeSock(listener_);
#endif
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    // The threads are moved out so that the joins run without the lock: a worker still recording
    // its request needs it, and would otherwise never finish.
    workers.swap(workers_);
  }
  for (auto& w : workers) w.join();
}

std::string RawServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::string rawHead(std::string_view statusLine, const std::vector<std::string>& headers) {
  std::string out(statusLine);
  out += "\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  out += "\r\n";
  return out;
}

}  // namespace testsupport
