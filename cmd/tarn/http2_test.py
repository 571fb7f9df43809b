"""The built program over HTTP/2 against a real HTTP/2 server on loopback: a list over three
pages rides one connection, one stream per page, and a 64 MiB `api` answer arrives with the
bytes it had, streamed in bounded memory.

    http2_test.py [--max-rss-mib N] PROGRAM

The server is nghttpx (Debian's nghttp2-proxy) in front of a small HTTP/1.1 service of the
test's own: the pages need Link headers, and nghttpd, which only serves files, sends none.
Without nghttpx the test is skipped, except under CI=true, where it fails. The memory bound is
for the release binary (a sanitizer build's allocator keeps freed memory); without
--max-rss-mib the peak is only reported. Linux only: curl turns ALPN off under wine, so the
Windows build's ALPN is shown by its build check instead (cmake/windows.cmake).
"""

import argparse
import hashlib
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testsupport"))
import certs  # noqa: E402

SKIP = 77  # the CTest test's SKIP_RETURN_CODE
BIG = 64 << 20
CHUNK = bytes(range(256)) * 4096  # 1 MiB; the answer is this, repeated
PAGES = 3


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Backend:
    """The service behind nghttpx: three pages of /api/items linked by next, and /api/big."""

    def __init__(self, front_port):
        front = f"https://localhost:{front_port}/api"

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                if self.path == "/api/big":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", str(BIG))
                    self.end_headers()
                    for _ in range(BIG // len(CHUNK)):
                        self.wfile.write(CHUNK)
                    return
                page = int(self.path.partition("page=")[2] or 1)
                body = f'[{{"id":{page}}}]'.encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                if page < PAGES:
                    self.send_header("Link", f'<{front}/items?page={page + 1}>; rel="next", '
                                             f'<{front}/items?page={PAGES}>; rel="last"')
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Http2(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="tarn-h2-")
        root = cls.tmp.name
        ca = certs.Authority(os.path.join(root, "ca"), "tarn test CA")
        cert, key = ca.issue("server", "localhost")
        cls.ca_file = ca.cert
        cls.port = free_port()
        cls.backend = Backend(cls.port)
        cls.log = os.path.join(root, "access.log")
        cls.server = subprocess.Popen(
            [NGHTTPX, "--conf=/dev/null", f"--frontend=127.0.0.1,{cls.port}",
             f"--backend=127.0.0.1,{cls.backend.port}", "--workers=1", "--no-ocsp",
             f"--accesslog-file={cls.log}",
             "--accesslog-format=$alpn $remote_port $protocol_version $request",
             f"--errorlog-file={os.path.join(root, 'error.log')}", key, cert],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while True:
            try:
                socket.create_connection(("127.0.0.1", cls.port), timeout=1).close()
                break
            except OSError:
                if cls.server.poll() is not None or time.monotonic() > deadline:
                    cls.tearDownClass()
                    raise RuntimeError("nghttpx did not start")
                time.sleep(0.05)
        cls.home = os.path.join(root, "home")
        os.makedirs(cls.home)

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()
        cls.backend.close()
        cls.tmp.cleanup()

    def start(self, words, stdout):
        env = {k: v for k, v in os.environ.items() if not k.startswith("TARNHOLD_")}
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": self.home, "TARNHOLD_TOKEN": "tok",
                    "TARNHOLD_BASE_URL": f"https://localhost:{self.port}/api", "SSL_CERT_FILE": self.ca_file})
        return subprocess.Popen([PROGRAM, *words], env=env, stdout=stdout, stderr=subprocess.PIPE)

    def access_log(self, path):
        # nghttpx writes a line when a stream ends, which may be just after the answer.
        for _ in range(100):
            with open(self.log) as f:
                lines = [line.split(" ", 3) for line in f.read().splitlines() if f" {path}" in line]
            if len(lines) >= PAGES:
                return lines
            time.sleep(0.05)
        return lines

    def test_list_pages_ride_one_connection_one_stream_each(self):
        run = self.start(["api", "--paginate", "/items"], subprocess.PIPE)
        out, err = run.communicate(timeout=120)
        self.assertEqual(run.returncode, 0, err.decode(errors="replace"))
        self.assertEqual([b'{"id":1}' in out, b'{"id":2}' in out, b'{"id":3}' in out], [True] * 3, out)
        lines = self.access_log("/api/items")
        # One line per stream: each request its own stream, all on one TLS connection (one
        # client port) that chose h2 by ALPN.
        self.assertEqual([line[3] for line in lines],
                         ["GET /api/items HTTP/2", "GET /api/items?page=2 HTTP/2", "GET /api/items?page=3 HTTP/2"])
        self.assertEqual({(line[0], line[2]) for line in lines}, {("h2", "HTTP/2")})
        self.assertEqual(len({line[1] for line in lines}), 1, lines)

    def test_big_answer_streams_with_equal_bytes_in_bounded_memory(self):
        with tempfile.TemporaryFile() as out:
            run = self.start(["api", "/big"], out)
            _, status, usage = os.wait4(run.pid, 0)
            run.returncode = os.waitstatus_to_exitcode(status)
            err = run.stderr.read().decode(errors="replace")
            run.stderr.close()
            self.assertEqual(run.returncode, 0, err)
            out.seek(0)
            digest, size = hashlib.sha256(), 0
            while block := out.read(1 << 20):
                digest.update(block)
                size += len(block)
        want = hashlib.sha256(CHUNK * (BIG // len(CHUNK))).hexdigest()
        self.assertEqual(size, BIG)
        self.assertEqual(digest.hexdigest(), want)
        peak_mib = usage.ru_maxrss / 1024  # KiB on Linux
        print(f"\npeak resident set of `api /big` (64 MiB): {peak_mib:.1f} MiB", file=sys.stderr)
        if ARGS.max_rss_mib:
            self.assertLessEqual(peak_mib, ARGS.max_rss_mib)


def find_nghttpx():
    return shutil.which("nghttpx") or shutil.which("nghttpx", path="/usr/sbin:/usr/local/sbin")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--max-rss-mib", type=float)
    parser.add_argument("program")
    ARGS = parser.parse_args()
    PROGRAM = ARGS.program
    NGHTTPX = find_nghttpx()
    if not NGHTTPX:
        message = "nghttpx (Debian's nghttp2-proxy, installed by scripts/deps.sh tests) not found"
        if os.environ.get("CI") == "true":
            sys.exit(f"http2_test: {message}")
        print(f"http2_test: skipped: {message}", file=sys.stderr)
        sys.exit(SKIP)
    unittest.main(argv=sys.argv[:1])
