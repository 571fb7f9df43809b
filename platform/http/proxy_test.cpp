#include "platform/http/proxy.hpp"

#include <map>

#include <gtest/gtest.h>

#include "testsupport/assert_ok.hpp"

namespace platform::http {
namespace {

TEST(ProxyFor, ClassicRules) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    std::string name, url;
    Env env;
    std::string want;
  };
  const Env both = {{"HTTP_PROXY", "http://plain:3128"}, {"HTTPS_PROXY", "http://secure:3128"}};
  auto with = [&](Env extra) {
    Env e = both;
    for (auto& [k, v] : extra) e[k] = v;
    return e;
  };
  const Case cases[] = {
      {"none set", "https://h.example/", {}, ""},
      {"https uses HTTPS_PROXY", "https://h.example/", both, "http://secure:3128"},
      {"http uses HTTP_PROXY", "http://h.example/", both, "http://plain:3128"},
      {"lower case names", "https://h.example/", {{"https_proxy", "http://low:1"}}, "http://low:1"},
      {"upper case wins", "https://h.example/", {{"HTTPS_PROXY", "http://up:1"}, {"https_proxy", "http://low:1"}},
       "http://up:1"},
      {"no scheme means http", "http://h.example/", {{"HTTP_PROXY", "proxy.local:8080"}}, "http://proxy.local:8080"},
      {"bare address", "http://h.example/", {{"HTTP_PROXY", "10.0.0.1:8080"}}, "http://10.0.0.1:8080"},
      {"other schemes never", "ftp://h.example/", both, ""},
      {"localhost", "http://localhost:8080/", both, ""},
      {"LOCALHOST", "http://LOCALHOST/", both, ""},
      {"loopback v4", "http://127.0.0.1:5000/", both, ""},
      {"loopback v4 anywhere in 127/8", "http://127.1.2.3/", both, ""},
      {"loopback v6", "http://[::1]:5000/", both, ""},
      {"not loopback", "http://128.0.0.1/", both, "http://plain:3128"},
      {"NO_PROXY star", "https://h.example/", with({{"NO_PROXY", "*"}}), ""},
      {"NO_PROXY exact", "https://h.example/", with({{"NO_PROXY", "other, h.example"}}), ""},
      {"NO_PROXY covers subdomains", "https://api.h.example/", with({{"NO_PROXY", "h.example"}}), ""},
      {"NO_PROXY is not a substring match", "https://evilh.example/", with({{"NO_PROXY", "h.example"}}),
       "http://secure:3128"},
      {"leading dot: subdomains only", "https://h.example/", with({{"NO_PROXY", ".h.example"}}),
       "http://secure:3128"},
      {"leading dot matches a subdomain", "https://a.h.example/", with({{"NO_PROXY", ".h.example"}}), ""},
      {"star dot", "https://a.h.example/", with({{"no_proxy", "*.h.example"}}), ""},
      {"case-insensitive", "https://API.H.Example/", with({{"NO_PROXY", "h.EXAMPLE"}}), ""},
      {"port must match", "https://h.example/", with({{"NO_PROXY", "h.example:8443"}}), "http://secure:3128"},
      {"default port matches", "https://h.example/", with({{"NO_PROXY", "h.example:443"}}), ""},
      {"explicit port matches", "http://h.example:8080/", with({{"NO_PROXY", "h.example:8080"}}), ""},
      {"ip entry", "http://10.1.2.3/", with({{"NO_PROXY", "10.1.2.3"}}), ""},
      {"network entry", "http://10.1.2.3/", with({{"NO_PROXY", "192.168.0.0/16, 10.0.0.0/8"}}), ""},
      {"network entry, bits inside a byte", "http://172.20.0.9/", with({{"NO_PROXY", "172.16.0.0/12"}}), ""},
      {"outside the network", "http://172.32.0.9/", with({{"NO_PROXY", "172.16.0.0/12"}}), "http://plain:3128"},
      {"v6 network", "http://[fd00::5]/", with({{"NO_PROXY", "fd00::/8"}}), ""},
      {"a network never matches a name", "http://h.example/", with({{"NO_PROXY", "0.0.0.0/0"}}),
       "http://plain:3128"},
      {"empty proxy value", "https://h.example/", {{"HTTPS_PROXY", ""}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = parseURL(c.url);
    ASSERT_TRUE(target);
    auto env = [&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    auto got = proxyFor(*target, env);
    ASSERT_OK(got);
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ProxyFor, UnusableSettingIsAnError) {
  auto target = parseURL("http://h.example/");
  const std::pair<std::string, std::string> cases[] = {
      {"http://bad host", "http://bad host"},
      {"ftp://proxy:21", "ftp://proxy:21"},
      {"http://", "http://"},
      // A password never reaches the message.
      {"ftp://me:s3cret@proxy:21", "ftp://me:***@proxy:21"},
      {"me:s3cret@bad host:8080", "me:***@bad host:8080"},
      {"http://me@bad host", "http://me@bad host"},
  };
  for (const auto& [bad, shown] : cases) {
    auto got = proxyFor(*target, [&](const char* name) {
      return std::string(name) == "HTTP_PROXY" ? bad : "";
    });
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().message(), "invalid proxy address \"" + shown + "\"");
  }
}

}  // namespace
}  // namespace platform::http
