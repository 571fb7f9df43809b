"""Certificates for the TLS tests of the built program, made with openssl at run time: a private
CA and server certificates it signs. None is kept in the repository."""

import os
import subprocess

_CA_CONFIG = """\
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca]
default_ca = test_ca
[test_ca]
database = index.txt
serial = serial
new_certs_dir = .
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
"""


def _openssl(cwd, *args):
    done = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"openssl {args[0]} failed: {done.stderr.strip()}")


class Authority:
    """A CA in its own directory; `cert` is its certificate, the file SSL_CERT_FILE names."""

    def __init__(self, directory, name):
        self.dir = directory
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, "ca.cnf"), "w") as f:
            f.write(_CA_CONFIG)
        open(os.path.join(directory, "index.txt"), "w").close()
        with open(os.path.join(directory, "serial"), "w") as f:
            f.write("01\n")
        self.cert = os.path.join(directory, "ca.pem")
        _openssl(directory, "req", "-x509", "-config", "ca.cnf", "-newkey", "rsa:2048", "-nodes",
                 "-keyout", "ca.key", "-out", "ca.pem", "-subj", f"/CN={name}", "-days", "2",
                 "-extensions", "ca_ext")

    def issue(self, name, host, start=None, end=None, extra=()):
        """A server certificate for `host` (valid from now for two days unless `start` and
        `end`, openssl's YYYYMMDDHHMMSSZ, say otherwise); returns (certificate, key) paths."""
        ext = os.path.join(self.dir, f"{name}.ext")
        with open(ext, "w") as f:
            f.write("[leaf]\nbasicConstraints = CA:FALSE\n"
                    "keyUsage = critical, digitalSignature, keyEncipherment\n"
                    f"extendedKeyUsage = serverAuth\nsubjectAltName = DNS:{host}\n")
            f.write("".join(line + "\n" for line in extra))
        _openssl(self.dir, "req", "-new", "-config", "ca.cnf", "-newkey", "rsa:2048", "-nodes",
                 "-keyout", f"{name}.key", "-subj", f"/CN={host}", "-out", f"{name}.csr")
        dates = ["-startdate", start, "-enddate", end] if start else ["-days", "2"]
        _openssl(self.dir, "ca", "-config", "ca.cnf", "-batch", "-notext", "-cert", "ca.pem",
                 "-keyfile", "ca.key", "-in", f"{name}.csr", "-out", f"{name}.pem", *dates,
                 "-extfile", ext, "-extensions", "leaf")
        return os.path.join(self.dir, f"{name}.pem"), os.path.join(self.dir, f"{name}.key")
