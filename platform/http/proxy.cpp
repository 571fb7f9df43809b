#include "platform/http/proxy.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/fs/fs.hpp"
#include "platform/http/ascii.hpp"
#include "platform/text/text.hpp"

namespace platform::http {
namespace {

std::string firstSet(const EnvLookup& env, const char* upperName, const char* lowerName) {
  std::string v = env(upperName);
  return v.empty() ? env(lowerName) : v;
}

bool isLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

// Splits "host:port" or "[v6]:port"; the port is "" when not given.
std::pair<std::string, std::string> splitHostPort(std::string_view s) {
  if (s.starts_with('[')) {
    size_t close = s.find(']');
    if (close != std::string_view::npos) {
      std::string_view rest = s.substr(close + 1);
      return {std::string(s.substr(1, close - 1)),
              rest.starts_with(':') ? std::string(rest.substr(1)) : std::string()};
    }
  }
  size_t colon = s.rfind(':');
  // More than one ":" without brackets is a bare IPv6 address.
  if (colon == std::string_view::npos || s.find(':') != colon) return {std::string(s), ""};
  return {std::string(s.substr(0, colon)), std::string(s.substr(colon + 1))};
}

// "10.0.0.0/8", "fd00::/8": an address host inside the network. Names never match.
bool inNetwork(const std::string& host, const std::string& cidr) {
  size_t slash = cidr.find('/');
  std::string network = cidr.substr(0, slash);
  auto bits = text::parseInt64(cidr.substr(slash + 1));
  unsigned char net[16], ip[16];
  int family = network.find(':') == std::string::npos ? AF_INET : AF_INET6;
  size_t size = family == AF_INET ? 4 : 16;
  if (inet_pton(family, network.c_str(), net) != 1 || inet_pton(family, host.c_str(), ip) != 1) return false;
  if (!bits || *bits < 0 || static_cast<size_t>(*bits) > size * 8) return false;
  size_t whole = static_cast<size_t>(*bits) / 8, rest = static_cast<size_t>(*bits) % 8;
  if (std::memcmp(net, ip, whole) != 0) return false;
  if (rest == 0) return true;
  unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;
  return (net[whole] & mask) == (ip[whole] & mask);
}

bool excluded(const std::string& host, const std::string& port, std::string_view noProxy) {
  for (auto& raw : text::split(noProxy, ",")) {
    std::string entry = ascii::toLower(text::trimSpace(raw));
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.find('/') != std::string::npos) {
      if (inNetwork(host, entry)) return true;
      continue;
    }
    auto [name, entryPort] = splitHostPort(entry);
    if (!entryPort.empty() && entryPort != port) continue;
    if (name.starts_with("*.")) name.erase(0, 1);
    if (name.starts_with('.')) {
      // ".example.com" matches the subdomains only.
      if (host.ends_with(name)) return true;
      continue;
    }
    if (host == name) return true;
    if (host.size() > name.size() && host.ends_with(name) && host[host.size() - name.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string processEnv(const char* name) {
  return fs::lookupEnv(name).value_or("");
}

Result<std::string> proxyFor(const URL& target, const EnvLookup& env) {
  std::string proxy;
  std::string defaultPort;
  if (target.scheme == "http") {
    proxy = firstSet(env, "HTTP_PROXY", "http_proxy");
    defaultPort = "80";
  } else if (target.scheme == "https") {
    proxy = firstSet(env, "HTTPS_PROXY", "https_proxy");
    defaultPort = "443";
  }
  if (proxy.empty()) return "";
  std::string host = ascii::toLower(target.hostname());
  if (host.ends_with('.')) host.pop_back();
  if (isLoopback(host)) return "";
  std::string port = target.port().empty() ? defaultPort : target.port();
  if (excluded(host, port, firstSet(env, "NO_PROXY", "no_proxy"))) return "";

  // "proxy:3128" means an http proxy, as it always has.
  auto parsed = parseURL(proxy.find("://") == std::string::npos ? "http://" + proxy : proxy);
  if (!parsed || parsed->host.empty() ||
      (parsed->scheme != "http" && parsed->scheme != "https" && parsed->scheme != "socks5" &&
       parsed->scheme != "socks5h")) {
    return fail("invalid proxy address " + text::quote(withoutPassword(proxy)));
  }
  return parsed->toString();
}

}  // namespace platform::http
