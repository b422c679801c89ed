"""Answers and texts an attacker or an unlucky user could bring, tried on every
main form that reaches the gateway, and two mailings prepared at once.

The platform binding (the 8.3 ordinary main form, the managed main forms of
8.2 and 8.3) reads an answer whatever its root, bounds what reading it may
cost, and writes each request into a temporary file of its own only when the
request goes, removing it when the exchange ends. Every main form (the add-in
binding of 8.1 and the 8.2 ordinary form too) checks the user's fields for
characters XML 1.0 cannot carry before any request."""
import http.server
import os
import shutil
import ssl
import tempfile
import threading
import unittest
import xml.etree.ElementTree as ET
from dataclasses import dataclass, field

import onec_session as S
import onec_steps as st
from onec_steps import answer, command, press, setting

gateway = st.ModuleGateway()
setUpModule, tearDownModule = gateway.start, gateway.stop


@dataclass
class MainForm:
    """One main form as the person meets it: its build and client, its status
    line, the steps of a balance and of a mailing to extra numbers only, the
    element that holds each field and the shape of its saved settings."""
    name: str
    build: str
    client: str
    status: str
    balance: list
    send: list
    text: str
    sender: str
    only_extra: str
    extra_numbers: str
    login_key: str
    host_key: str
    addin: bool = False
    defaults: dict = field(default_factory=dict)

    def saved(self, **values):
        merged = dict(self.defaults, **values)
        if self.client == "managed":
            return S.managed_saved(gateway, **merged)
        return S.ordinary_saved(gateway, **merged)

    def mailing(self, text="Скидки!", sender="Магазин", numbers="+70000000001"):
        return [setting(self.sender, sender), setting(self.text, text),
                setting(self.only_extra, True), setting(self.extra_numbers, numbers)] + self.send

    def run(self, steps, answers=(), saved=None, **options):
        transcript, end = S.run_session(self.build, steps, answers, client=self.client,
                                        saved=saved if saved is not None else self.saved(),
                                        with_addin=self.addin, **options)
        st.no_script_errors(transcript)
        return transcript, end


def ordinary(build, addin):
    return MainForm("%s ordinary" % build, build, "ordinary", "СтатусСтрока",
                    [command("Баланс")], [command("Отправить")], "ТекстСМС", "ВыборПодпись",
                    "ОтправлятьТолькоДоп", "ДопНомера", "Поле_Логин", "РеквизитСерверОтправки",
                    addin=addin)


def managed(build):
    return MainForm("%s managed" % build, build, "managed", "ДекорацияСтатус",
                    [press("ФормаБаланс")], [press("ФормаОтправить")], "ПолеТекстСМС",
                    "ПолеПодпись", "ПолеОтправлятьТолькоНаДоп", "Поле_ДопНомера", "Логин",
                    "СерверОтправки")


PLATFORM_FORMS = [ordinary("8.3", False), managed("8.2"), managed("8.3")]
ADDIN_FORMS = [ordinary("8.1", True), ordinary("8.2", True)]


def balance_shown(transcript, form):
    return [t for t, c in S.status_lines(transcript, form.status) if t.startswith("Ваш баланс")]


class AnswerRoot(st.GatewayCase):
    gateway = gateway

    def test_any_root_carries_the_code(self):
        cases = [
            ("balance under another root", "/balance.xml",
             "<answer><code>1</code><account>5.00</account></answer>",
             ("Ваш баланс = 5.00", S.BLUE), []),
            ("refusal under another root", "/balance.xml",
             "<response><code>3</code><descr>Нет доступа</descr></response>",
             ("Нет доступа", S.RED), ["Нет доступа"]),
            ("no code under another root", "/balance.xml",
             "<html><body>Прокси</body></html>", ("Шлюз не вернул код ответа", S.RED), []),
        ]
        for form in PLATFORM_FORMS:
            for name, path, body, status, warned in cases:
                with self.subTest(form=form.name, case=name):
                    self.gateway.reset()
                    self.gateway.arm(path, **answer(body))
                    transcript, _ = form.run(form.balance)
                    self.assertEqual(S.last_status(transcript, form.status), status)
                    self.assertEqual(st.warnings(transcript), warned)

    def test_empty_answer_says_so(self):
        for form in PLATFORM_FORMS:
            with self.subTest(form.name):
                self.gateway.reset()
                self.gateway.arm("/balance.xml", "empty")
                transcript, _ = form.run(form.balance)
                self.assertEqual(S.last_status(transcript, form.status),
                                 ("Шлюз прислал пустой ответ", S.RED))


class AnswerBounds(unittest.TestCase):
    """Answers far beyond what the gateway sends are refused in the red line;
    within the bounds a text cut into many pieces is read whole."""

    def refused(self, form, body, text):
        with S.FixedAnswerServer("/balance.xml", body) as server:
            transcript, _ = form.run(form.balance, saved=form.saved(**{form.host_key: server.host}))
        self.assertEqual(S.last_status(transcript, form.status), (text, S.RED))
        self.assertEqual(balance_shown(transcript, form), [])
        self.assertEqual(st.warnings(transcript), [])

    def test_refused_beyond_the_bounds(self):
        head = "<data><code>1</code><account>1.00</account>"
        cases = [
            ("every node counts, comments too", head + "<!---->" * 250001 + "</data>",
             "Ответ шлюза отвергнут: в нем больше 250000 узлов"),
            ("depth", head + "<a>" * 70 + "</a>" * 70 + "</data>",
             "Ответ шлюза отвергнут: в нем вложенность элементов больше 64"),
            ("text of one element", "<data><code>1</code><account>" + "7" * 1000001
             + "</account></data>",
             'Ответ шлюза отвергнут: в нем текст элемента "account" длиннее 1000000 символов'),
            ("bytes", head + " " * (16 * 1024 * 1024) + "</data>",
             "Ответ шлюза отвергнут: в нем больше 16777216 байтов"),
        ]
        for form in PLATFORM_FORMS:
            for name, body, text in cases:
                with self.subTest(form=form.name, case=name):
                    self.refused(form, body, text)

    def test_text_in_many_pieces_is_read_whole(self):
        # A comment after every character: 100,000 text pieces of one "descr".
        pieces = "ж<!---->" * 100000
        body = "<data><code>4</code><descr>" + pieces + "</descr></data>"
        for form in PLATFORM_FORMS:
            with self.subTest(form.name):
                with S.FixedAnswerServer("/balance.xml", body) as server:
                    transcript, _ = form.run(form.balance,
                                             saved=form.saved(**{form.host_key: server.host}))
                self.assertEqual(S.last_status(transcript, form.status), ("ж" * 100000, S.RED))


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class HoldingGateway:
    """The transport endpoint on loopback (HTTPS, the test certificate) that
    holds every check until `checks` checks have come, so that each mailing
    is prepared before any is confirmed. Records each request's body and, at
    the moment the checks are released, the files of the shared temporary
    folder with their contents."""

    CHECK = "<data><code>1</code><allRecivers>1</allRecivers><priceOfSending>1.50</priceOfSending></data>"
    SENT = "<data><code>1</code></data>"

    def __init__(self, checks, folder):
        self.bodies = []
        self.files_while_held = None
        arrived = threading.Condition()
        count = [0]
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                action = ET.fromstring(body).findtext("action")
                with arrived:
                    outer.bodies.append(body.decode("utf-8"))
                    if action == "check":
                        count[0] += 1
                        if count[0] == checks:
                            outer.files_while_held = {
                                name: read_text(os.path.join(folder, name))
                                for name in os.listdir(folder)}
                            arrived.notify_all()
                        # A safety net only: a session that never comes must
                        # not hang the test.
                        arrived.wait_for(lambda: count[0] >= checks, timeout=120)
                reply = (outer.CHECK if action == "check" else outer.SENT).encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", "text/xml; charset=utf-8")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        certs = S.test_certificates()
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

    def sent(self):
        """(text, numbers) of every send phase, in the order they came."""
        mailings = []
        for body in self.bodies:
            root = ET.fromstring(body)
            if root.findtext("action") == "send":
                mailings.append((root.findtext("text"),
                                 [to.get("number") for to in root.findall("to")]))
        return mailings


class TwoMailingsAtOnce(unittest.TestCase):
    """Two sessions of one server share its temporary folder; each prepares a
    mailing, and both checks are answered only when both have come."""

    def test_each_confirmation_posts_its_own_mailing(self):
        mailings = [("Первая рассылка", "+70000000001"), ("Вторая рассылка", "+70000000002")]
        for form in PLATFORM_FORMS:
            with self.subTest(form.name):
                folder = tempfile.mkdtemp(prefix="onec-shared-temp-")
                try:
                    with HoldingGateway(len(mailings), folder) as server:
                        outcomes = [None] * len(mailings)

                        def session(index, text, number):
                            outcomes[index] = form.run(
                                form.mailing(text, numbers=number), ["Да"],
                                saved=form.saved(**{form.host_key: server.host}),
                                extra={"temporaryFolder": folder})[0]

                        threads = [threading.Thread(target=session, args=(i, t, n))
                                   for i, (t, n) in enumerate(mailings)]
                        for t in threads:
                            t.start()
                        for t in threads:
                            t.join()
                        for transcript in outcomes:
                            self.assertEqual(S.last_status(transcript, form.status),
                                             ("СМС успешно отправлены", S.GREEN))
                        self.assertCountEqual(server.sent(),
                                              [(t, [n]) for t, n in mailings])
                        # While both questions could be open, no send document
                        # (login and password inside) lay in the folder.
                        held = server.files_while_held
                        self.assertIsNotNone(held)
                        self.assertEqual([n for n, c in held.items() if "<action>send<" in c],
                                         [])
                    self.assertEqual(os.listdir(folder), [])
                finally:
                    shutil.rmtree(folder, ignore_errors=True)

    def test_every_request_file_is_removed(self):
        outcomes = [
            ("sent", ["Да"], None),
            ("answered no", ["Нет"], None),
            ("check refused", [], ("/send.xml", answer("<data><code>4</code></data>"))),
            ("check dropped", [], ("/send.xml", dict(kind="drop"))),
            ("balance", None, None),
            ("balance not xml", None, ("/balance.xml", dict(kind="not-xml"))),
        ]
        for form in PLATFORM_FORMS:
            for name, answers, fault in outcomes:
                with self.subTest(form=form.name, case=name):
                    gateway.reset()
                    if fault:
                        gateway.arm(fault[0], **fault[1])
                    folder = tempfile.mkdtemp(prefix="onec-temp-")
                    try:
                        steps = form.balance if answers is None else form.mailing()
                        form.run(steps, answers or [], extra={"temporaryFolder": folder})
                        self.assertTrue(gateway.journal())
                        self.assertEqual(os.listdir(folder), [])
                    finally:
                        shutil.rmtree(folder, ignore_errors=True)


class CharactersXmlCannotCarry(st.GatewayCase):
    """A character XML 1.0 has no place for stops the operation before any
    request, in the red line naming the field; nothing is reported as sent."""

    gateway = gateway

    def refused(self, form, steps, saved, text):
        self.gateway.reset()
        transcript, _ = form.run(steps, ["Да"], saved=saved)
        self.assertEqual(S.last_status(transcript, form.status), (text, S.RED))
        self.assertEqual(self.gateway.journal(), [])
        self.assertNotIn("СМС успешно отправлены",
                         [t for t, _ in S.status_lines(transcript, form.status)])

    def test_fields_are_checked_before_any_request(self):
        def refusal(field_name, code):
            return 'Поле "%s" содержит недопустимый символ (код %d)' % (field_name, code)

        for form in PLATFORM_FORMS + ADDIN_FORMS:
            cases = [
                ("NUL in the text", form.mailing("Скидки\x00 до 50%"), form.saved(),
                 refusal("Текст СМС", 0)),
                ("control character in the text", form.mailing("Скидки\x01"), form.saved(),
                 refusal("Текст СМС", 1)),
                ("U+FFFF in the text", form.mailing("Скидки\uffff"), form.saved(),
                 refusal("Текст СМС", 65535)),
                ("U+FFFE in the sender", form.mailing(sender="Маг\ufffeазин"), form.saved(),
                 refusal("Подпись", 65534)),
                ("escape in the second number",
                 form.mailing(numbers="+70000000001 +7000\x1b0000002"), form.saved(),
                 refusal("Номер получателя 2", 27)),
                ("bell in the login, mailing", form.mailing(),
                 form.saved(**{form.login_key: "de\x07mo"}), refusal("Логин", 7)),
                ("bell in the login, balance", form.balance,
                 form.saved(**{form.login_key: "de\x07mo"}), refusal("Логин", 7)),
            ]
            for name, steps, saved, text in cases:
                with self.subTest(form=form.name, case=name):
                    self.refused(form, steps, saved, text)

    def test_tab_and_line_breaks_and_other_planes_go_through(self):
        text = "Скидки\tдо 50%\r\nтолько сегодня \U0001F600"
        for form in PLATFORM_FORMS + ADDIN_FORMS:
            with self.subTest(form.name):
                self.gateway.reset()
                transcript, _ = form.run(form.mailing(text), ["Да"])
                self.assertEqual(S.last_status(transcript, form.status),
                                 ("СМС успешно отправлены", S.GREEN))
                self.assertEqual([r.value("action") for r in self.sends()], ["check", "send"])


class CharactersFromTheInfobase(st.GatewayCase):
    """What the infobase holds is checked too: a recipient's number, and the
    full name a personalised text takes its words from."""

    gateway = gateway

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="onec-odd-infobase-")
        with open(S.DEMO_INFOBASE, encoding="utf-8") as f:
            demo = f.read()
        cls.infobases = {}
        for name, old, new in (("name", "Петрова Анна", "Петрова\\u0001 Анна"),
                               ("phone", "+79160000004", "+7916\\u00070000004")):
            assert old in demo, old
            path = os.path.join(cls.folder, name + ".json")
            with open(path, "w", encoding="utf-8") as f:
                f.write(demo.replace(old, new))
            cls.infobases[name] = path

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_numbers_and_full_names(self):
        clients = {"ИмяСправочника": "Клиенты", "ПолеСФИО": "Наименование",
                   "ПолеСНомеромТелефона": "Телефон", "ПолеСПолом": "Пол", "Активный": True}
        forms = [("8.3 ordinary", "8.3", S.SOURCE_COLUMNS, False),
                 ("8.1 ordinary", "8.1", S.SOURCE_COLUMNS_81, True)]
        cases = [
            ("a full name in a personalised text", "name", "Привет, %f%!",
             'Поле "ФИО получателя +79160000002" содержит недопустимый символ (код 1)'),
            ("a number", "phone", "Привет!",
             'Поле "Номер получателя 4" содержит недопустимый символ (код 7)'),
        ]
        for form, build, columns, addin in forms:
            for name, infobase, text, refusal in cases:
                with self.subTest(form=form, case=name):
                    self.gateway.reset()
                    saved = S.ordinary_saved(gateway, ТзСправ=S.sources_text([clients], columns),
                                             РеквизитФИО="Наименование")
                    transcript, _ = S.run_session(
                        build, [setting("ВыборПодпись", "Магазин"), setting("ТекстСМС", text),
                                command("Отправить")], ["Да"], saved=saved,
                        infobase=self.infobases[infobase], with_addin=addin)
                    st.no_script_errors(transcript)
                    self.assertEqual(S.last_status(transcript, "СтатусСтрока"),
                                     (refusal, S.RED))
                    self.assertEqual(self.gateway.journal(), [])


if __name__ == "__main__":
    unittest.main()
