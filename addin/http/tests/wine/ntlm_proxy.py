#!/usr/bin/env python3
"""HTTP proxies on 127.0.0.1 that demand NTLM (or Negotiate) proxy authentication.

  ntlm_proxy.py start DIR   start the proxies in the background, write DIR/ports.txt
                            (lines name=port), DIR/pid and an empty DIR/journal.txt
  ntlm_proxy.py stop DIR    stop the proxies started for DIR (by their pid)

Accepted credentials: domain NOMVEX and user tester (both compared without regard to
case), password "Пароль-1" (not ASCII on purpose: a client must encode it as UTF-16LE
for NTLM and as UTF-8 for Basic).

Proxies (names in ports.txt):
  ntlm       407 with "Proxy-Authenticate: NTLM"; an NTLM Type 1 gets a Type 2 on the
             same kept-alive connection; the Type 3 that follows on that connection is
             verified (NTLMv2 only: NTLMv1 and LM answers need DES, which the standard
             library lacks, so they are refused).
  negotiate  the same with the scheme word Negotiate (raw NTLMSSP tokens only; SPNEGO
             wrapped tokens are refused).
  dropper    like ntlm, but the 407 carrying the Type 2 closes the connection.
  offers     offers both NTLM and Basic realm="nomvex" and accepts either.

Authentication is bound to the connection, as NTLM demands: a new connection starts
over. Basic authorises the one request that carries it. Once authorised:
  an absolute-form request (POST http://127.0.0.1:PORT/path) is answered here with
    <data><code>1</code><user>DOMAIN\\user</user><scheme>ntlm</scheme><length>N</length></data>
    (user as the client sent it, scheme ntlm / negotiate / basic, N the body length);
  CONNECT 127.0.0.1:PORT or localhost:PORT is tunnelled to that port; other targets
    get 403 and nothing is connected.

DIR/journal.txt gets one line per authentication event (DIR/journal-NAME.txt the same
lines of one proxy):
  ntlm type1                       a Type 1 was answered with a challenge
  ntlm type3 ok NOMVEX\\tester      a Type 3 was verified (domain and user as sent)
  ntlm type3 bad REASON            a Type 3 was refused; REASON is one of: wrong password,
                                   wrong user, wrong domain, ntlmv1 not verifiable,
                                   no challenge on this connection, anonymous,
                                   malformed nt response
  ntlm bad REASON                  the token itself was unusable: token not base64,
                                   not ntlmssp, short type1, short type3, field out of
                                   bounds, names not decodable, unexpected message type N
  negotiate ...                    the same for Negotiate, plus: negotiate bad spnego not
                                   supported
  basic ok USER                    USER as sent (tester or NOMVEX\\tester)
  basic bad REASON                 token, wrong user, wrong password
  SCHEME bad scheme not offered    a Proxy-Authorization scheme the proxy did not offer
Requests without Proxy-Authorization leave no line.

Wine hands the password to its NTLM helper in the Unix code page: under a locale the C
library does not have (e.g. ru_RU.UTF-8 not generated) "Пароль-1" arrives as "??????-1"
and is refused as a wrong password.
"""
import base64
import hashlib
import hmac
import os
import re
import socket
import socketserver
import struct
import sys
import threading
import time
from xml.sax.saxutils import escape

from background import block_sigterm, serve_detached, stop

DOMAIN = "NOMVEX"
USER = "tester"
PASSWORD = "Пароль-1"
BASIC_REALM = "nomvex"

# Names the Type 2 announces about the "server" the proxy pretends to be.
NB_COMPUTER = "PROXY"
DNS_DOMAIN = "nomvex.test"
DNS_COMPUTER = "proxy.nomvex.test"

MAX_LINE = 8192
MAX_HEADERS = 100
MAX_BODY = 64 * 1024 * 1024
IDLE_SECONDS = 60

# NTLMSSP negotiate flags (MS-NLMP 2.2.2.5).
NEGOTIATE_UNICODE = 0x00000001
NEGOTIATE_OEM = 0x00000002
REQUEST_TARGET = 0x00000004
NEGOTIATE_SIGN = 0x00000010
NEGOTIATE_SEAL = 0x00000020
NEGOTIATE_LM_KEY = 0x00000080
NEGOTIATE_NTLM = 0x00000200
NEGOTIATE_ALWAYS_SIGN = 0x00008000
TARGET_TYPE_DOMAIN = 0x00010000
NEGOTIATE_EXTENDED_SESSIONSECURITY = 0x00080000
NEGOTIATE_TARGET_INFO = 0x00800000
NEGOTIATE_VERSION = 0x02000000
NEGOTIATE_128 = 0x20000000
NEGOTIATE_KEY_EXCH = 0x40000000
NEGOTIATE_56 = 0x80000000

# Flags the challenge echoes when the client asks for them; they change nothing here
# because the proxy neither signs nor seals.
ECHOED_FLAGS = (REQUEST_TARGET | NEGOTIATE_SIGN | NEGOTIATE_SEAL | NEGOTIATE_ALWAYS_SIGN
                | NEGOTIATE_VERSION | NEGOTIATE_128 | NEGOTIATE_KEY_EXCH | NEGOTIATE_56)

AV_EOL = 0
AV_NB_COMPUTER_NAME = 1
AV_NB_DOMAIN_NAME = 2
AV_DNS_COMPUTER_NAME = 3
AV_DNS_DOMAIN_NAME = 4
AV_TIMESTAMP = 7

SIGNATURE = b"NTLMSSP\0"
# Windows 10.0 build 19041, NTLM revision 15: what current Windows servers announce.
VERSION = bytes([10, 0]) + struct.pack("<H", 19041) + bytes([0, 0, 0, 15])


# --- MD4 (RFC 1320): hashlib's OpenSSL 3 has it only behind the legacy provider. -----

def _rotl(value, shift):
    value &= 0xFFFFFFFF
    return ((value << shift) | (value >> (32 - shift))) & 0xFFFFFFFF


def md4(data):
    data = bytes(data)
    padded = data + b"\x80" + b"\0" * ((55 - len(data)) % 64) + struct.pack("<Q", len(data) * 8)
    state = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    rounds = (
        (lambda x, y, z: (x & y) | (~x & z), 0, range(16), (3, 7, 11, 19)),
        (lambda x, y, z: (x & y) | (x & z) | (y & z), 0x5A827999,
         (0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15), (3, 5, 9, 13)),
        (lambda x, y, z: x ^ y ^ z, 0x6ED9EBA1,
         (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15), (3, 9, 11, 15)),
    )
    for start in range(0, len(padded), 64):
        words = struct.unpack("<16I", padded[start:start + 64])
        a, b, c, d = state
        for function, constant, order, shifts in rounds:
            for step, index in enumerate(order):
                updated = _rotl(a + function(b, c, d) + words[index] + constant, shifts[step % 4])
                a, b, c, d = d, updated, b, c
        state = [(s + v) & 0xFFFFFFFF for s, v in zip(state, (a, b, c, d))]
    return struct.pack("<4I", *state)


# --- NTLM crypto (MS-NLMP 3.3.2) ---------------------------------------------------

def hmac_md5(key, message):
    return hmac.new(key, message, hashlib.md5).digest()


def nt_hash(password):
    return md4(password.encode("utf-16-le"))


def ntowf_v2(password, user, domain):
    return hmac_md5(nt_hash(password), (user.upper() + domain).encode("utf-16-le"))


def nt_proof(response_key, server_challenge, blob):
    return hmac_md5(response_key, server_challenge + blob)


# --- NTLMSSP messages --------------------------------------------------------------

class BadMessage(Exception):
    """An NTLMSSP token that cannot be read; the text goes to the journal."""


def message_type(token):
    if len(token) < 12 or token[:8] != SIGNATURE:
        raise BadMessage("not ntlmssp")
    return struct.unpack_from("<I", token, 8)[0]


def negotiate_flags(type1):
    if len(type1) < 16:
        raise BadMessage("short type1")
    return struct.unpack_from("<I", type1, 12)[0]


def av_pairs(pairs):
    out = b""
    for av_id, value in pairs:
        out += struct.pack("<HH", av_id, len(value)) + value
    return out + struct.pack("<HH", AV_EOL, 0)


def filetime_now():
    # 100 ns ticks since 1601-01-01.
    return struct.pack("<Q", int(time.time() * 10_000_000) + 116444736000000000)


def build_challenge(client_flags, server_challenge):
    """A Type 2 answering a Type 1 with client_flags."""
    flags = (NEGOTIATE_NTLM | NEGOTIATE_TARGET_INFO | NEGOTIATE_EXTENDED_SESSIONSECURITY
             | TARGET_TYPE_DOMAIN | (client_flags & ECHOED_FLAGS))
    # Unicode unless the client can only do OEM.
    unicode = bool(client_flags & NEGOTIATE_UNICODE) or not client_flags & NEGOTIATE_OEM
    flags |= NEGOTIATE_UNICODE if unicode else NEGOTIATE_OEM
    target_name = DOMAIN.encode("utf-16-le" if unicode else "ascii")
    target_info = av_pairs([
        (AV_NB_DOMAIN_NAME, DOMAIN.encode("utf-16-le")),
        (AV_NB_COMPUTER_NAME, NB_COMPUTER.encode("utf-16-le")),
        (AV_DNS_DOMAIN_NAME, DNS_DOMAIN.encode("utf-16-le")),
        (AV_DNS_COMPUTER_NAME, DNS_COMPUTER.encode("utf-16-le")),
        (AV_TIMESTAMP, filetime_now()),
    ])
    header_size = 56
    name_offset = header_size
    info_offset = name_offset + len(target_name)
    return (SIGNATURE + struct.pack("<I", 2)
            + struct.pack("<HHI", len(target_name), len(target_name), name_offset)
            + struct.pack("<I", flags) + server_challenge + b"\0" * 8
            + struct.pack("<HHI", len(target_info), len(target_info), info_offset)
            + VERSION + target_name + target_info)


def _field(message, offset):
    """The payload a (length, max length, offset) descriptor at offset points to."""
    length, _, start = struct.unpack_from("<HHI", message, offset)
    if start + length > len(message):
        raise BadMessage("field out of bounds")
    return message[start:start + length]


def parse_authenticate(type3):
    """Fields of a Type 3 as a dict: lm, nt (bytes), domain, user, workstation (str)."""
    if len(type3) < 64:
        raise BadMessage("short type3")
    flags = struct.unpack_from("<I", type3, 60)[0]
    encoding = "utf-16-le" if flags & NEGOTIATE_UNICODE else "latin-1"
    try:
        text = {name: _field(type3, offset).decode(encoding)
                for name, offset in (("domain", 28), ("user", 36), ("workstation", 44))}
    except UnicodeDecodeError:
        raise BadMessage("names not decodable") from None
    return dict(text, lm=_field(type3, 12), nt=_field(type3, 20), flags=flags)


def verify_authenticate(fields, server_challenge, user=USER, domain=DOMAIN, password=PASSWORD):
    """None when the Type 3 fields prove the password, else the reason for refusing."""
    nt = fields["nt"]
    if not nt and not fields["user"]:
        return "anonymous"
    if len(nt) == 24 or (not nt and len(fields["lm"]) == 24):
        return "ntlmv1 not verifiable"
    # NTProofStr, then a client challenge of at least 28 bytes before its AV pairs.
    if len(nt) < 16 + 28 or nt[16:18] != b"\x01\x01":
        return "malformed nt response"
    if fields["user"].casefold() != user.casefold():
        return "wrong user"
    if fields["domain"].casefold() != domain.casefold():
        return "wrong domain"
    key = ntowf_v2(password, fields["user"], fields["domain"])
    if not hmac.compare_digest(nt[:16], nt_proof(key, server_challenge, nt[16:])):
        return "wrong password"
    return None


# --- HTTP --------------------------------------------------------------------------

class BadRequest(Exception):
    """Garbage from the client: answered with 400 and the connection closed."""


class Request:
    def __init__(self, method, target, version, headers, body):
        self.method, self.target, self.version = method, target, version
        self.headers, self.body = headers, body

    def header(self, name):
        values = [value for key, value in self.headers if key == name.lower()]
        return values[-1] if values else None

    def tokens(self, name):
        return {token.strip().lower() for key, value in self.headers if key == name.lower()
                for token in value.split(",")}

    def asks_to_close(self):
        return "close" in self.tokens("connection") | self.tokens("proxy-connection")

    def keep_alive(self):
        """HTTP/1.0 and 1.1 persistence rules, for answers after authentication."""
        if self.asks_to_close():
            return False
        return self.version == "HTTP/1.1" or "keep-alive" in (self.tokens("connection")
                                                               | self.tokens("proxy-connection"))


def read_line(stream):
    line = stream.readline(MAX_LINE + 1)
    if len(line) > MAX_LINE:
        raise BadRequest("line too long")
    if line and not line.endswith(b"\n"):
        raise BadRequest("truncated line")
    return line


def read_request(stream, on_expect_continue):
    """The next request, or None at a clean end of the connection."""
    line = read_line(stream)
    while line in (b"\r\n", b"\n"):  # stray blank lines between requests are allowed
        line = read_line(stream)
    if not line:
        return None
    try:
        method, target, version = line.decode("ascii").split()
    except (UnicodeDecodeError, ValueError):
        raise BadRequest("bad request line") from None
    if version not in ("HTTP/1.0", "HTTP/1.1") or not re.fullmatch(r"[A-Z]+", method):
        raise BadRequest("bad request line")
    headers = []
    while True:
        line = read_line(stream)
        if line in (b"\r\n", b"\n"):
            break
        if not line or len(headers) >= MAX_HEADERS:
            raise BadRequest("bad header block")
        try:
            name, value = line.decode("latin-1").split(":", 1)
        except ValueError:
            raise BadRequest("bad header") from None
        if not re.fullmatch(r"[!#$%&'*+.^_`|~0-9A-Za-z-]+", name):
            raise BadRequest("bad header name")
        headers.append((name.lower(), value.strip()))
    request = Request(method, target, version, headers, b"")
    if request.header("transfer-encoding") is not None:
        raise BadRequest("transfer-encoding not supported")
    lengths = {value for key, value in headers if key == "content-length"}
    if len(lengths) > 1 or any(not re.fullmatch(r"[0-9]{1,12}", v) for v in lengths):
        raise BadRequest("bad content-length")
    length = int(lengths.pop()) if lengths else 0
    if length > MAX_BODY:
        raise BadRequest("body too large")
    if length and "100-continue" in request.tokens("expect"):
        on_expect_continue()
    request.body = stream.read(length)
    if len(request.body) != length:
        raise BadRequest("truncated body")
    return request


def response(status, headers=(), body=b"", keep_alive=True):
    connection = "keep-alive" if keep_alive else "close"
    lines = ["HTTP/1.1 " + status]
    lines += ["%s: %s" % header for header in headers]
    lines += ["Content-Length: %d" % len(body), "Proxy-Connection: " + connection,
              "Connection: " + connection]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


def printable(text):
    """Names as sent, but unable to break a journal line."""
    return "".join(ch if ch.isprintable() else "?" for ch in text)


# --- Proxy -------------------------------------------------------------------------

class Journal:
    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()

    def write(self, proxy, line):
        with self.lock:
            for name in ("journal.txt", "journal-%s.txt" % proxy):
                with open(os.path.join(self.folder, name), "a", encoding="utf-8") as out:
                    out.write(line + "\n")
                    out.flush()


class Refused(Exception):
    """Authentication failed; a fresh 407 follows. Journal lines are written before."""


class ProxyHandler(socketserver.StreamRequestHandler):
    timeout = IDLE_SECONDS

    def setup(self):
        super().setup()
        self.challenge = None       # the server challenge of the Type 2 sent on this connection
        self.identity = None        # (DOMAIN\user, scheme) once NTLM succeeded here

    def handle(self):
        config = self.server.config
        try:
            while True:
                request = read_request(self.rfile, self.send_continue)
                if request is None:
                    return
                if not self.serve(config, request):
                    return
        except BadRequest as error:
            body = ("bad request: %s\n" % error).encode()
            self.send(response("400 Bad Request", [("Content-Type", "text/plain")], body,
                               keep_alive=False))
        except (OSError, ValueError):
            pass  # the client went away or stalled

    def send_continue(self):
        self.send(b"HTTP/1.1 100 Continue\r\n\r\n")

    def send(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def journal(self, line):
        self.server.journal.write(self.server.config["name"], line)

    def deny(self, request):
        # NTLM needs the connection, so a 407 keeps it whatever the HTTP version, unless
        # the client itself asks to close.
        headers = [("Proxy-Authenticate", offer) for offer in self.server.config["offers"]]
        self.send(response("407 Proxy Authentication Required",
                           headers + [("Content-Type", "text/plain")],
                           b"proxy authentication required\n", not request.asks_to_close()))
        return not request.asks_to_close()

    def serve(self, config, request):
        """Answers one request; False when the connection must close afterwards."""
        authorization = request.header("proxy-authorization")
        identity = self.identity
        if authorization is not None:
            scheme, _, token = authorization.partition(" ")
            scheme = scheme.lower()
            token = token.strip()
            if scheme not in config["schemes"]:
                self.journal("%s bad scheme not offered" % printable(scheme))
                return self.deny(request)
            if scheme == "basic":
                identity = self.check_basic(token)
            else:
                try:
                    identity = self.check_ntlm(scheme, token, request)
                except Refused:
                    return self.deny(request)
                if identity is None:
                    return not (config["drop_after_challenge"] or request.asks_to_close())
        if identity is None:
            return self.deny(request)
        return self.forward(request, identity)

    def check_basic(self, token):
        try:
            user, _, password = base64.b64decode(token, validate=True).decode().partition(":")
        except (ValueError, UnicodeDecodeError):
            self.journal("basic bad token")
            return None
        domain, _, name = user.rpartition("\\")
        if name.casefold() != USER.casefold() or domain.casefold() not in ("", DOMAIN.casefold()):
            self.journal("basic bad wrong user")
        elif password != PASSWORD:
            self.journal("basic bad wrong password")
        else:
            self.journal("basic ok %s" % printable(user))
            return user, "basic"
        return None

    def check_ntlm(self, scheme, token, request):
        """The identity after a good Type 3; None after sending a Type 2; Refused else."""
        try:
            message = base64.b64decode(token, validate=True)
        except ValueError:
            self.journal("%s bad token not base64" % scheme)
            raise Refused from None
        if scheme == "negotiate" and message[:1] in (b"\x60", b"\xa1"):
            self.journal("negotiate bad spnego not supported")
            raise Refused
        try:
            kind = message_type(message)
            if kind == 1:
                self.identity = None
                self.challenge = os.urandom(8)
                type2 = build_challenge(negotiate_flags(message), self.challenge)
                self.journal("%s type1" % scheme)
                drop = self.server.config["drop_after_challenge"]
                keep = not (request.asks_to_close() or drop)
                word = "Negotiate" if scheme == "negotiate" else "NTLM"
                self.send(response("407 Proxy Authentication Required",
                                   [("Proxy-Authenticate",
                                     "%s %s" % (word, base64.b64encode(type2).decode())),
                                    ("Content-Type", "text/plain")],
                                   b"proxy authentication required\n", keep))
                return None
            if kind != 3:
                raise BadMessage("unexpected message type %d" % kind)
            fields = parse_authenticate(message)
        except BadMessage as error:
            self.journal("%s bad %s" % (scheme, error))
            raise Refused from None
        challenge, self.challenge = self.challenge, None  # one Type 3 per challenge
        reason = ("no challenge on this connection" if challenge is None
                  else verify_authenticate(fields, challenge))
        if reason is not None:
            self.identity = None
            self.journal("%s type3 bad %s" % (scheme, reason))
            raise Refused
        name = printable("%s\\%s" % (fields["domain"], fields["user"]))
        self.journal("%s type3 ok %s" % (scheme, name))
        self.identity = (name, scheme)
        return self.identity

    def forward(self, request, identity):
        if request.method == "CONNECT":
            return self.tunnel(request)
        if not request.target.lower().startswith("http://"):
            raise BadRequest("a proxy needs an absolute http:// target")
        user, scheme = identity
        body = ("<data><code>1</code><user>%s</user><scheme>%s</scheme><length>%d</length></data>"
                % (escape(user), scheme, len(request.body))).encode()
        keep = request.keep_alive()
        self.send(response("200 OK", [("Content-Type", "text/xml; charset=utf-8")], body, keep))
        return keep

    def tunnel(self, request):
        host, _, port = request.target.rpartition(":")
        if host.lower() not in ("127.0.0.1", "localhost") or not re.fullmatch(r"[0-9]{1,5}", port) \
                or not 0 < int(port) < 65536:
            self.send(response("403 Forbidden", [("Content-Type", "text/plain")],
                               b"only loopback targets\n", keep_alive=False))
            return False
        try:
            upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=5)
        except OSError:
            self.send(response("502 Bad Gateway", [("Content-Type", "text/plain")],
                               b"target unreachable\n", keep_alive=False))
            return False
        with upstream:
            # A tunnel may stay quiet in one direction for long (a slow download).
            upstream.settimeout(None)
            self.connection.settimeout(None)
            self.send(b"HTTP/1.1 200 Connection established\r\n\r\n")
            back = threading.Thread(target=self.copy_back, args=(upstream,), daemon=True)
            back.start()
            try:
                # read1 hands over what the request reader buffered beyond the headers.
                while data := self.rfile.read1(65536):
                    upstream.sendall(data)
                upstream.shutdown(socket.SHUT_WR)
            except OSError:
                pass
            back.join()
        return False

    def copy_back(self, upstream):
        try:
            while data := upstream.recv(65536):
                self.connection.sendall(data)
            self.connection.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, config, journal):
        super().__init__(("127.0.0.1", 0), ProxyHandler)
        self.config, self.journal = config, journal

    def handle_error(self, request, client_address):
        pass  # one broken connection must not disturb the others


PROXIES = {
    # name: accepted schemes, offered Proxy-Authenticate values, close after the Type 2
    "ntlm": ({"ntlm"}, ["NTLM"], False),
    "negotiate": ({"negotiate"}, ["Negotiate"], False),
    "dropper": ({"ntlm"}, ["NTLM"], True),
    "offers": ({"ntlm", "basic"}, ["NTLM", 'Basic realm="%s"' % BASIC_REALM], False),
}


def serve(folder, journal, name):
    schemes, offers, drop = PROXIES[name]
    config = {"name": name, "schemes": schemes, "offers": offers, "drop_after_challenge": drop}
    server = ProxyServer(config, journal)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return name, server.server_address[1]


def start(folder):
    os.makedirs(folder, exist_ok=True)
    for name in ["journal.txt"] + ["journal-%s.txt" % proxy for proxy in PROXIES]:
        open(os.path.join(folder, name), "w").close()

    def start_proxies():
        journal = Journal(folder)
        return [serve(folder, journal, name) for name in PROXIES]

    serve_detached(folder, start_proxies, "proxies")


if __name__ == "__main__":
    if sys.argv[1:2] == ["start"]:
        block_sigterm()
    {"start": start, "stop": stop}[sys.argv[1]](sys.argv[2])
