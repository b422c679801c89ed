"""Scenario support for the processing's tests: the gateway simulator on free
loopback ports, a scripted session of the stand-in over one build of the
processing, and what the gateway received.

The programs come from the environment (ctest sets them):
BSL_RUN (the stand-in's runner), NOMVEX_GATEWAY (the simulator),
MAKE_TEST_CA (scripts/make-test-ca.sh), NOMVEX_ADDIN (the native add-in
module, for the builds that load it).
"""
import http.server
import json
import os
import queue
import shutil
import signal
import ssl
import subprocess
import tempfile
import threading
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ONEC = os.path.dirname(HERE)
DEMO_INFOBASE = os.path.join(ONEC, "..", "host", "tests", "infobase", "demo.json")
PROCESSING_NAME = "ОтправкаСМС"

_certs = None


def _program(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError("%s is not set: run the tests through ctest" % name)
    return value


def test_certificates():
    """The test CA and the server certificate for 127.0.0.1, made once per process."""
    global _certs
    if _certs is None:
        folder = tempfile.mkdtemp(prefix="onec-certs-")
        subprocess.run(["bash", _program("MAKE_TEST_CA"), folder], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _certs = folder
    return _certs


class Request:
    """One request the gateway received: its path and the children of "data"."""

    def __init__(self, endpoint, target, body):
        self.endpoint = endpoint
        self.target = target
        self.body = body
        root = ET.fromstring(body.encode("utf-8")) if body.strip() else None
        self.root = root.tag if root is not None else None
        self.elements = [] if root is None else [
            (child.tag, dict(child.attrib), child.text or "") for child in root]

    def names(self):
        return [name for name, _, _ in self.elements]

    def value(self, name):
        for element, _, text in self.elements:
            if element == name:
                return text
        return None

    def recipients(self):
        """(number, text) of every "to", in order."""
        return [(attrs.get("number"), text) for name, attrs, text in self.elements if name == "to"]

    def __repr__(self):
        return "Request(%s %s %r)" % (self.endpoint, self.target, self.elements)


class Gateway:
    """One gateway simulator on free loopback ports with the test certificate."""

    def __init__(self, *extra_args):
        args = [_program("NOMVEX_GATEWAY"), "--tls-dir", test_certificates(),
                "--transport-port", "0", "--account-port", "0"] + list(extra_args)
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l.strip()) for l in self.process.stdout],
                         daemon=True).start()
        seen = []
        while "ready" not in seen:
            try:
                seen.append(lines.get(timeout=30))
            except queue.Empty:
                self.process.kill()
                raise RuntimeError("gateway did not start: %r" % seen)
        transport = next(l.split()[1] for l in seen if l.startswith("transport "))
        account = next(l.split()[1] for l in seen if l.startswith("account "))
        self.transport_port = urllib.parse.urlsplit(transport).port
        self.account_port = urllib.parse.urlsplit(account).port

    @property
    def transport_host(self):
        """The transport endpoint as the processing's setting: host:port."""
        return "127.0.0.1:%d" % self.transport_port

    @property
    def account_host(self):
        return "127.0.0.1:%d" % self.account_port

    def _control(self, path, method="POST"):
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.account_port, path),
                                         data=b"" if method == "POST" else None, method=method)
        with urllib.request.urlopen(request, timeout=20) as answer:
            return answer.read().decode("utf-8")

    def reset(self):
        self._control("/_control/reset")

    def arm(self, path, kind, **options):
        query = urllib.parse.urlencode(dict(path=path, kind=kind, **options))
        self._control("/_control/fault?" + query)

    def journal(self):
        """The requests received since the last reset, in order."""
        root = ET.fromstring(self._control("/_control/journal", method="GET"))
        requests = []
        for r in root.findall("request"):
            body = r.find("body")
            text = body.text or "" if body is not None else ""
            requests.append(Request(r.get("endpoint"), r.get("target"), text))
        return requests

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


def processing_folder(build):
    return os.path.join(ONEC, build)


# Where sessions open the processing: its source folder, or its built
# Pelorin.epf (NOMVEX_EPF_DIR/<build>/Pelorin.epf) copied into the package
# folder, as the installer puts it there. test_packed switches it on.
OPEN_PACKED = False


def packed_file(build):
    folder = os.environ.get("NOMVEX_EPF_DIR")
    if not folder:
        raise SessionFailed("NOMVEX_EPF_DIR is not set: the built Pelorin.epf files are needed")
    path = os.path.join(folder, build, "Pelorin.epf")
    if not os.path.isfile(path):
        raise SessionFailed("no built processing file " + path)
    return path


class SessionFailed(Exception):
    pass


def run_session(build, steps, answers=(), client="ordinary", saved=None, infobase=None,
                now="2024-03-15T10:30:00", user="Оператор", settings_file=None,
                with_addin=False, extra=None, packed=None):
    """Runs one scripted session; returns (transcript without the end event, end event).

    with_addin puts the native add-in beside the processing file, as the
    installer puts Nomvex.dll beside Pelorin.epf. packed (default
    OPEN_PACKED) opens the built Pelorin.epf from the package folder instead
    of the source folder; ИспользуемоеИмяФайла is then that file."""
    work = tempfile.mkdtemp(prefix="onec-session-")
    try:
        package = os.path.join(work, "package")
        os.mkdir(package)
        if with_addin:
            shutil.copy(_program("NOMVEX_ADDIN"), os.path.join(package, "Nomvex.dll"))
        processing = processing_folder(build)
        if OPEN_PACKED if packed is None else packed:
            processing = os.path.join(package, "Pelorin.epf")
            shutil.copy(packed_file(build), processing)
        session = {
            "processing": processing,
            "generation": build,
            "client": client,
            "infobase": os.path.abspath(infobase or DEMO_INFOBASE),
            "user": user,
            "now": now,
            "processingFile": package.replace("/", "\\") + "\\Pelorin.epf",
            "trustedCaFiles": [os.path.join(test_certificates(), "ca.pem")],
            "answers": list(answers),
            "steps": list(steps),
        }
        if processing.endswith(".epf"):
            # Opened from its file, the processing's ИспользуемоеИмяФайла is
            # that file, as the platform has it.
            del session["processingFile"]
        if saved is not None:
            session["saved"] = saved
        if settings_file is not None:
            session["settingsFile"] = settings_file
        session.update(extra or {})
        path = os.path.join(work, "session.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(session, f, ensure_ascii=False)
        result = subprocess.run([_program("BSL_RUN"), "session", path], capture_output=True,
                                text=True, timeout=900)
        try:
            transcript = json.loads(result.stdout) if result.stdout.strip() else []
        except json.JSONDecodeError:
            transcript = []
        if result.returncode != 0:
            raise SessionFailed("session failed (%d): %s\n%s" % (
                result.returncode, result.stderr.strip(),
                json.dumps(transcript, ensure_ascii=False, indent=1)[-4000:]))
        end = transcript[-1] if transcript and transcript[-1].get("event") == "end" else None
        return (transcript[:-1] if end else transcript), end
    finally:
        shutil.rmtree(work, ignore_errors=True)


# --- settings the person saved in an earlier run ---------------------------

def ordinary_saved(gateway, user="Оператор", **values):
    """Saved values of the ordinary forms: login, password and the gateway's addresses."""
    base = {"Поле_Логин": "demo", "Поле_Пароль": "demo-password",
            "РеквизитСерверОтправки": gateway.transport_host,
            "РеквизитСерверАккаунта": gateway.account_host}
    base.update(values)
    return {user: {"values": base}}


def managed_saved(gateway, user="Оператор", **values):
    """The managed form's settings structure, in the common settings storage."""
    structure = {"Логин": "demo", "Пароль": "demo-password",
                 "СерверОтправки": gateway.transport_host,
                 "СерверАккаунта": gateway.account_host}
    structure.update(values)
    return {user: {"common": [{"object": "Pelorin", "settings": "НастройкиОтправки",
                               "value": {"internal": internal_form(structure)}}]}}


def internal_form(value):
    """A Python value in the stand-in's internal string form: str, bool, int or
    float, None (Неопределено), list (Массив), dict (Структура)."""
    def quoted(text):
        return '"' + text.replace('"', '""') + '"'
    if value is None:
        return '{"U"}'
    if isinstance(value, bool):
        return '{"B",%d}' % int(value)
    if isinstance(value, (int, float)):
        return '{"N",%s}' % value
    if isinstance(value, str):
        return '{"S",%s}' % quoted(value)
    if isinstance(value, list):
        return '{"A"' + "".join("," + internal_form(v) for v in value) + "}"
    if isinstance(value, dict):
        return '{"St"' + "".join(",{%s,%s}" % (quoted(k), internal_form(v))
                                  for k, v in value.items()) + "}"
    raise TypeError("no internal form for %r" % (value,))


# Columns of ТзСправочник as the ordinary forms save it under "ТзСправ";
# 8.1 has no tabular-section phone.
SOURCE_COLUMNS = ["ИмяСправочника", "ПолеСФИО", "ТелефонВРегистре", "ИмяРегистрСведений",
                  "ПолеСНомеромТелефона", "ПолеСДатойРождения", "ПолеСПолом", "Активный",
                  "СвязьПоПолю", "ТелефонВТаблице", "ИмяТаблицы"]
SOURCE_COLUMNS_81 = SOURCE_COLUMNS[:9]
_SOURCE_FLAGS = {"ТелефонВРегистре", "Активный", "ТелефонВТаблице"}


def sources_text(rows, columns=SOURCE_COLUMNS):
    """Recipient sources (dicts by column; missing columns empty or Ложь) as a
    value table in internal string form: the text the ordinary forms save
    under "ТзСправ"."""
    return value_table_internal(columns, [
        [r.get(c, False if c in _SOURCE_FLAGS else "") for c in columns] for r in rows])


class FixedAnswerServer:
    """A server on loopback answering one path with a fixed XML body (answers
    the simulator never gives), or with a list of bodies one request after
    another, the last one repeated; HTTPS with the test certificate unless
    tls=False. Use as a context manager; .host is "127.0.0.1:port"."""

    def __init__(self, path, body, tls=True):
        bodies = [('<?xml version="1.0" encoding="UTF-8"?>' + b).encode("utf-8")
                  for b in ([body] if isinstance(body, str) else body)]

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length") or 0))
                found = self.path == path
                answer = bodies.pop(0) if found and len(bodies) > 1 else bodies[0]
                self.send_response(200 if found else 404)
                self.send_header("Content-Type", "text/xml; charset=utf-8")
                self.send_header("Content-Length", str(len(answer) if found else 0))
                self.end_headers()
                if found:
                    self.wfile.write(answer)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            certs = test_certificates()
            context.load_cert_chain(os.path.join(certs, "server.pem"),
                                    os.path.join(certs, "server.key"))
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.host = "127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


def closed_port_host():
    """ "127.0.0.1:port" where nothing listens (a transport failure)."""
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return "127.0.0.1:%d" % probe.getsockname()[1]


# --- reading the transcript --------------------------------------------------

def events(transcript, kind):
    return [e for e in transcript if e.get("event") == kind]


def status_lines(transcript, element):
    """The status line's texts and colours, in order: (text, colour or None)."""
    return [(e["text"], tuple(e["color"]) if e.get("color") else None)
            for e in transcript if e.get("event") == "label" and e.get("element") == element]


def last_status(transcript, element):
    lines = status_lines(transcript, element)
    return lines[-1] if lines else None


GREEN = (0, 128, 0)
RED = (255, 0, 0)
BLUE = (0, 0, 255)


def value_table_internal(columns, rows):
    """A ТаблицаЗначений in the internal string form: columns are names, rows
    are lists of Python values in column order (see internal_form)."""
    def quoted(text):
        return '"' + text.replace('"', '""') + '"'
    head = ",".join('{%s,"",0}' % quoted(c) for c in columns)
    body = ",".join("{" + ",".join(internal_form(v) for v in row) + "}" for row in rows)
    return '{"VT",{%s},{%s}}' % (head, body)


def value_list_internal(values):
    """A СписокЗначений of strings (each its own presentation) in the internal string form."""
    def quoted(text):
        return '"' + text.replace('"', '""') + '"'
    return '{"VL"' + "".join(',{%s,%s,0}' % (internal_form(v), quoted(v)) for v in values) + "}"
