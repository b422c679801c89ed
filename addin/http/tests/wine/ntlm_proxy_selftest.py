#!/usr/bin/env python3
"""Self-test of ntlm_proxy.py: its crypto against published vectors, and the running
proxies against a small NTLMv2 client written here.

  python3 ntlm_proxy_selftest.py      exit status 0 when everything holds
"""
import base64
import hmac
import hashlib
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ntlm_proxy  # noqa: E402

PASSWORD = "Пароль-1"
FOLDER = None
PORTS = {}


def setUpModule():
    global FOLDER
    FOLDER = tempfile.mkdtemp(prefix="ntlm-proxy-")
    subprocess.run([sys.executable, os.path.join(HERE, "ntlm_proxy.py"), "start", FOLDER],
                   check=True, timeout=30)
    with open(os.path.join(FOLDER, "ports.txt")) as source:
        PORTS.update((name, int(port)) for name, port in
                     (line.strip().split("=") for line in source if line.strip()))


def tearDownModule():
    subprocess.run([sys.executable, os.path.join(HERE, "ntlm_proxy.py"), "stop", FOLDER],
                   check=True, timeout=30)


# --- a small NTLMv2 client ---------------------------------------------------------

CLIENT_FLAGS = 0x62088205  # what Wine's SSPI sends: unicode, NTLM, ESS, 128, key exchange


def type1(flags=CLIENT_FLAGS):
    return b"NTLMSSP\0" + struct.pack("<II", 1, flags) + b"\0" * 16


def parse_type2(token):
    assert token[:8] == b"NTLMSSP\0" and struct.unpack_from("<I", token, 8)[0] == 2
    name_len, _, name_off, flags = struct.unpack_from("<HHII", token, 12)
    challenge = token[24:32]
    info_len, _, info_off = struct.unpack_from("<HHI", token, 40)
    info = token[info_off:info_off + info_len]
    pairs, at = {}, 0
    while True:
        av_id, length = struct.unpack_from("<HH", info, at)
        pairs[av_id] = info[at + 4:at + 4 + length]
        at += 4 + length
        if av_id == 0:
            break
    assert at == len(info)
    return {"flags": flags, "challenge": challenge, "info": info, "pairs": pairs,
            "name": token[name_off:name_off + name_len]}


def ntlmv2_response(password, user, domain, server_challenge, info, timestamp,
                    client_challenge=b"\xaa" * 8):
    key = hmac.new(ntlm_proxy.md4(password.encode("utf-16-le")),
                   (user.upper() + domain).encode("utf-16-le"), hashlib.md5).digest()
    blob = (b"\x01\x01" + b"\0" * 6 + timestamp + client_challenge + b"\0" * 4 + info
            + b"\0" * 4)
    return hmac.new(key, server_challenge + blob, hashlib.md5).digest() + blob


def type3(challenge, user="tester", domain="NOMVEX", password=PASSWORD, nt=None):
    if nt is None:
        nt = ntlmv2_response(password, user, domain, challenge["challenge"], challenge["info"],
                             challenge["pairs"].get(7, b"\0" * 8))
    lm = b"\0" * 24
    fields = [lm, nt, domain.encode("utf-16-le"), user.encode("utf-16-le"),
              "WORKSTATION".encode("utf-16-le"), b""]
    offset, descriptors, payload = 64, b"", b""
    for field in fields:
        descriptors += struct.pack("<HHI", len(field), len(field), offset + len(payload))
        payload += field
    flags = challenge["flags"] & ~ntlm_proxy.NEGOTIATE_KEY_EXCH
    return b"NTLMSSP\0" + struct.pack("<I", 3) + descriptors + struct.pack("<I", flags) + payload


def b64(data):
    return base64.b64encode(data).decode()


# --- HTTP over a socket ------------------------------------------------------------

class Connection:
    def __init__(self, proxy):
        self.port = PORTS[proxy]
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        self.reader = self.sock.makefile("rb")

    def close(self):
        self.reader.close()
        self.sock.close()

    def send(self, data):
        self.sock.sendall(data)

    def request(self, auth=None, body=b"hello", method="POST", target=None, version="HTTP/1.0",
                headers=("Proxy-Connection: keep-alive",)):
        target = target or "http://127.0.0.1:%d/echo" % self.port
        lines = ["%s %s %s" % (method, target, version), "Host: 127.0.0.1"] + list(headers)
        if auth:
            lines.append("Proxy-Authorization: " + auth)
        if method != "CONNECT":
            lines.append("Content-Length: %d" % len(body))
        self.send(("\r\n".join(lines) + "\r\n\r\n").encode() + (body if method != "CONNECT"
                                                                 else b""))
        return self.response()

    def response(self):
        """(status, {lower name: [values]}, body); None when the proxy closed."""
        status = self.reader.readline()
        if not status:
            return None
        headers = {}
        while (line := self.reader.readline()) not in (b"\r\n", b""):
            name, value = line.decode("latin-1").split(":", 1)
            headers.setdefault(name.strip().lower(), []).append(value.strip())
        body = self.reader.read(int(headers.get("content-length", ["0"])[0]))
        return int(status.split()[1]), headers, body

    def at_eof(self):
        return self.reader.read(1) == b""

    def handshake(self, word="NTLM", **type3_args):
        """Type 1 and Type 3 on this connection; the answer to the Type 3."""
        status, headers, _ = self.request(word + " " + b64(type1()))
        assert status == 407, status
        challenge = parse_type2(base64.b64decode(
            headers["proxy-authenticate"][0].split(" ", 1)[1]))
        return self.request(word + " " + b64(type3(challenge, **type3_args)))

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def journal(proxy):
    with open(os.path.join(FOLDER, "journal-%s.txt" % proxy), encoding="utf-8") as source:
        return source.read().splitlines()


def expected_body(user, scheme, length):
    return ("<data><code>1</code><user>%s</user><scheme>%s</scheme><length>%d</length></data>"
            % (user, scheme, length)).encode()


# --- tests -------------------------------------------------------------------------

class Crypto(unittest.TestCase):
    def test_md4_rfc1320_vectors(self):
        vectors = [
            (b"", "31d6cfe0d16ae931b73c59d7e0c089c0"),
            (b"a", "bde52cb31de33e46245e05fbdbd6fb24"),
            (b"abc", "a448017aaf21d8525fc10ae87aa6729d"),
            (b"message digest", "d9130a8164549fe818874806e1c7014b"),
            (b"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"),
            (b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
             "043f8582f241db351ce627e153e7f0e4"),
            (b"1234567890" * 8, "e33b4ddc9c38f2199c3e7b164fcc0536"),
        ]
        for message, digest in vectors:
            with self.subTest(message=message):
                self.assertEqual(ntlm_proxy.md4(message).hex(), digest)

    # MS-NLMP 4.2.4: user "User", domain "Domain", password "Password", server challenge
    # 0123456789abcdef, client challenge aa*8, time 0, AV pairs NbDomainName "Domain" and
    # NbComputerName "Server".
    SERVER_CHALLENGE = bytes.fromhex("0123456789abcdef")
    TEMP = bytes.fromhex("0101000000000000" "0000000000000000" "aaaaaaaaaaaaaaaa" "00000000"
                         "02000c0044006f006d00610069006e00" "01000c00530065007200760065007200"
                         "00000000" "00000000")
    NT_PROOF = "68cd0ab851e51c96aabc927bebef6a1c"

    def test_ms_nlmp_ntlmv2_vector(self):
        self.assertEqual(ntlm_proxy.nt_hash("Password").hex(), "a4f49c406510bdcab6824ee7c30fd852")
        key = ntlm_proxy.ntowf_v2("Password", "User", "Domain")
        self.assertEqual(key.hex(), "0c868a403bfd7a93a3001ef22ef02e3f")
        proof = ntlm_proxy.nt_proof(key, self.SERVER_CHALLENGE, self.TEMP)
        self.assertEqual(proof.hex(), self.NT_PROOF)
        self.assertEqual(ntlm_proxy.hmac_md5(key, proof).hex(), "8de40ccadbc14a82f15cb0ad0de95ca3")
        lm = ntlm_proxy.hmac_md5(key, self.SERVER_CHALLENGE + b"\xaa" * 8)
        self.assertEqual(lm.hex(), "86c35097ac9cec102554764a57cccc19")

    def test_verification_of_the_ms_nlmp_vector(self):
        nt = bytes.fromhex(self.NT_PROOF) + self.TEMP
        credentials = {"user": "User", "domain": "Domain", "password": "Password"}
        cases = [
            ({"user": "User", "domain": "Domain"}, credentials, None),
            ({"user": "USER", "domain": "Domain"}, credentials, None),  # user case is free
            ({"user": "User", "domain": "DOMAIN"}, credentials, "wrong password"),  # hashed as sent
            ({"user": "User", "domain": "Domain"}, dict(credentials, password="password"),
             "wrong password"),
            ({"user": "Other", "domain": "Domain"}, credentials, "wrong user"),
            ({"user": "User", "domain": "Elsewhere"}, credentials, "wrong domain"),
        ]
        for names, expected, reason in cases:
            with self.subTest(names=names, expected=expected):
                fields = dict(names, nt=nt, lm=b"", workstation="")
                self.assertEqual(ntlm_proxy.verify_authenticate(fields, self.SERVER_CHALLENGE,
                                                                **expected), reason)

    def test_responses_that_cannot_be_verified(self):
        cases = [
            ({"nt": b"\1" * 24, "lm": b"\2" * 24}, "ntlmv1 not verifiable"),
            ({"nt": b"", "lm": b"\2" * 24}, "ntlmv1 not verifiable"),
            ({"nt": b"", "lm": b"", "user": ""}, "anonymous"),
            ({"nt": b"\1" * 30, "lm": b""}, "malformed nt response"),
            ({"nt": b"\1" * 16 + b"\2\2" + b"\0" * 40, "lm": b""}, "malformed nt response"),
        ]
        for fields, reason in cases:
            with self.subTest(reason=reason, fields=fields):
                fields = dict({"user": "tester", "domain": "NOMVEX", "workstation": ""}, **fields)
                self.assertEqual(ntlm_proxy.verify_authenticate(fields, b"\0" * 8), reason)

    def test_challenge_message(self):
        challenge = parse_type2(ntlm_proxy.build_challenge(CLIENT_FLAGS, b"12345678"))
        self.assertEqual(challenge["challenge"], b"12345678")
        self.assertEqual(challenge["name"], "NOMVEX".encode("utf-16-le"))
        for flag in (ntlm_proxy.NEGOTIATE_UNICODE, ntlm_proxy.NEGOTIATE_NTLM,
                     ntlm_proxy.NEGOTIATE_EXTENDED_SESSIONSECURITY,
                     ntlm_proxy.NEGOTIATE_TARGET_INFO, ntlm_proxy.NEGOTIATE_KEY_EXCH):
            self.assertTrue(challenge["flags"] & flag, hex(flag))
        pairs = challenge["pairs"]
        self.assertEqual(sorted(pairs), [0, 1, 2, 3, 4, 7])
        self.assertEqual(pairs[2], "NOMVEX".encode("utf-16-le"))
        stamp = struct.unpack("<Q", pairs[7])[0] / 10_000_000 - 11644473600
        self.assertLess(abs(stamp - time.time()), 60)
        oem = parse_type2(ntlm_proxy.build_challenge(ntlm_proxy.NEGOTIATE_OEM, b"12345678"))
        self.assertEqual(oem["name"], b"NOMVEX")
        self.assertFalse(oem["flags"] & ntlm_proxy.NEGOTIATE_UNICODE)


class Handshake(unittest.TestCase):
    def test_full_handshake_then_the_connection_stays_authenticated(self):
        for proxy, word, scheme in (("ntlm", "NTLM", "ntlm"),
                                    ("negotiate", "Negotiate", "negotiate"),
                                    ("offers", "NTLM", "ntlm")):
            with self.subTest(proxy=proxy), Connection(proxy) as connection:
                status, headers, body = connection.request()
                self.assertEqual(status, 407)
                self.assertIn(word, headers["proxy-authenticate"])
                self.assertEqual(headers["proxy-connection"], ["keep-alive"])
                self.assertEqual(headers["connection"], ["keep-alive"])
                self.assertEqual(len(body), int(headers["content-length"][0]))

                status, headers, _ = connection.request(word + " " + b64(type1()))
                self.assertEqual(status, 407)
                self.assertEqual(len(headers["proxy-authenticate"]), 1)
                got_word, token = headers["proxy-authenticate"][0].split(" ")
                self.assertEqual(got_word, word)
                challenge = parse_type2(base64.b64decode(token))
                self.assertEqual(challenge["name"], "NOMVEX".encode("utf-16-le"))
                self.assertEqual(journal(proxy)[-1], scheme + " type1")

                answer = connection.request(word + " " + b64(type3(challenge)), body=b"x" * 1234)
                self.assertEqual(answer[0], 200)
                self.assertEqual(answer[2], expected_body("NOMVEX\\tester", scheme, 1234))
                self.assertEqual(journal(proxy)[-1], scheme + " type3 ok NOMVEX\\tester")
                # NTLM authenticates the connection, not the request.
                self.assertEqual(connection.request(body=b"")[2], expected_body(
                    "NOMVEX\\tester", scheme, 0))
            with Connection(proxy) as other:
                self.assertEqual(other.request()[0], 407)

    def test_names_are_compared_without_case_and_reported_as_sent(self):
        with Connection("ntlm") as connection:
            status, _, body = connection.handshake(user="TESTER", domain="nomvex")
            self.assertEqual(status, 200)
            self.assertEqual(body, expected_body("nomvex\\TESTER", "ntlm", 5))
        self.assertEqual(journal("ntlm")[-1], "ntlm type3 ok nomvex\\TESTER")
        with open(os.path.join(FOLDER, "journal.txt"), encoding="utf-8") as common:
            self.assertIn("ntlm type3 ok nomvex\\TESTER", common.read().splitlines())

    def test_refused_type3_gets_a_fresh_407_on_the_kept_connection(self):
        v1 = {"nt": b"\1" * 24}
        cases = [
            ({"password": "Пароль-2"}, "wrong password"),
            ({"password": "Парол"}, "wrong password"),
            ({"user": "other"}, "wrong user"),
            ({"domain": "WORKGROUP"}, "wrong domain"),
            (v1, "ntlmv1 not verifiable"),
        ]
        for proxy, word in (("ntlm", "NTLM"), ("negotiate", "Negotiate")):
            for type3_args, reason in cases:
                with self.subTest(proxy=proxy, reason=reason, args=type3_args), \
                        Connection(proxy) as connection:
                    status, headers, _ = connection.handshake(word, **type3_args)
                    self.assertEqual(status, 407)
                    self.assertEqual(headers["proxy-authenticate"], [word])
                    self.assertEqual(journal(proxy)[-1],
                                     "%s type3 bad %s" % (word.lower(), reason))
                    self.assertEqual(connection.request()[0], 407)  # still open

    def test_type3_needs_the_challenge_of_its_own_connection(self):
        with Connection("ntlm") as first:
            status, headers, _ = first.request("NTLM " + b64(type1()))
            challenge = parse_type2(base64.b64decode(headers["proxy-authenticate"][0][5:]))
            with Connection("ntlm") as second:
                status, headers, _ = second.request("NTLM " + b64(type3(challenge)))
                self.assertEqual(status, 407)
                self.assertEqual(headers["proxy-authenticate"], ["NTLM"])
            self.assertEqual(journal("ntlm")[-1], "ntlm type3 bad no challenge on this connection")
            # The challenge serves one Type 3 only.
            self.assertEqual(first.request("NTLM " + b64(type3(challenge)))[0], 200)
            self.assertEqual(first.request("NTLM " + b64(type3(challenge)))[0], 407)
            self.assertEqual(journal("ntlm")[-1], "ntlm type3 bad no challenge on this connection")

    def test_unusable_tokens(self):
        spnego = b"\x60\x28\x06\x06\x2b\x06\x01\x05\x05\x02" + b"\0" * 32
        cases = [
            ("negotiate", "Negotiate " + b64(spnego), "negotiate bad spnego not supported"),
            ("ntlm", "NTLM ***", "ntlm bad token not base64"),
            ("ntlm", "NTLM " + b64(b"NOTNTLM\0" + b"\0" * 30), "ntlm bad not ntlmssp"),
            ("ntlm", "NTLM " + b64(b"NTLMSSP\0\3\0\0\0" + b"\0" * 10), "ntlm bad short type3"),
            ("ntlm", "NTLM " + b64(b"NTLMSSP\0\3\0\0\0" + b"\xff" * 60),
             "ntlm bad field out of bounds"),
            ("ntlm", "NTLM " + b64(b"NTLMSSP\0\7\0\0\0" + b"\0" * 30),
             "ntlm bad unexpected message type 7"),
            ("ntlm", "Basic " + b64(("tester:" + PASSWORD).encode()),
             "basic bad scheme not offered"),
            ("negotiate", "NTLM " + b64(type1()), "ntlm bad scheme not offered"),
        ]
        for proxy, auth, line in cases:
            with self.subTest(auth=auth), Connection(proxy) as connection:
                status, headers, _ = connection.request(auth)
                self.assertEqual(status, 407)
                self.assertEqual(journal(proxy)[-1], line)
                self.assertEqual(connection.request()[0], 407)

    def test_dropper_closes_after_the_challenge(self):
        with Connection("dropper") as connection:
            status, headers, _ = connection.request()
            self.assertEqual((status, headers["connection"]), (407, ["keep-alive"]))
            status, headers, _ = connection.request("NTLM " + b64(type1()))
            self.assertEqual(status, 407)
            self.assertEqual(headers["connection"], ["close"])
            self.assertEqual(headers["proxy-connection"], ["close"])
            parse_type2(base64.b64decode(headers["proxy-authenticate"][0][5:]))
            self.assertTrue(connection.at_eof())
        self.assertEqual(journal("dropper")[-1], "ntlm type1")


class Offers(unittest.TestCase):
    def basic(self, user, password):
        return "Basic " + b64(("%s:%s" % (user, password)).encode())

    def test_both_schemes_are_offered(self):
        with Connection("offers") as connection:
            status, headers, _ = connection.request()
            self.assertEqual(status, 407)
            self.assertEqual(headers["proxy-authenticate"], ["NTLM", 'Basic realm="nomvex"'])

    def test_basic(self):
        cases = [
            ("tester", PASSWORD, 200, "basic ok tester"),
            ("NOMVEX\\Tester", PASSWORD, 200, "basic ok NOMVEX\\Tester"),
            ("tester", "Пароль-2", 407, "basic bad wrong password"),
            ("somebody", PASSWORD, 407, "basic bad wrong user"),
            ("OTHER\\tester", PASSWORD, 407, "basic bad wrong user"),
        ]
        for user, password, status, line in cases:
            with self.subTest(user=user, password=password), Connection("offers") as connection:
                answer = connection.request(self.basic(user, password), body=b"abc")
                self.assertEqual(answer[0], status)
                self.assertEqual(journal("offers")[-1], line)
                if status == 200:
                    self.assertEqual(answer[2], expected_body(user, "basic", 3))
                    # Basic authorises one request only.
                    self.assertEqual(connection.request()[0], 407)
                else:
                    self.assertEqual(answer[1]["proxy-authenticate"],
                                     ["NTLM", 'Basic realm="nomvex"'])
        with Connection("offers") as connection:
            self.assertEqual(connection.request("Basic ***")[0], 407)
            self.assertEqual(journal("offers")[-1], "basic bad token")


class Echo:
    """A loopback server that sends back what it gets."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            with client:
                while data := client.recv(65536):
                    client.sendall(data)

    def close(self):
        self.listener.close()


class Requests(unittest.TestCase):
    def authenticated(self, proxy="ntlm"):
        connection = Connection(proxy)
        self.assertEqual(connection.handshake()[0], 200)
        return connection

    def test_connect_relays_to_loopback_targets(self):
        echo = Echo()
        try:
            for host in ("127.0.0.1", "localhost", "LocalHost"):
                with self.subTest(host=host), Connection("ntlm") as connection:
                    target = "%s:%d" % (host, echo.port)
                    status, headers, _ = connection.request(
                        "NTLM " + b64(type1()), method="CONNECT", target=target)
                    challenge = parse_type2(base64.b64decode(
                        headers["proxy-authenticate"][0][5:]))
                    connection.send(("CONNECT %s HTTP/1.0\r\nProxy-Authorization: NTLM %s\r\n\r\n"
                                     % (target, b64(type3(challenge)))).encode())
                    self.assertEqual(connection.reader.readline(),
                                     b"HTTP/1.1 200 Connection established\r\n")
                    self.assertEqual(connection.reader.readline(), b"\r\n")
                    payload = os.urandom(100_000)
                    connection.send(payload)
                    connection.sock.shutdown(socket.SHUT_WR)
                    self.assertEqual(connection.reader.read(), payload)
        finally:
            echo.close()

    def test_connect_refuses_other_targets_without_connecting(self):
        for target in ("192.0.2.1:443", "example.com:443", "127.0.0.2:80",
                       "localhost.example:80", "127.0.0.1:99999", "127.0.0.1:0", "127.0.0.1"):
            with self.subTest(target=target), self.authenticated() as connection:
                started = time.monotonic()
                status, headers, _ = connection.request(method="CONNECT", target=target)
                self.assertEqual(status, 403)
                self.assertLess(time.monotonic() - started, 2)
                self.assertTrue(connection.at_eof())

    def test_connect_to_a_closed_port(self):
        closed = socket.create_server(("127.0.0.1", 0))
        port = closed.getsockname()[1]
        closed.close()
        with self.authenticated() as connection:
            status, _, _ = connection.request(method="CONNECT", target="127.0.0.1:%d" % port)
            self.assertEqual(status, 502)

    def test_persistence_after_authentication(self):
        cases = [
            ("HTTP/1.0", (), "close"),
            ("HTTP/1.0", ("Proxy-Connection: keep-alive",), "keep-alive"),
            ("HTTP/1.0", ("Connection: Keep-Alive",), "keep-alive"),
            ("HTTP/1.1", (), "keep-alive"),
            ("HTTP/1.1", ("Connection: close",), "close"),
        ]
        for version, headers, connection_header in cases:
            with self.subTest(version=version, headers=headers), \
                    self.authenticated() as connection:
                status, answer, body = connection.request(version=version, headers=headers,
                                                          body=b"12")
                self.assertEqual(status, 200)
                self.assertEqual(answer["connection"], [connection_header])
                self.assertEqual(body, expected_body("NOMVEX\\tester", "ntlm", 2))
                if connection_header == "close":
                    self.assertTrue(connection.at_eof())
                else:
                    self.assertEqual(connection.request()[0], 200)

    def test_expect_continue(self):
        with self.authenticated() as connection:
            connection.send(b"POST http://127.0.0.1/ HTTP/1.1\r\nContent-Length: 3\r\n"
                            b"Expect: 100-continue\r\n\r\n")
            self.assertEqual(connection.response()[0], 100)
            connection.send(b"abc")
            self.assertEqual(connection.response()[2], expected_body("NOMVEX\\tester", "ntlm", 3))

    def test_origin_form_is_not_a_proxy_request(self):
        with self.authenticated() as connection:
            self.assertEqual(connection.request(target="/echo")[0], 400)
            self.assertTrue(connection.at_eof())

    def test_garbage_gets_400_and_close(self):
        cases = [
            b"\x00\x01\x02\xff\r\n\r\n",
            b"GET\r\n\r\n",
            b"GET http://127.0.0.1/ HTTP/2.0\r\n\r\n",
            b"POST http://127.0.0.1/ HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
            b"POST http://127.0.0.1/ HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
            b"POST http://127.0.0.1/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
            b"POST http://127.0.0.1/ HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n",
            b"GET http://127.0.0.1/ HTTP/1.1\r\nNo colon here\r\n\r\n",
            b"GET http://127.0.0.1/ HTTP/1.1\r\nBad Name: x\r\n\r\n",
            b"GET http://127.0.0.1/" + b"a" * 10000 + b" HTTP/1.1\r\n\r\n",
            b"GET http://127.0.0.1/ HTTP/1.1\r\n" + b"X-A: b\r\n" * 200 + b"\r\n",
        ]
        for data in cases:
            with self.subTest(data=data[:60]), Connection("ntlm") as connection:
                connection.send(data)
                self.assertEqual(connection.response()[0], 400)
                self.assertTrue(connection.at_eof())
        with Connection("ntlm") as connection:  # the proxy lives on
            self.assertEqual(connection.request()[0], 407)


if __name__ == "__main__":
    unittest.main(verbosity=2)
