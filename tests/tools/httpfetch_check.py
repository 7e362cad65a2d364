#!/usr/bin/env python3
"""Runs httpfetch against hostile servers on 127.0.0.1: a head without end, a head that trickles
one line a second, a body without end, a 2 GB Content-Length, a server that never answers. Each
fetch must fail by itself within its deadline, the fetching process must stay under 100 MB all
the while (its resident size read from /proc every 50 ms), and it must be gone within 2 s of
reporting the failure while the server still holds the connection. An honest page is read whole.
Over TLS, with certificates made here: a page is read from a server whose certificate a root
vouches for that the fetching process trusts (that process alone); a server whose certificate no
trusted root vouches for, or that is another host's, completes the handshake and is sent nothing.

usage: httpfetch_check.py <wine> <httpfetch.exe>
"""
import os
import socket
import ssl
import subprocess
import tempfile
import sys
import threading
import time

DEADLINE_MS = 3000
MEMORY_LIMIT_MB = 100
EXIT_LIMIT_S = 2.0
SERVER_LIFE_S = 240  # the server stops by itself at the latest then

TOO_LARGE = "0x800700DF"
TIMEOUT = "0x80072EE2"
UNTRUSTED = "0x80072F7D"
PAGE = b"HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\n<rss></rss>\n"
# path: the failure expected, whether the server still holds the connection when it comes.
CASES = {
    "/endless-header": (TOO_LARGE, False),
    "/trickle-header": (TIMEOUT, True),
    "/endless-body": (TOO_LARGE, False),
    "/huge-length": (TOO_LARGE, False),
    "/silent": (TIMEOUT, True),
}


class HostileServer:
    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.listener.settimeout(0.5)
        self.port = self.listener.getsockname()[1]
        self.end = time.time() + SERVER_LIFE_S
        self.open_connections = 0
        self.lock = threading.Lock()
        threading.Thread(target=self.serve, daemon=True).start()

    def stop(self):
        self.end = 0

    def serve(self):
        while time.time() < self.end:
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            threading.Thread(target=self.answer, args=(client,), daemon=True).start()
        self.listener.close()

    def going(self):
        return time.time() < self.end

    def answer(self, client):
        with self.lock:
            self.open_connections += 1
        try:
            request = b""
            while b"\r\n\r\n" not in request and len(request) < 65536:
                data = client.recv(4096)
                if not data:
                    return
                request += data
            path = request.split(b" ")[1].decode().split("?")[0]
            if path == "/endless-header":
                client.sendall(b"HTTP/1.1 200 OK\r\n")
                lines = (b"X-Filler: " + b"a" * 1012 + b"\r\n") * 64
                while self.going():
                    client.sendall(lines)
            elif path == "/trickle-header":
                client.sendall(b"HTTP/1.1 200 OK\r\n")
                while self.going():
                    client.sendall(b"X-Slow: 1\r\n")
                    time.sleep(1)
            elif path in ("/endless-body", "/huge-length"):
                length = b"Content-Length: 2147483648\r\n" if path == "/huge-length" else b""
                client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n" + length + b"\r\n")
                block = b"<a/>" * 16384
                while self.going():
                    client.sendall(block)
            elif path == "/silent":
                while self.going():
                    time.sleep(0.2)
            else:
                client.sendall(PAGE)
        except OSError:
            pass  # the fetch gave up: what it should do
        finally:
            with self.lock:
                self.open_connections -= 1
            client.close()


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Certificates:
    """Roots and server certificates made at test time in folder, each a PEM file by name."""

    def __init__(self, folder):
        self.folder = folder

    def path(self, name, kind="pem"):
        return os.path.join(self.folder, "%s.%s" % (name, kind))

    def root(self, name):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.path(name, "key"), "-out",
                self.path(name), "-days", "1", "-subj", "/CN=Tidelark test root " + name)

    def server(self, name, root, host):
        """A certificate for host that root signs; the file also holds the key, for the server."""
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.path(name, "key"), "-out",
                self.path(name), "-days", "1", "-CA", self.path(root), "-CAkey", self.path(root, "key"),
                "-subj", "/CN=" + host, "-addext", "subjectAltName=DNS:" + host,
                "-addext", "basicConstraints=critical,CA:FALSE", "-addext", "extendedKeyUsage=serverAuth")

    def self_signed(self, name):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.path(name, "key"), "-out",
                self.path(name), "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1")

    def context(self, name, *chain):
        """A server's TLS context sending the certificate, and the chain's certificates after it."""
        bundle = self.path(name + "-sent")
        with open(bundle, "wb") as out:
            for part in (name,) + chain:
                with open(self.path(part), "rb") as f:
                    out.write(f.read())
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(bundle, self.path(name, "key"))
        return context


class TlsServer:
    """TLS connections on 127.0.0.1, each with the context it is handed: each one records whether
    its handshake completed and what came after it, and answers a request with the page."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(30)
        self.port = self.listener.getsockname()[1]

    def serve_one(self, context):
        """Serves the next connection on a thread; returns its record, filled once it ends."""
        record = {"handshake": False, "received": b""}

        def serve():
            try:
                client, _ = self.listener.accept()
                client.settimeout(10)
                with context.wrap_socket(client, server_side=True) as tls:
                    record["handshake"] = True
                    while b"\r\n\r\n" not in record["received"] and len(record["received"]) < 65536:
                        data = tls.recv(4096)
                        if not data:
                            break
                        record["received"] += data
                    if b"\r\n\r\n" in record["received"]:
                        tls.sendall(PAGE)
            except (OSError, ssl.SSLError):
                pass

        record["thread"] = threading.Thread(target=serve, daemon=True)
        record["thread"].start()
        return record


def find_process(token):
    """The pid of the Windows process whose command line holds token."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        # Wine's start.exe names the program too, after its own name.
        program = cmdline.split(b"\0")[0].split(b" ")[0].lower()
        if token in cmdline and program.endswith(b"httpfetch.exe"):
            return pid
    return None


def resident_mb(pid):
    try:
        with open("/proc/%s/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return None


def fetch(wine, httpfetch, server, path, nonce, scheme="http", host="127.0.0.1", root=None):
    token = "n=%d" % nonce
    url = "%s://%s:%d%s?%s" % (scheme, host, server.port, path, token)
    started = time.time()
    process = subprocess.Popen([wine, httpfetch, url, str(DEADLINE_MS)] + ([root] if root else []),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    report = {}

    def read_line():
        report["line"] = process.stdout.readline().decode(errors="replace").strip()
        report["at"] = time.time()
        report["connections"] = getattr(server, "open_connections", 0)
        process.stdout.read()

    reader = threading.Thread(target=read_line, daemon=True)
    reader.start()
    peak, pid = 0.0, None
    while process.poll() is None:
        if time.time() - started > 120:
            process.kill()
            break
        pid = pid or find_process(token.encode())
        size = resident_mb(pid) if pid else None
        if size:
            peak = max(peak, size)
        time.sleep(0.05)
    ended = time.time()
    reader.join(5)
    return report, peak, ended, pid is not None


def main():
    wine, httpfetch = sys.argv[1:3]
    server = HostileServer()
    failures = []
    try:
        line_of_honest, _, _, _ = fetch(wine, httpfetch, server, "/page.xml", 0)
        if not line_of_honest.get("line", "").startswith("fetched 12 bytes"):
            failures.append("/page.xml: %r, not the page" % line_of_honest.get("line"))
        for nonce, (path, (expected, held)) in enumerate(sorted(CASES.items()), 1):
            report, peak, ended, measured = fetch(wine, httpfetch, server, path, nonce)
            line = report.get("line", "")
            words = line.split()
            took = int(words[3]) if len(words) == 5 and words[0] == "failed" else None
            exit_after = ended - report["at"] if "at" in report else None
            print("%-16s %-40s peak %6.1f MB, exit %s s after it" %
                  (path, line, peak, "%.2f" % exit_after if exit_after is not None else "?"))
            if not line.startswith("failed " + expected):
                failures.append("%s: %r, not a failure %s" % (path, line, expected))
            if took is None or took > DEADLINE_MS + 1500:
                failures.append("%s: took %s ms, past the %d ms deadline" % (path, took, DEADLINE_MS))
            if not measured:
                failures.append("%s: the process was never found to measure" % path)
            if peak >= MEMORY_LIMIT_MB:
                failures.append("%s: %.1f MB resident, past %d MB" % (path, peak, MEMORY_LIMIT_MB))
            if exit_after is None or exit_after > EXIT_LIMIT_S:
                failures.append("%s: the process ended %s s after the failure" % (path, exit_after))
            if held and report.get("connections", 0) < 1:
                failures.append("%s: the server had let go before the fetch failed" % path)
        with tempfile.TemporaryDirectory() as folder:
            certificates = Certificates(folder)
            certificates.self_signed("self-signed")
            for root in ("trusted", "other"):
                certificates.root(root)
            certificates.server("localhost", "trusted", "localhost")
            certificates.server("other-root", "other", "localhost")
            certificates.server("other-host", "trusted", "other.example")
            trusted = certificates.path("trusted")
            fetched = "fetched %d bytes " % len(PAGE.split(b"\r\n\r\n", 1)[1])
            untrusted = "failed " + UNTRUSTED
            # name: the certificates the server sends, the root the fetching process trusts, the
            # host asked for, the answer expected and whether the request reaches the server.
            tls_cases = (
                # A certificate that is its own root, which nothing trusts: whatever the host.
                ("self-signed 127.0.0.1", ("self-signed",), None, "127.0.0.1", untrusted, False),
                ("self-signed localhost", ("self-signed",), None, "localhost", untrusted, False),
                ("trusted root", ("localhost",), trusted, "localhost", fetched, True),
                # The root is the fetching process's alone: the process after it does not trust it.
                ("root of another process", ("localhost",), None, "localhost", untrusted, False),
                # Signed by a root that no store holds, that root not sent along, then sent along.
                ("unknown root", ("other-root",), trusted, "localhost", untrusted, False),
                ("unknown root sent", ("other-root", "other"), trusted, "localhost", untrusted, False),
                ("another host's", ("other-host",), trusted, "localhost", untrusted, False),
            )
            tls = TlsServer()
            for nonce, (name, sent, root, host, expected, reaches) in enumerate(tls_cases, 100):
                record = tls.serve_one(certificates.context(*sent))
                report, _, _, _ = fetch(wine, httpfetch, tls, "/page.xml", nonce, "https", host, root)
                record["thread"].join(15)
                name = "https " + name
                print("%-30s %-40s handshake %s, %d bytes after it" %
                      (name, report.get("line"), record["handshake"], len(record["received"])))
                if not report.get("line", "").startswith(expected):
                    failures.append("%s: %r, not %s" % (name, report.get("line"), expected))
                if not record["handshake"]:
                    failures.append("%s: the TLS handshake did not complete" % name)
                if bool(record["received"]) != reaches:
                    failures.append("%s: %d bytes of the request reached the server" % (name, len(record["received"])))
    finally:
        server.stop()
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
