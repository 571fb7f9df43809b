// Certificate failures as the client reports them, against a loopback TLS server whose
// certificates the test makes. On Windows: none here; Schannel words these failures its own
// way, and the Windows test build has no OpenSSL to serve them.
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/http/http.hpp"
#include "testsupport/test_home.hpp"

namespace platform::http {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// The caller owns the key through the smart pointer, so it must outlive each raw pointer taken
// from it with get().
Key newKey() { return Key(EVP_EC_gen("P-256"), EVP_PKEY_free); }

// Adds one X.509v3 extension from its text form, such as "DNS:localhost" for the alternative
// names. X509_add_ext stores a copy, so the extension made here is freed afterwards.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key`, valid from `fromDays` to `toDays` from now, signed by the issuer
// (itself when none is given).
Cert newCert(EVP_PKEY* key, const char* name, const char* altNames, long fromDays, long toDays, X509* issuer = nullptr,
             EVP_PKEY* issuerKey = nullptr, bool ca = false) {
  // The counter lives across calls, so each certificate of the run gets its own serial number,
  // which an issuer must not repeat.
  static long serial = 1;
  Cert cert(X509_new(), X509_free);
  // The version field counts from zero: 2 means X.509 v3, which the extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Offsets are in seconds from now, 86400 to a day; a negative number of days lies in the past,
  // so -3 to -1 gives a certificate that ended yesterday.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromDays * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), toDays * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  // Without an issuer the certificate names itself as issuer, and below it is signed with its own
  // key, which makes it self-signed.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  // A CA certificate gets the right to sign others and no alternative names, so altNames is
  // ignored for it.
  if (ca) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
  }
  // Signing comes last because the signature covers the fields and extensions set above; a later
  // change would invalidate it.
  X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256());
  return cert;
}

// Accepts one connection on 127.0.0.1 and runs the server side of the handshake on it.
class TLSServer {
 public:
  // The context takes its own references to the certificate and key. The thread starts last, once
  // the context, listener and port it or the caller relies on are set.
  TLSServer(X509* cert, EVP_PKEY* key) : ctx_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free) {
    SSL_CTX_use_certificate(ctx_.get(), cert);
    SSL_CTX_use_PrivateKey(ctx_.get(), key);
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one at bind, and getsockname reads it back for
    // port().
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(listener_, 4);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The socket is already listening here, so a client may connect before this thread reaches
    // accept; the connection waits in the queue.
    thread_ = std::thread([this] {
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      SSL* ssl = SSL_new(ctx_.get());
      SSL_set_fd(ssl, c);
      SSL_accept(ssl);  // fails once the client refuses the certificate
      SSL_free(ssl);
      ::close(c);
    });
  }
  ~TLSServer() {
    ::shutdown(listener_, SHUT_RDWR);
    // The thread uses the listener and the context, so it must end before the one is closed and
    // the other is freed.
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(DefaultClientTLS, CertificateFailuresSayWhy) {
  // The server writes its alert to a client that has gone.
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  testsupport::TempHome home;
  Key caKey = newKey();
  Cert ca = newCert(caKey.get(), "tarn test CA", "", -1, 3650, nullptr, nullptr, true);
  const std::string caFile = (home.dir() / "ca.pem").string();
  {
    // The file is closed within this block, so the whole certificate is on disk before a client
    // reads it.
    FILE* f = std::fopen(caFile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    PEM_write_X509(f, ca.get());
    std::fclose(f);
  }
  testsupport::EnvGuard certFile("SSL_CERT_FILE"), certDir("SSL_CERT_DIR");
  ::setenv("SSL_CERT_FILE", caFile.c_str(), 1);
  ::unsetenv("SSL_CERT_DIR");

  // All three server certificates share this key; they differ only in issuer, names and dates.
  Key key = newKey();
  struct Case {
    std::string name;
    Cert cert;
    std::string want;
  };
  // The last two are signed by the test CA, so that the name or the date is what fails. The first
  // stands outside that CA although its name and dates are right.
  Case cases[] = {
      {"self-signed", newCert(key.get(), "localhost", "DNS:localhost", -1, 3650),
       "SSL certificate problem: self-signed certificate"},
      {"another host's", newCert(key.get(), "other.example", "DNS:other.example", -1, 3650, ca.get(), caKey.get()),
       "SSL: no alternative certificate subject name matches target host name 'localhost'"},
      {"expired", newCert(key.get(), "localhost", "DNS:localhost", -3, -1, ca.get(), caKey.get()),
       "SSL certificate problem: certificate has expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A server answers one connection only, so each case starts its own.
    TLSServer server(c.cert.get(), key.get());
    Request req;
    req.url = "https://localhost:" + std::to_string(server.port()) + "/api/user";
    auto resp = newDefaultClient()->Do(req);
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().message(), "Get \"" + req.url + "\": " + c.want);
    // Besides the text, the error must keep its type, so that callers can tell a network failure
    // from others.
    EXPECT_NE(resp.error().as<NetworkError>(), nullptr);
  }
  std::signal(SIGPIPE, oldPipe);
}

}  // namespace
}  // namespace platform::http
#endif
