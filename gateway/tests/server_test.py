#!/usr/bin/env python3
"""The gateway simulator as a running program: both listeners on loopback,
TLS with the test CA, the operations over the wire, the scripted faults, the
journal and the control requests.

usage: server_test.py GATEWAY_BINARY MAKE_TEST_CA_SCRIPT
"""
import http.client
import os
import queue
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import warnings
import xml.etree.ElementTree as ET

GATEWAY = None
MAKE_CA = None
CERTS = None

ENVELOPE = "<login>demo</login><password>demo-password</password><app>1C</app>"
SEND_ELEMENTS = ('<source>Nomvex</source><action>{action}</action><channel>0</channel>'
                 '<text>Привет</text><to number="+79990000001"/><to number="+79990000002"/>')


class Gateway:
    """One gateway process on free loopback ports."""

    def __init__(self, *extra_args, journal_dir=None):
        args = [GATEWAY, "--tls-dir", CERTS, "--transport-port", "0", "--account-port", "0"]
        if journal_dir:
            args += ["--journal-dir", journal_dir]
        args += list(extra_args)
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        # Lines arrive through a thread so that a gateway that never gets
        # ready cannot block the test.
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l.strip()) for l in self.process.stdout],
                         daemon=True).start()
        self.lines = []
        while "ready" not in self.lines:
            try:
                self.lines.append(lines.get(timeout=30))
            except queue.Empty:
                self.process.kill()
                _, errors = self.process.communicate()
                raise RuntimeError("gateway did not start: %r %s" % (self.lines, errors))
        self.transport_url = next(l.split()[1] for l in self.lines if l.startswith("transport "))
        self.account_url = next(l.split()[1] for l in self.lines if l.startswith("account "))
        self.transport_port = urllib.parse.urlsplit(self.transport_url).port
        self.account_port = urllib.parse.urlsplit(self.account_url).port

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode


def client_context(cafile=None):
    context = ssl.create_default_context(cafile=cafile or os.path.join(CERTS, "ca.pem"))
    return context


def exchange(gateway, endpoint, path, body=b"", method="POST", timeout=20, host="127.0.0.1",
             headers=None):
    """Returns (status, reason, headers, body) of one request."""
    if isinstance(body, str):
        body = body.encode("utf-8")
    if endpoint == "transport":
        connection = http.client.HTTPSConnection(host, gateway.transport_port, timeout=timeout,
                                                 context=client_context())
    else:
        connection = http.client.HTTPConnection(host, gateway.account_port, timeout=timeout)
    try:
        connection.request(method, path, body=body if method != "GET" else None,
                           headers=headers or {})
        response = connection.getresponse()
        return response.status, response.reason, response.headers, response.read()
    finally:
        connection.close()


def control(gateway, command, **params):
    query = urllib.parse.urlencode(params)
    return exchange(gateway, "account", "/_control/" + command + ("?" + query if query else ""),
                    method="GET" if command == "journal" else "POST")


def answer_of(body):
    root = ET.fromstring(body)
    assert root.tag == "data", body
    return root


def journal(gateway):
    status, _, _, body = control(gateway, "journal")
    assert status == 200
    return ET.fromstring(body).findall("request")


class ServerTest(unittest.TestCase):
    gateway = None
    journal_dir = None

    @classmethod
    def setUpClass(cls):
        cls.journal_dir = tempfile.mkdtemp(prefix="gateway-journal-")
        cls.gateway = Gateway(journal_dir=cls.journal_dir)

    @classmethod
    def tearDownClass(cls):
        cls.gateway.stop()

    def setUp(self):
        self.assertEqual(control(self.gateway, "reset")[0], 200)

    def post(self, endpoint, path, elements="", **kwargs):
        return exchange(self.gateway, endpoint, path, "<data>" + ENVELOPE + elements + "</data>",
                        **kwargs)

    def test_prints_both_endpoints_on_loopback(self):
        self.assertRegex(self.gateway.transport_url, r"^https://127\.0\.0\.1:\d+/$")
        self.assertRegex(self.gateway.account_url, r"^http://127\.0\.0\.1:\d+/$")

    def test_answers_every_operation_on_its_endpoint(self):
        cases = [
            ("transport", "/balance.xml", "", "account", "1500.00"),
            ("transport", "/source.xml", "", "source/value", "Nomvex"),
            ("transport", "/report.xml", "", "sms/smsid", "1001"),
            ("transport", "/report.xml", "<smsid>1001</smsid>", "detail/delivered/number",
             "+79001110001"),
            ("transport", "/payment.xml", "<start>2026-11-01</start><stop>2026-11-30</stop>",
             "payment/sum", "750.50"),
            ("transport", "/send.xml", SEND_ELEMENTS.format(action="check"), "priceOfSending",
             "3.00"),
            ("transport", "/send.xml", SEND_ELEMENTS.format(action="send"), "allRecivers", "2"),
            ("account", "/API/XML/receivedArenda.php", "<actual>1</actual>", "source/value",
             "+79005550001"),
            ("account", "/API/XML/receivedSms.php", "<number>+79005550002</number>",
             "payment/descr", "СТОП"),
        ]
        for endpoint, path, elements, element, text in cases:
            with self.subTest(path=path, elements=elements):
                status, _, headers, body = self.post(endpoint, path, elements)
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], "text/xml; charset=utf-8")
                self.assertTrue(body.startswith(b'<?xml version="1.0" encoding="UTF-8"?>'))
                root = answer_of(body)
                self.assertEqual(root.findtext("code"), "1")
                self.assertEqual(root.findtext(element), text)

    def test_a_path_on_the_wrong_endpoint_is_not_found(self):
        for endpoint, path in [("account", "/balance.xml"),
                               ("transport", "/API/XML/receivedSms.php"),
                               ("transport", "/nothing.xml")]:
            with self.subTest(endpoint=endpoint, path=path):
                self.assertEqual(self.post(endpoint, path)[0], 404)

    def test_refusals_carry_code_and_descr(self):
        cases = [
            ("<data><login>demo</login><password>wrong</password><app>1C</app></data>",
             "4", "Неверный логин или пароль"),
            ("<data><login>demo</login><password>demo-password</password><app>1S</app></data>",
             "5", "Неизвестное приложение"),
            ("<data><login>demo</login><app>1C</app></data>", "3",
             "Не указан элемент password (на его месте app)"),
            ("не XML", "2", "Неверный формат запроса"),
        ]
        for body, code, descr in cases:
            with self.subTest(code=code):
                status, _, _, answer = exchange(self.gateway, "transport", "/balance.xml", body)
                self.assertEqual(status, 200)
                root = answer_of(answer)
                self.assertEqual([child.tag for child in root], ["code", "descr"])
                self.assertEqual(root.findtext("code"), code)
                self.assertEqual(root.findtext("descr"), descr)
        status, _, _, answer = self.post("transport", "/send.xml",
                                         "<source>Nomvex</source><action>send</action>"
                                         "<channel>0</channel><text>Привет</text>")
        self.assertEqual(answer_of(answer).findtext("code"), "6")

    def test_state_lives_across_requests_until_reset(self):
        self.post("transport", "/send.xml", SEND_ELEMENTS.format(action="send"))
        balance = answer_of(self.post("transport", "/balance.xml")[3]).findtext("account")
        self.assertEqual(balance, "1497.00")
        control(self.gateway, "reset")
        balance = answer_of(self.post("transport", "/balance.xml")[3]).findtext("account")
        self.assertEqual(balance, "1500.00")

    def test_certificate_holds_for_the_address_and_localhost(self):
        for host in ["127.0.0.1", "localhost"]:
            with self.subTest(host=host):
                status, _, _, _ = self.post("transport", "/balance.xml", host=host)
                self.assertEqual(status, 200)

    def test_transport_endpoint_speaks_only_tls(self):
        with socket.create_connection(("127.0.0.1", self.gateway.transport_port), timeout=20) as s:
            s.sendall(b"POST /balance.xml HTTP/1.0\r\nContent-Length: 0\r\n\r\n")
            received = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                received += chunk
        self.assertNotIn(b"HTTP/1.", received)

    def test_answers_an_http_1_0_post_and_closes(self):
        body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><data>" + ENVELOPE + "</data>").encode()
        request = (b"POST /balance.xml HTTP/1.0\r\nHost: 127.0.0.1:%d\r\nContent-Length: %d\r\n"
                   b"Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                   b"User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"
                   % (self.gateway.transport_port, len(body))) + body
        raw = socket.create_connection(("127.0.0.1", self.gateway.transport_port), timeout=20)
        with client_context().wrap_socket(raw, server_hostname="127.0.0.1") as s:
            s.sendall(request)
            received = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                received += chunk
        head, _, answer = received.partition(b"\r\n\r\n")
        self.assertTrue(head.startswith(b"HTTP/1.1 200 OK\r\n"), head)
        self.assertEqual(answer_of(answer).findtext("account"), "1500.00")

    def test_journal_records_what_arrived_byte_for_byte(self):
        body = "<data>" + ENVELOPE + "<x>\u00a0я</x></data>"
        exchange(self.gateway, "transport", "/balance.xml?q=1", body,
                 headers={"User-Agent": "Mozilla/3.0 (compatible; Indy Library)"})
        exchange(self.gateway, "account", "/API/XML/receivedSms.php", b"\x00\xff")
        first, second = journal(self.gateway)
        self.assertEqual((first.get("endpoint"), first.get("method"), first.get("target")),
                         ("transport", "POST", "/balance.xml?q=1"))
        headers = {h.get("name"): h.text for h in first.findall("header")}
        self.assertEqual(headers["User-Agent"], "Mozilla/3.0 (compatible; Indy Library)")
        self.assertEqual(first.find("body").get("encoding"), "text")
        self.assertEqual(first.findtext("body"), body)
        self.assertEqual(second.get("endpoint"), "account")
        self.assertEqual(second.find("body").get("encoding"), "base64")
        self.assertEqual(second.findtext("body"), "AP8=")
        files = sorted(os.listdir(self.journal_dir))
        with open(os.path.join(self.journal_dir, files[-2]), "rb") as f:
            self.assertTrue(f.read().endswith(body.encode("utf-8")))
        self.assertTrue(files[-1].endswith("-POST-_API_XML_receivedSms.php.http"), files[-1])

    def test_armed_faults(self):
        cases = [
            # kind params, expected status, expected body check
            ({"kind": "500"}, 500, lambda b, h: self.assertEqual(b, b"status 500\n")),
            ({"kind": "status", "status": "404", "body": "нет"}, 404,
             lambda b, h: self.assertEqual(b.decode(), "нет")),
            ({"kind": "not-xml"}, 200,
             lambda b, h: self.assertRaises(ET.ParseError, ET.fromstring, b)),
            ({"kind": "empty"}, 200,
             lambda b, h: (self.assertEqual(b, b""), self.assertEqual(h["Content-Length"], "0"))),
            ({"kind": "302", "location": "/balance.xml"}, 302,
             lambda b, h: self.assertEqual(h["Location"], "/balance.xml")),
            ({"kind": "303", "location": "http://127.0.0.1:1/x"}, 303,
             lambda b, h: self.assertEqual(h["Location"], "http://127.0.0.1:1/x")),
            ({"kind": "redirect", "status": "307"}, 307,
             lambda b, h: self.assertEqual(h["Location"], "/balance.xml")),
            ({"kind": "answer", "header": "Set-Cookie: session=42; Path=/"}, 200,
             lambda b, h: (self.assertEqual(h["Set-Cookie"], "session=42; Path=/"),
                           self.assertEqual(answer_of(b).findtext("code"), "1"))),
        ]
        for params, status, check in cases:
            with self.subTest(params=params):
                control(self.gateway, "clear")
                self.assertEqual(control(self.gateway, "fault", path="/balance.xml", times="1",
                                         **params)[0], 200)
                got_status, _, headers, body = self.post("transport", "/balance.xml")
                self.assertEqual(got_status, status)
                check(body, headers)
                # used up: the next request gets the normal answer
                self.assertEqual(self.post("transport", "/balance.xml")[0], 200)
                self.assertEqual(journal(self.gateway)[0].get("fault") != "", True)

    def test_fault_for_every_path_and_exact_path_first(self):
        control(self.gateway, "fault", path="*", kind="500")
        control(self.gateway, "fault", path="/source.xml", kind="empty")
        self.assertEqual(self.post("transport", "/balance.xml")[0], 500)
        self.assertEqual(self.post("account", "/API/XML/receivedSms.php")[0], 500)
        self.assertEqual(self.post("transport", "/source.xml")[3], b"")
        control(self.gateway, "clear")
        self.assertEqual(self.post("transport", "/balance.xml")[0], 200)

    def test_slow_answer_outlasts_a_short_client_timeout(self):
        control(self.gateway, "fault", path="/balance.xml", kind="slow", delay_ms="3000",
                times="1")
        with self.assertRaises(TimeoutError):
            self.post("transport", "/balance.xml", timeout=0.5)
        # the server is not blocked by it
        self.assertEqual(self.post("account", "/API/XML/receivedSms.php")[0], 200)

    def test_dropped_connection_sends_nothing(self):
        for endpoint, path in [("transport", "/balance.xml"),
                               ("account", "/API/XML/receivedSms.php")]:
            with self.subTest(endpoint=endpoint):
                control(self.gateway, "fault", path=path, kind="drop", times="1")
                with self.assertRaises((http.client.RemoteDisconnected, ConnectionError,
                                        ssl.SSLError)):
                    self.post(endpoint, path)
                self.assertEqual(self.post(endpoint, path)[0], 200)

    def test_truncated_answer_stops_halfway(self):
        for endpoint, path in [("transport", "/balance.xml"),
                               ("account", "/API/XML/receivedSms.php")]:
            with self.subTest(endpoint=endpoint):
                control(self.gateway, "fault", path=path, kind="truncate", times="1")
                with self.assertRaises(http.client.IncompleteRead) as caught:
                    self.post(endpoint, path)
                self.assertGreater(len(caught.exception.partial), 0)
                self.assertGreater(caught.exception.expected, 0)

    def test_fault_paths_need_no_control_request(self):
        cases = [
            ("/fault/500", 500, None),
            ("/fault/empty", 200, b""),
            ("/fault/302?location=/balance.xml", 302, None),
            ("/fault/303", 303, None),
            ("/fault/slow?delay_ms=10", 200, None),
        ]
        for endpoint in ["transport", "account"]:
            for path, status, body in cases:
                with self.subTest(endpoint=endpoint, path=path):
                    got_status, _, headers, got_body = exchange(self.gateway, endpoint, path, "x")
                    self.assertEqual(got_status, status)
                    if body is not None:
                        self.assertEqual(got_body, body)
                    if status in (302, 303):
                        self.assertEqual(headers["Location"], "/balance.xml")
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            exchange(self.gateway, "account", "/fault/drop", "x")
        self.assertEqual(exchange(self.gateway, "account", "/fault/explode", "x")[0], 400)

    def test_a_redirected_request_arrives_as_sent(self):
        # what a client following a 303 (GET) and a 302 (POST again) leaves in the journal
        exchange(self.gateway, "transport", "/balance.xml", method="GET")
        self.post("transport", "/balance.xml")
        get, post = journal(self.gateway)
        self.assertEqual((get.get("method"), get.find("body").get("size")), ("GET", "0"))
        self.assertEqual(post.get("method"), "POST")

    def test_control_requests_are_checked(self):
        self.assertEqual(control(self.gateway, "fault", path="/x", kind="explode")[0], 400)
        self.assertEqual(control(self.gateway, "fault", kind="500")[0], 400)
        self.assertEqual(control(self.gateway, "fault", path="/x", kind="slow",
                                 delay_ms="soon")[0], 400)
        self.assertEqual(control(self.gateway, "launch")[0], 404)
        self.assertEqual(exchange(self.gateway, "account", "/_control/reset", method="GET")[0], 405)


class TlsVersionTest(unittest.TestCase):
    def test_offers_only_the_versions_asked_for(self):
        gateway = Gateway("--tls-min", "1.1", "--tls-max", "1.1")
        try:
            strict = client_context()
            strict.minimum_version = ssl.TLSVersion.TLSv1_2
            with self.assertRaises(ssl.SSLError):
                with socket.create_connection(("127.0.0.1", gateway.transport_port)) as raw:
                    strict.wrap_socket(raw, server_hostname="127.0.0.1")
            lenient = client_context()
            with warnings.catch_warnings():  # the old version is the point here
                warnings.simplefilter("ignore", DeprecationWarning)
                lenient.minimum_version = ssl.TLSVersion.TLSv1_1
            lenient.set_ciphers("DEFAULT:@SECLEVEL=0")
            with socket.create_connection(("127.0.0.1", gateway.transport_port)) as raw:
                with lenient.wrap_socket(raw, server_hostname="127.0.0.1") as s:
                    self.assertEqual(s.version(), "TLSv1.1")
        finally:
            self.assertEqual(gateway.stop(), 0)

    def test_certificates_for_the_failure_cases(self):
        cases = [("wrong-host", "certificate verify failed: IP address mismatch"),
                 ("untrusted", "certificate verify failed: self-signed certificate in certificate chain")]
        for name, message in cases:
            with self.subTest(name=name):
                gateway = Gateway("--cert", os.path.join(CERTS, name + ".pem"),
                                  "--key", os.path.join(CERTS, name + ".key"))
                try:
                    with self.assertRaises(ssl.SSLCertVerificationError) as caught:
                        exchange(gateway, "transport", "/balance.xml")
                    self.assertIn(message, str(caught.exception))
                finally:
                    gateway.stop()


class LifecycleTest(unittest.TestCase):
    def test_sigterm_ends_it_promptly_even_during_a_slow_answer(self):
        gateway = Gateway()
        control(gateway, "fault", path="*", kind="slow", delay_ms="600000")
        raw = socket.create_connection(("127.0.0.1", gateway.account_port))
        raw.sendall(b"POST /API/XML/receivedSms.php HTTP/1.0\r\nContent-Length: 0\r\n\r\n")
        time.sleep(0.3)  # let the request reach its handler
        started = time.monotonic()
        self.assertEqual(gateway.stop(), 0)
        self.assertLess(time.monotonic() - started, 15)
        raw.close()

    def test_a_taken_port_is_reported(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            result = subprocess.run([GATEWAY, "--tls-dir", CERTS, "--transport-port", str(port),
                                     "--account-port", "0"], capture_output=True, text=True,
                                    timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot listen on 127.0.0.1:%d for the transport endpoint" % port,
                      result.stderr)

    def test_bad_arguments_and_missing_files_are_reported(self):
        cases = [
            (["--transport-port", "x", "--tls-dir", "/nonexistent"], "is not a port number"),
            (["--tls-dir", "/nonexistent"], "cannot use the TLS certificate"),
            (["--tls-dir", CERTS, "--data", "/nonexistent.xml"],
             "/nonexistent.xml: cannot open the gateway data file"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = subprocess.run([GATEWAY] + args, capture_output=True, text=True,
                                        timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)


def main():
    global GATEWAY, MAKE_CA, CERTS
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    GATEWAY, MAKE_CA = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="gateway-certs-") as folder:
        subprocess.run(["bash", MAKE_CA, folder], check=True, stdout=subprocess.DEVNULL)
        CERTS = folder
        program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
