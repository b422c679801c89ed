#!/usr/bin/env python3
"""TLS servers on 127.0.0.1 for the Windows build's tests under wine64.

  tls_servers.py start DIR   make a test CA and certificates in DIR, start the
                             servers in the background, write DIR/ports.txt
  tls_servers.py stop DIR    stop the servers started for DIR (by their pid)

Servers: good (localhost, 127.0.0.1), wrongname (gate.invalid), untrusted
(another CA), tls11 (good certificate, TLS 1.0 and 1.1 only). Each answers a
POST with <data><code>1</code><sni>NAME</sni><version>VERSION</version></data>.
"""
import http.server
import os
import signal
import ssl
import subprocess
import sys
import threading
import time
import warnings

warnings.simplefilter("ignore", DeprecationWarning)


def run(folder, *command):
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_certificates(folder):
    for ca in ("ca", "otherca"):
        run(folder, "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256",
            "-days", "2", "-keyout", ca + ".key", "-out", ca + ".pem",
            "-subj", "/CN=Nomvex wine test " + ca)
    run(folder, "openssl", "x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der")
    for name, ca, alt in (("good", "ca", "DNS:localhost,IP:127.0.0.1"),
                          ("wrongname", "ca", "DNS:gate.invalid"),
                          ("untrusted", "otherca", "DNS:localhost,IP:127.0.0.1")):
        with open(os.path.join(folder, name + ".ext"), "w") as ext:
            ext.write("basicConstraints=CA:FALSE\nsubjectAltName=%s\n" % alt)
        run(folder, "openssl", "req", "-newkey", "rsa:2048", "-nodes", "-sha256",
            "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name)
        run(folder, "openssl", "x509", "-req", "-sha256", "-days", "2", "-in", name + ".csr",
            "-CA", ca + ".pem", "-CAkey", ca + ".key", "-CAcreateserial",
            "-extfile", name + ".ext", "-out", name + ".pem")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        sni = getattr(self.connection, "nomvex_sni", None) or ""
        body = ("<data><code>1</code><sni>%s</sni><version>%s</version></data>"
                % (sni, self.request_version)).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve(folder, name, certificate, old_protocols=False):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, certificate + ".pem"),
                            os.path.join(folder, certificate + ".key"))
    if old_protocols:
        context.set_ciphers("DEFAULT@SECLEVEL=0")
        context.minimum_version = ssl.TLSVersion.TLSv1
        context.maximum_version = ssl.TLSVersion.TLSv1_1

    def remember_sni(connection, server_name, _context):
        connection.nomvex_sni = server_name

    context.sni_callback = remember_sni
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.handle_error = lambda request, address: None
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return name, server.server_address[1]


def start(folder):
    os.makedirs(folder, exist_ok=True)
    make_certificates(folder)
    read_end, write_end = os.pipe()
    if os.fork() == 0:
        os.close(read_end)
        os.setsid()
        ports = [serve(folder, "good", "good"), serve(folder, "wrongname", "wrongname"),
                 serve(folder, "untrusted", "untrusted"), serve(folder, "tls11", "good", True)]
        with open(os.path.join(folder, "ports.txt"), "w") as out:
            out.writelines("%s=%d\n" % port for port in ports)
        with open(os.path.join(folder, "pid"), "w") as out:
            out.write(str(os.getpid()))
        os.write(write_end, b"ready")
        os.close(write_end)
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        signal.sigwait({signal.SIGTERM})
        os._exit(0)
    os.close(write_end)
    if os.read(read_end, 5) != b"ready":
        sys.exit("servers did not start")


def stop(folder):
    try:
        with open(os.path.join(folder, "pid")) as source:
            pid = int(source.read())
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            time.sleep(0.05)
            os.kill(pid, 0)
    except (FileNotFoundError, ProcessLookupError):
        pass


if __name__ == "__main__":
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM}) if sys.argv[1:2] == ["start"] else None
    {"start": start, "stop": stop}[sys.argv[1]](sys.argv[2])
