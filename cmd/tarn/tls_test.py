"""The built program against a TLS server on loopback: a good certificate is accepted; one from
another CA, for another host name or expired is refused with kind "network" and exit 1, and no
request (so no token) reaches the server.

    tls_test.py [RUNNER] PROGRAM     e.g. tls_test.py cmake/wine-run.sh build/windows/tarn.exe

A driver on the host for both builds: tarn.exe runs under wine, and the server (Python's ssl
module) runs here beside it. Every run names the private CA in SSL_CERT_FILE, since no system
store holds it and the test leaves the stores alone. tarn.exe's run then goes through curl's
own check of the chain against that file rather than Schannel's check against the store, which
wine has not made in every setup (there it accepted any certificate). That the Schannel code
offers h2 is shown by the Windows build's ALPN check instead (cmake/windows.cmake): curl turns
ALPN off under wine. Revocation is seen by neither build: wine's chain engine accepts a
certificate that its CA's revocation list names, and one whose list cannot be fetched, whether
or not the check is best-effort; curl's OpenSSL code checks no revocation unless asked.
"""

import http.server
import json
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testsupport"))
import certs  # noqa: E402

TOKEN = "tls-test-token"
RUNNER = sys.argv[1:-1]
PROGRAM = sys.argv[-1] if len(sys.argv) > 1 else ""
WINDOWS = PROGRAM.endswith(".exe")


def native(path):
    """A host path as the program sees it: wine shows the host's / as drive Z:."""
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


class Server:
    """HTTPS on a free loopback port; records each request it reads."""

    def __init__(self, cert, key):
        self.requests = []
        seen = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                seen.append((self.path, self.headers.get("Authorization")))
                body = b'{"login":"octo"}'
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Certificates(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="tarn-tls-")
        root = cls.tmp.name
        ca = certs.Authority(os.path.join(root, "ca"), "tarn test CA")
        other = certs.Authority(os.path.join(root, "other"), "another CA")
        cls.ca_file = ca.cert
        cls.cases = [
            ("good", ca.issue("good", "localhost"), True),
            ("another CA", other.issue("other", "localhost"), False),
            ("wrong host name", ca.issue("wrong", "wrong.example"), False),
            ("expired", ca.issue("expired", "localhost", "20200101000000Z", "20200102000000Z"), False),
        ]
        cls.home = os.path.join(root, "home")
        os.makedirs(cls.home)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def tarn(self, port, *words):
        env = {k: v for k, v in os.environ.items() if not k.startswith("TARNHOLD_") and k != "SSL_CERT_DIR"}
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": self.home, "AppData": native(self.home),
                    "TARNHOLD_TOKEN": TOKEN, "TARNHOLD_BASE_URL": f"https://localhost:{port}/api",
                    "SSL_CERT_FILE": native(self.ca_file)})
        return subprocess.run([*RUNNER, PROGRAM, *words], env=env, capture_output=True, timeout=120)

    def test_only_a_good_certificate_is_accepted(self):
        for name, (cert, key), accepted in self.cases:
            with self.subTest(name):
                server = Server(cert, key)
                try:
                    run = self.tarn(server.port, "api", "/user", "--json-errors")
                finally:
                    server.close()
                err = run.stderr.decode(errors="replace")
                if accepted:
                    self.assertEqual(run.returncode, 0, err)
                    self.assertEqual(json.loads(run.stdout), {"login": "octo"})
                    self.assertEqual(server.requests, [("/api/user", "Bearer " + TOKEN)])
                else:
                    self.assertEqual(run.returncode, 1, err)
                    self.assertEqual(json.loads(err)["kind"], "network", err)
                    self.assertEqual(server.requests, [])
                    self.assertNotIn(TOKEN, err + run.stdout.decode(errors="replace"))


if __name__ == "__main__":
    if not PROGRAM:
        sys.exit("usage: tls_test.py [RUNNER] PROGRAM")
    unittest.main(argv=sys.argv[:1])
