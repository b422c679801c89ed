#!/usr/bin/env python3
"""TLS servers on 127.0.0.1 for the Windows build's tests under wine64.

  tls_servers.py start DIR   make a test CA and certificates in DIR, start the
                             servers in the background, write DIR/ports.txt
  tls_servers.py stop DIR    stop the servers started for DIR (by their pid)

Servers: good (localhost, 127.0.0.1), wrongname (gate.invalid), untrusted
(another CA), tls11 (good certificate, TLS 1.0 and 1.1 only). Each answers a
POST with <data><code>1</code><sni>NAME</sni><version>VERSION</version></data>;
a POST to /early413 gets a 413 after its first 4 KiB, and the close.
"""
import http.server
import os
import ssl
import subprocess
import sys
import threading
import warnings

from background import block_sigterm, serve_detached, stop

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
        if self.path == "/early413":
            # Refuses a large request after its first kilobytes and closes
            # with the rest unread, as servers with a size limit do.
            self.rfile.read(4096)
            body = b"Too large"
            self.send_response(413, "Request Entity Too Large")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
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
    serve_detached(folder, lambda: [
        serve(folder, "good", "good"), serve(folder, "wrongname", "wrongname"),
        serve(folder, "untrusted", "untrusted"), serve(folder, "tls11", "good", True)])


if __name__ == "__main__":
    if sys.argv[1:2] == ["start"]:
        block_sigterm()
    {"start": start, "stop": stop}[sys.argv[1]](sys.argv[2])
