"""The 8.2 build's managed main form (ФормаТонкая) and its result forms
against the gateway simulator: the send in two phases, its refusals, the
exchange's failures as this form shows them, the account operations with
ФормаТаблички, ФормаТаблички2 (opened modally) and ФормаТаблички3, the
recipient list as this generation offers it, and the settings kept in the
common settings storage.

This generation has no asynchronous dialogs: the question, the warnings, the
catalog list, the period dialog and the mailing pick all wait where they are
called."""
import json
import os
import shutil
import tempfile
import unittest

from onec_session import (BLUE, GREEN, RED, Gateway, SessionFailed, closed_port_host, events,
                          last_status, managed_saved, run_session, status_lines,
                          value_table_internal)

BUILD = "8.2"
PREFIX = "ВнешняяОбработка.ОтправкаСМС.Форма."
MAIN = PREFIX + "ФормаТонкая"
STATUS = "ДекорацияСтатус"

SOURCE_COLUMNS = ["ИмяСправочника", "ПолеСФИО", "ТелефонВРегистре", "ИмяРегистрСведений",
                  "ПолеСНомеромТелефона", "ПолеСДатойРождения", "ПолеСПолом", "Активный",
                  "СвязьПоПолю", "ТелефонВТаблице", "ИмяТаблицы"]

# Every item of Клиенты with a phone, in the catalog's order: groups and the
# item without a phone are no recipients.
CLIENTS = [("+79160000001", "Иванов Иван Иванович"), ("+79160000002", "Петрова Анна"),
           ("+79160000003", "Сидоров Пётр Павлович Оглы"), ("+79160000004", "Смирнова"),
           ("+79210000005", "Кузнецов Алексей"), ("+79210000006", "Удалённый Клиент"),
           ("+79030000007", "Орлова Мария Сергеевна")]

NOVEMBER = {"begin": "2026-11-01T00:00:00", "end": "2026-11-30T23:59:59"}

gateway = None


def setUpModule():
    global gateway
    gateway = Gateway()


def tearDownModule():
    gateway.stop()


def source(catalog="Клиенты", phone="Телефон", fio="Наименование", sex="Пол", active=True):
    """One row of ТзСправочник with the phone in the catalog itself."""
    return [catalog, fio, False, "", phone, "", sex, active, "", False, ""]


def saved(*sources, **values):
    """The settings structure an earlier run stored: the demo account, the
    simulator's addresses, the full name in Наименование, the given sources."""
    values.setdefault("РеквизитФИО", "Наименование")
    if sources:
        values["л_Настройки"] = value_table_internal(SOURCE_COLUMNS, list(sources))
    return managed_saved(gateway, **values)


def press(element):
    return {"step": "press", "element": element}


def setting(element, value):
    return {"step": "set", "element": element, "value": value}


def pick(*items):
    return {"step": "pick", "items": list(items)}


CLOSE = {"step": "close"}


def compose(text, signature="Магазин", *more):
    return [setting("ПолеПодпись", signature), setting("ПолеТекстСМС", text)] + list(more)


SEND = press("ФормаОтправить")


def run(steps, answers=(), saved_values=None, **options):
    transcript, end = run_session(BUILD, steps, answers, client="managed", saved=saved_values,
                                  **options)
    return transcript, end, events(transcript, "error")


def form_of(end, name=MAIN):
    for form in end["forms"]:
        if form["form"] == name:
            return form
    raise AssertionError("form %s is not open" % name)


def field(end, element):
    return form_of(end)["fields"].get(element)


def choice_list(end, element):
    return form_of(end)["choiceLists"].get(element)


def open_forms(end):
    return [f["form"] for f in end["forms"]]


def tables(transcript, form):
    return [e for e in events(transcript, "table") if e["form"] == form]


def catalog_lists(transcript):
    """The lists of catalogs the person was offered (choice forms record their picks too)."""
    return [c for c in events(transcript, "choice") if c["dialog"] == "ВыбратьЭлемент"]


def warnings(transcript):
    return [w["text"] for w in events(transcript, "warning")]


def shown_statuses(transcript):
    return [s for s in status_lines(transcript, STATUS) if s[0]]


def name_parts(fio):
    """What "%f% %i% %o%" becomes for a full name: first, second, the rest."""
    words = fio.split(" ")
    if len(words) == 1:
        return "  " + words[0]
    if len(words) == 2:
        return words[0] + "  " + words[1]
    return " ".join([words[0], words[1], " ".join(words[2:])])


def answer(body):
    """An armed answer of the gateway with this body (status 200)."""
    return dict(kind="status", status=200, body=body)


class Base(unittest.TestCase):
    def setUp(self):
        gateway.reset()

    def assertNoErrors(self, errors):
        self.assertEqual(errors, [], json.dumps(errors, ensure_ascii=False))

    def sends(self):
        return [r for r in gateway.journal() if r.target == "/send.xml"]

    def numbers_sent(self):
        return [n for n, _ in self.sends()[0].recipients()]


class SendTests(Base):
    def test_two_phases_personalised(self):
        transcript, _, errors = run(compose("Здравствуйте, %f% %i% %o%!") + [SEND], ["Да"],
                                    saved(source()))
        self.assertNoErrors(errors)
        check, send = self.sends()
        for request, action in ((check, "check"), (send, "send")):
            # Both phases go to the transport endpoint (https).
            self.assertEqual(request.endpoint, "transport")
            self.assertEqual(request.names()[:7],
                             ["login", "password", "app", "source", "action", "channel", "text"])
            self.assertEqual([request.value(n) for n in ("login", "password", "app", "source")],
                             ["demo", "demo-password", "1C", "Магазин"])
            self.assertEqual(request.value("action"), action)
            self.assertEqual(request.value("channel"), "0")
            self.assertEqual(request.value("text"), "Здравствуйте, %f% %i% %o%!")
            self.assertEqual(request.recipients(),
                             [(n, "Здравствуйте, %s!" % name_parts(fio)) for n, fio in CLIENTS])
        # The modal question: the same three lines and buttons as the 8.3 one.
        question, = events(transcript, "question")
        self.assertEqual(question["text"].split("\r"),
                         ["Всего получателей: 7", "Цена рассылки: 10.50",
                          "Вы действительно хотите отправить?"])
        self.assertEqual(question["buttons"], ["Да", "Нет"])
        self.assertEqual(shown_statuses(transcript),
                         [("Отправляем СМС", GREEN), ("СМС успешно отправлены", GREEN)])

    def test_answer_no_sends_nothing_more(self):
        transcript, _, errors = run(compose("Скидки!") + [SEND], ["Нет"], saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual([r.value("action") for r in self.sends()], ["check"])
        self.assertEqual(self.sends()[0].recipients(), [(n, "") for n, _ in CLIENTS])
        self.assertEqual(last_status(transcript, STATUS), ("Отправляем СМС", GREEN))

    def test_full_name_only_from_the_chosen_field(self):
        # Unlike the 8.3 managed form, this one has no fallback to
        # Наименование: without РеквизитФИО the item has no field to read
        # the name from, the platform stops the send, and nothing is posted.
        transcript, _, errors = run(compose("Привет, %i%!") + [SEND], ["Да"],
                                    saved(source(), РеквизитФИО=""))
        error, = errors
        self.assertRegex(error["text"],
                         r"^\{ВнешняяОбработка\.ОтправкаСМС\.МодульОбъекта\(\d+\)\}: "
                         r"Поле объекта не обнаружено \(\)$")
        self.assertEqual(gateway.journal(), [])
        self.assertEqual(events(transcript, "question"), [])
        # A text without placeholders needs no full name.
        gateway.reset()
        _, _, errors = run(compose("Скидки!") + [SEND], ["Нет"], saved(source(), РеквизитФИО=""))
        self.assertNoErrors(errors)
        self.assertEqual(self.sends()[0].recipients(), [(n, "") for n, _ in CLIENTS])

    def test_scheduled_moment_and_channel(self):
        cases = [
            # name, flag, date typed, "datetime" on the wire, channel chosen, its value
            ("flag with a date", True, "20.03.2024 09:05:07", "2024-03-20 09:05:07",
             "Альтернативный канал", "2"),
            ("no flag", False, None, None, "Прямой (гарантия, без выбора подписи)", "1"),
            ("flag with an empty date", True, None, None, None, "0"),
        ]
        for name, flag, date, wire, channel, value in cases:
            with self.subTest(name):
                gateway.reset()
                steps = compose("Скидки!", "Магазин", setting("ПолеОтложенная", flag))
                if date is not None:
                    steps.append(setting("ПолеДатаОтложено", date))
                if channel is not None:
                    steps.append(setting("ОтправкаПоДорогомуКаналу", {"choose": channel}))
                steps += [setting("ПолеОтправлятьТолькоНаДоп", True),
                          setting("Поле_ДопНомера", "+70000000001")]
                _, end, errors = run(steps + [SEND], ["Да"], saved())
                self.assertNoErrors(errors)
                self.assertEqual(len(self.sends()), 2)
                for request in self.sends():
                    self.assertEqual(request.value("datetime"), wire)
                    self.assertEqual(request.names()[3] == "datetime", wire is not None)
                    self.assertEqual(request.value("channel"), value)
                # A flag without a date is cleared: the send went at once.
                self.assertEqual(field(end, "ПолеОтложенная"),
                                 "Да" if flag and wire is not None else "Нет")

    def test_extra_numbers_after_infobase_recipients(self):
        extra = "  +70000000001 \n\n+70000000002   +70000000003\n  "
        _, _, errors = run(compose("Скидки!", "Магазин", setting("ПолеПол", {"choose": "Женский"}),
                                   setting("Поле_ДопНомера", extra)) + [SEND],
                           ["Да"], saved(source(), РеквизитПол="Пол"))
        self.assertNoErrors(errors)
        check, _ = self.sends()
        self.assertEqual(check.recipients(),
                         [("+79160000002", ""), ("+79160000004", ""), ("+79210000006", ""),
                          ("+70000000001", ""), ("+70000000002", ""), ("+70000000003", "")])

    def test_only_extra_numbers_runs_no_query(self):
        transcript, _, errors = run(
            compose("Скидки %f%", "Магазин", setting("ПолеОтправлятьТолькоНаДоп", True),
                    setting("Поле_ДопНомера", "+70000000001")) + [SEND],
            ["Да"], saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual(events(transcript, "query"), [])
        self.assertEqual(self.sends()[0].recipients(), [("+70000000001", "")])

    def test_inactive_sources_run_no_query_and_send_the_extra_numbers(self):
        transcript, _, errors = run(compose("Скидки!", "Магазин",
                                            setting("Поле_ДопНомера", "+70000000001")) + [SEND],
                                    ["Нет"], saved(source(active=False)))
        self.assertNoErrors(errors)
        self.assertEqual(events(transcript, "query"), [])
        self.assertEqual(self.sends()[0].recipients(), [("+70000000001", "")])

    def test_groups_are_no_recipients(self):
        # With the phone in Наименование a group's name would go out as a number.
        _, _, errors = run(compose("Скидки!") + [SEND], ["Нет"],
                           saved(source(phone="Наименование")))
        self.assertNoErrors(errors)
        self.assertEqual(self.numbers_sent(),
                         ["Иванов Иван Иванович", "Петрова Анна", "Сидоров Пётр Павлович Оглы",
                          "Смирнова", "Без Телефона Клиент", "Кузнецов Алексей",
                          "Удалённый Клиент", "Орлова Мария Сергеевна"])


class MessageTextTests(Base):
    def test_placeholder_buttons_and_counter(self):
        cases = [("КнопкаФамилия", " %f% "), ("КнопкаИмя", " %i% "), ("КнопкаОтчество", " %o% ")]
        for button, placeholder in cases:
            with self.subTest(button):
                transcript, end, errors = run([setting("ПолеТекстСМС", "Привет,"), press(button)],
                                              [], saved())
                self.assertNoErrors(errors)
                self.assertEqual(field(end, "ПолеТекстСМС"), "Привет," + placeholder)
                self.assertEqual(last_status(transcript, "ДекорацияВсегоСимв")[0],
                                 str(len("Привет," + placeholder)))

    def test_scheduled_date_only_while_the_flag_is_set(self):
        cases = [("flag never set", []),
                 ("flag set and cleared",
                  [setting("ПолеОтложенная", True), setting("ПолеОтложенная", False)])]
        for name, before in cases:
            with self.subTest(name):
                with self.assertRaises(SessionFailed) as refused:
                    run(before + [setting("ПолеДатаОтложено", "20.03.2024 09:05:07")], [],
                        saved())
                self.assertIn("ПолеДатаОтложено", str(refused.exception))


class RefusalTests(Base):
    def test_refusals_in_order_in_red(self):
        one = saved(source())
        cases = [
            ("no sender", [setting("ПолеТекстСМС", "т")], one, "Выберте подпись"),
            ("no login", compose("т"), saved(source(), Логин=""), "Введите логин"),
            ("no password", compose("т"), saved(source(), Пароль=""), "Введите пароль"),
            ("no text", [setting("ПолеПодпись", "Магазин")], one, "Введите текст СМС"),
            ("no sources", compose("т"), saved(), "Выберите справочник"),
            ("only extra numbers, none typed",
             compose("т", "Магазин", setting("ПолеОтправлятьТолькоНаДоп", True)), saved(),
             "Ни выбрано ни одного номера для отправки"),
            ("no active source and no extra numbers", compose("т"), saved(source(active=False)),
             "Ни выбрано ни одного номера для отправки"),
        ]
        for name, steps, values, text in cases:
            with self.subTest(name):
                gateway.reset()
                transcript, _, errors = run(steps + [SEND], [], values)
                self.assertNoErrors(errors)
                self.assertEqual(last_status(transcript, STATUS), (text, RED))
                self.assertEqual(events(transcript, "query"), [])
                self.assertEqual(gateway.journal(), [])

    def test_field_checks_use_warning_boxes(self):
        cases = [
            ("placeholder without a full-name field", "Привет, %i%", source(fio=""), None,
             "Выберите поле справочника с ФИО"),
            ("sex filter without a sex field", "Привет", source(sex=""), "Женский",
             "Выберите поле в справочнике с полом"),
        ]
        for name, text, row, sex, warning in cases:
            with self.subTest(name):
                gateway.reset()
                steps = compose(text)
                if sex:
                    steps.append(setting("ПолеПол", {"choose": sex}))
                transcript, _, errors = run(steps + [SEND], [], saved(row, РеквизитПол="Пол"))
                self.assertNoErrors(errors)
                self.assertEqual(warnings(transcript), [warning])
                self.assertEqual(last_status(transcript, STATUS), ("Отправляем СМС", GREEN))
                self.assertEqual(gateway.journal(), [])

    def test_gateway_refusal_of_the_check(self):
        transcript, _, errors = run(compose("Скидки!") + [SEND], [],
                                    saved(source(), Пароль="wrong"))
        self.assertNoErrors(errors)
        self.assertEqual(warnings(transcript), ["Неверный логин или пароль"])
        self.assertEqual(last_status(transcript, STATUS), ("Неверный логин или пароль", RED))
        self.assertEqual(events(transcript, "question"), [])
        self.assertEqual(len(self.sends()), 1)


class ExchangeFailureTests(Base):
    def test_failures_of_the_check_in_red(self):
        cases = [
            # name, armed fault, the warning (a gateway refusal), the red line
            ("answer without code", answer("<data><descr>ошибка</descr></data>"), None,
             "Шлюз не вернул код ответа"),
            ("refusal with descr before code",
             answer("<data><descr>Счёт заблокирован</descr><code>4</code></data>"),
             "Счёт заблокирован", "Счёт заблокирован"),
            ("refusal without descr", answer("<data><code>4</code></data>"),
             "Шлюз отказал, код ответа: 4", "Шлюз отказал, код ответа: 4"),
            ("not xml", dict(kind="not-xml"), None, "Ответ шлюза не является документом XML"),
            ("empty body", dict(kind="empty"), None, "Ответ шлюза не является документом XML"),
        ]
        for name, fault, warning, line in cases:
            with self.subTest(name):
                gateway.reset()
                gateway.arm("/send.xml", **fault)
                transcript, _, errors = run(compose("Скидки!") + [SEND], [], saved(source()))
                self.assertNoErrors(errors)
                self.assertEqual(warnings(transcript), [warning] if warning else [])
                self.assertEqual(last_status(transcript, STATUS), (line, RED))
                self.assertEqual(events(transcript, "question"), [])
                self.assertEqual(len(self.sends()), 1)

    def test_refused_send_phase_is_reported(self):
        # The empty account is priced at the check and refused at the send.
        transcript, _, errors = run(compose("Скидки!") + [SEND], ["Да"],
                                    saved(source(), Логин="empty", Пароль="empty-password"))
        self.assertNoErrors(errors)
        self.assertEqual(len(events(transcript, "question")), 1)
        self.assertEqual([r.value("action") for r in self.sends()], ["check", "send"])
        self.assertEqual(warnings(transcript), ["Недостаточно средств на счёте"])
        self.assertEqual(last_status(transcript, STATUS), ("Недостаточно средств на счёте", RED))

    def test_unknown_element_changes_no_value(self):
        gateway.arm("/balance.xml", **answer(
            "<data><code>1</code><account>120.00</account><currency>RUB</currency></data>"))
        transcript, _, errors = run([press("ФормаБаланс")], [], saved())
        self.assertNoErrors(errors)
        self.assertEqual(last_status(transcript, STATUS), ("Ваш баланс = 120.00", BLUE))

    def test_time_out_in_red(self):
        gateway.arm("/balance.xml", "slow", delay_ms=4000)
        transcript, _, errors = run([press("ФормаБаланс")], [], saved(ТаймаутОбмена=1))
        self.assertNoErrors(errors)
        text, colour = last_status(transcript, STATUS)
        self.assertEqual(colour, RED)
        self.assertIn("Timeout", text)


class AccountTests(Base):
    def test_balance_in_blue(self):
        transcript, _, errors = run([press("ФормаБаланс")], [], saved())
        self.assertNoErrors(errors)
        self.assertEqual(last_status(transcript, STATUS), ("Ваш баланс = 1500.00", BLUE))
        request, = gateway.journal()
        self.assertEqual((request.endpoint, request.target, request.names()),
                         ("transport", "/balance.xml", ["login", "password", "app"]))

    def test_sender_names_replace_the_list_and_the_first_is_current(self):
        transcript, end, errors = run([press("ФормаПолучитьПодписи")], [],
                                      saved(Подпись="Старая"))
        self.assertNoErrors(errors)
        self.assertEqual(last_status(transcript, STATUS), ("Подписи получены", GREEN))
        self.assertEqual(gateway.journal()[0].target, "/source.xml")
        self.assertEqual(choice_list(end, "ПолеПодпись"), ["Nomvex", "INFO", "Пелорин"])
        self.assertEqual(field(end, "ПолеПодпись"), "Nomvex")

    def test_account_refusals(self):
        for name, button in (("balance", "ФормаБаланс"), ("sender names", "ФормаПолучитьПодписи"),
                             ("payments", "ФормаВсеПлатежи"), ("mailings", "ФормаПолныйОтчет")):
            with self.subTest(name):
                transcript, _, errors = run([press(button)], [], saved(Пароль="wrong"))
                self.assertNoErrors(errors)
                self.assertEqual(warnings(transcript), ["Неверный логин или пароль"])
                self.assertEqual(last_status(transcript, STATUS),
                                 ("Неверный логин или пароль", RED))
                self.assertEqual(events(transcript, "form-opened")[1:], [])

    def test_mailings_pick_and_delivery_report(self):
        steps = [press("ФормаПолныйОтчет"),
                 {"step": "chooseRow", "element": "Таблица", "row": 1}]
        transcript, end, errors = run(steps, [], saved())
        self.assertNoErrors(errors)
        listing, report = gateway.journal()
        self.assertEqual([r.endpoint for r in (listing, report)], ["transport", "transport"])
        self.assertEqual((listing.target, listing.names()),
                         ("/report.xml", ["login", "password", "app"]))
        self.assertEqual(report.names(), ["login", "password", "app", "smsid"])
        self.assertEqual(report.value("smsid"), "1002")
        # The list waits for the pick as a modal form; the report does not.
        opened = [(f["form"], f["modal"]) for f in events(transcript, "form-opened")[1:]]
        self.assertEqual(opened, [(PREFIX + "ФормаТаблички2", True),
                                  (PREFIX + "ФормаТаблички3", False)])
        mailings, = tables(transcript, PREFIX + "ФормаТаблички2")
        self.assertEqual(mailings["columns"][:7], ["Дата / время", "Всего", "Доставлено",
                                                   "Не доставлено", "В ожидании", "В очереди",
                                                   "Текст"])
        self.assertEqual([row[0] for row in mailings["rows"]],
                         ["2026-11-02 10:15:00", "2026-12-01 18:30:05"])
        delivery, = tables(transcript, PREFIX + "ФормаТаблички3")
        self.assertEqual(delivery["columns"], ["Результат / номер"])
        self.assertEqual([row[0] for row in delivery["rows"]],
                         ["Доставлено: ", "    - +79001110001", "Отменено: ", "    - +79001110006",
                          "На модерации: ", "    - +79001110007"])
        self.assertEqual(open_forms(end), [MAIN, PREFIX + "ФормаТаблички3"])

    def test_mailings_closed_without_pick(self):
        cases = [
            ("closed at once", []),
            ("a row selected but not chosen",
             [{"step": "selectRow", "element": "Таблица", "row": 1}]),
        ]
        for name, inside in cases:
            with self.subTest(name):
                gateway.reset()
                transcript, end, errors = run([press("ФормаПолныйОтчет")] + inside + [CLOSE], [],
                                              saved())
                self.assertNoErrors(errors)
                self.assertEqual([r.target for r in gateway.journal()], ["/report.xml"])
                self.assertEqual(open_forms(end), [MAIN])
                self.assertEqual(tables(transcript, PREFIX + "ФормаТаблички3"), [])

    def test_empty_mailings_list(self):
        gateway.arm("/report.xml", **answer("<data><code>1</code></data>"))
        transcript, end, errors = run([press("ФормаПолныйОтчет"), CLOSE], [], saved())
        self.assertNoErrors(errors)
        mailings, = tables(transcript, PREFIX + "ФормаТаблички2")
        self.assertEqual(mailings["rows"], [])
        self.assertEqual(len(gateway.journal()), 1)

    def test_unknown_first_status_group_gets_its_caption(self):
        # One answer serves both requests: the list reads "sms", the report "detail".
        gateway.arm("/report.xml", **answer(
            "<data><code>1</code><sms><datetime>2026-12-01 10:00:00</datetime>"
            "<smsid>77</smsid><text>т</text><allCol>2</allCol></sms>"
            "<detail><stopList><number>+70000000001</number></stopList>"
            "<delivered><number>+70000000002</number></delivered></detail></data>"))
        steps = [press("ФормаПолныйОтчет"),
                 {"step": "chooseRow", "element": "Таблица", "row": 0}]
        transcript, _, errors = run(steps, [], saved())
        self.assertNoErrors(errors)
        delivery, = tables(transcript, PREFIX + "ФормаТаблички3")
        self.assertEqual([row[0] for row in delivery["rows"]],
                         ["stopList", "    - +70000000001", "Доставлено: ", "    - +70000000002"])

    def test_periods(self):
        cases = [
            # name, button, period dialog answers, path, "start"/"stop" sent
            ("all payments", "ФормаВсеПлатежи", [], "/payment.xml", None),
            ("payments for a period", "ФормаПлатежиЗаПериод", [NOVEMBER], "/payment.xml",
             ("2026-11-01", "2026-11-30")),
            ("payments, period cancelled", "ФормаПлатежиЗаПериод", [{"cancel": True}],
             "/payment.xml", None),
            ("all mailings", "ФормаПолныйОтчет", [], "/report.xml", None),
            ("mailings for a period", "ФормаОтчетЗаПериод", [NOVEMBER], "/report.xml",
             ("2026-11-01", "2026-11-30")),
            ("mailings, period cancelled", "ФормаОтчетЗаПериод", [{"cancel": True}],
             "/report.xml", None),
        ]
        for name, button, answers, path, wire in cases:
            with self.subTest(name):
                gateway.reset()
                # The mailings list is modal: the person closes it without a pick.
                steps = [press(button)] + ([CLOSE] if path == "/report.xml" else [])
                transcript, _, errors = run(steps, answers, saved())
                self.assertNoErrors(errors)
                request, = gateway.journal()
                self.assertEqual(request.target, path)
                if wire:
                    self.assertEqual(request.names()[3:], ["start", "stop"])
                    self.assertEqual((request.value("start"), request.value("stop")), wire)
                else:
                    self.assertEqual(request.names(), ["login", "password", "app"])
                # The modal dialog of this generation, asked only for a period.
                self.assertEqual([d["dialog"] for d in events(transcript, "period")],
                                 ["ДиалогРедактированияСтандартногоПериода"] * len(answers))

    def test_mailings_for_a_period_listed(self):
        transcript, _, errors = run([press("ФормаОтчетЗаПериод"), CLOSE], [NOVEMBER], saved())
        self.assertNoErrors(errors)
        mailings, = tables(transcript, PREFIX + "ФормаТаблички2")
        self.assertEqual([row[0] for row in mailings["rows"]], ["2026-11-02 10:15:00"])

    def test_payments_shown(self):
        transcript, end, errors = run([press("ФормаВсеПлатежи")], [], saved())
        self.assertNoErrors(errors)
        shown, = tables(transcript, PREFIX + "ФормаТаблички")
        self.assertEqual(shown["columns"], ["Дата / время", "Сумма", "Описание"])
        self.assertEqual(shown["rows"], [["2026-10-01 09:00:00", "1000.00", "Оплата по счёту 17"],
                                         ["2026-11-20 14:45:10", "750.50", "Оплата по счёту 23"]])
        opened, = events(transcript, "form-opened")[1:]
        self.assertEqual((opened["form"], opened["modal"]), (PREFIX + "ФормаТаблички", False))
        self.assertIn(PREFIX + "ФормаТаблички", open_forms(end))


class RecipientListTests(Base):
    """This generation's list: the catalogs always offered in a list, one pick
    at a time, repeats kept."""

    def test_one_catalog_still_offered_in_a_list(self):
        steps = [press("КнопкаДобавитьЭлемент"), pick("Петрова Анна"), pick("Смирнова"),
                 CLOSE] + compose("Скидки!") + [SEND]
        transcript, _, errors = run(steps, ["Клиенты", "Нет"], saved(source(), source(sex="")))
        self.assertNoErrors(errors)
        offered, = catalog_lists(transcript)
        self.assertEqual((offered["title"], offered["items"]), ("Выберите справочник", ["Клиенты"]))
        self.assertEqual(events(transcript, "form-opened")[1]["form"],
                         "Справочник.Клиенты.ФормаВыбора")
        self.assertEqual(shown_statuses(transcript),
                         [("Элемент справочника успешно добавлен", GREEN)] * 2
                         + [("Отправляем СМС", GREEN)])
        # Two active sources over one catalog: each recipient twice.
        self.assertEqual(self.numbers_sent(), ["+79160000002", "+79160000004"] * 2)

    def test_no_multiple_choice(self):
        # Without multiple choice the choice form hands over each item it is
        # given on its own: two items marked at once are two additions.
        steps = [press("КнопкаДобавитьЭлемент"), pick("Петрова Анна", "Смирнова"), CLOSE] \
            + compose("Скидки!") + [SEND]
        transcript, _, errors = run(steps, ["Клиенты", "Нет"], saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual(shown_statuses(transcript),
                         [("Элемент справочника успешно добавлен", GREEN)] * 2
                         + [("Отправляем СМС", GREEN)])
        self.assertEqual(self.numbers_sent(), ["+79160000002", "+79160000004"])

    def test_repeats_are_kept(self):
        # Смирнова chosen twice is two rows: removing one still leaves her.
        add = [press("КнопкаДобавитьЭлемент"), pick("Смирнова"), pick("Петрова Анна"),
               pick("Смирнова"), CLOSE]
        remove = [{"step": "selectRow", "element": "ТаблицаПолучатели", "row": 0},
                  press("КнопкаУдалить")]
        transcript, _, errors = run(add + remove + compose("Скидки!") + [SEND],
                                    ["Клиенты", "Нет"], saved(source()))
        self.assertNoErrors(errors)
        added = [s for s in shown_statuses(transcript)
                 if s[0] == "Элемент справочника успешно добавлен"]
        self.assertEqual(len(added), 3)
        self.assertEqual(self.numbers_sent(), ["+79160000002", "+79160000004"])

    def test_several_catalogs_in_the_list(self):
        cases = [
            # name, button, the catalog chosen, the form it opens
            ("+ on Клиенты", "КнопкаДобавитьЭлемент", "Клиенты",
             "Справочник.Клиенты.ФормаВыбора"),
            ("+ on ФизическиеЛица", "КнопкаДобавитьЭлемент", "ФизическиеЛица",
             "Справочник.ФизическиеЛица.ФормаВыбора"),
            ("+++ on Клиенты", "КнопкаДобавитьГруппу", "Клиенты",
             "Справочник.Клиенты.ФормаВыбораГруппы"),
        ]
        sources = saved(source(), source(catalog="ФизическиеЛица", phone="Наименование"),
                        source(sex=""))
        for name, button, catalog, form in cases:
            with self.subTest(name):
                transcript, end, errors = run([press(button)], [catalog], sources)
                self.assertNoErrors(errors)
                offered, = catalog_lists(transcript)
                self.assertEqual((offered["title"], offered["items"]),
                                 ("Выберите справочник", ["Клиенты", "ФизическиеЛица"]))
                self.assertEqual(events(transcript, "form-opened")[1]["form"], form)
                self.assertIn(form, open_forms(end))

    def test_list_cancelled_opens_nothing(self):
        for button in ("КнопкаДобавитьЭлемент", "КнопкаДобавитьГруппу"):
            with self.subTest(button):
                transcript, end, errors = run([press(button)], [{"cancel": True}],
                                              saved(source()))
                self.assertNoErrors(errors)
                self.assertEqual(len(catalog_lists(transcript)), 1)
                self.assertEqual(open_forms(end), [MAIN])

    def test_list_buttons_refusals(self):
        cases = [
            ("+ without sources", [press("КнопкаДобавитьЭлемент")], saved(),
             ("Вид справочника не выбран добавление не возможно", RED)),
            ("+++ without sources", [press("КнопкаДобавитьГруппу")], saved(),
             ("Вид справочника не выбран добавление не возможно", RED)),
            ("- without a current row", [press("КнопкаУдалить")], saved(source()),
             ("Не выбрана строчка, удаление не будет произведено", RED)),
        ]
        for name, steps, values, status in cases:
            with self.subTest(name):
                transcript, _, errors = run(steps, [], values)
                self.assertNoErrors(errors)
                self.assertEqual(last_status(transcript, STATUS), status)
                self.assertEqual(catalog_lists(transcript), [])

    def test_remove_and_clear(self):
        add = [press("КнопкаДобавитьЭлемент"), pick("Петрова Анна"), pick("Смирнова"),
               pick("Орлова Мария Сергеевна"), CLOSE]
        cases = [
            ("- removes the current row",
             [{"step": "selectRow", "element": "ТаблицаПолучатели", "row": 1},
              press("КнопкаУдалить")], ["+79160000002", "+79030000007"]),
            ("--- empties the list: every client", [press("КнопкаОчистить")],
             [n for n, _ in CLIENTS]),
        ]
        for name, steps, numbers in cases:
            with self.subTest(name):
                gateway.reset()
                _, _, errors = run(add + steps + compose("Скидки!") + [SEND], ["Клиенты", "Нет"],
                                   saved(source()))
                self.assertNoErrors(errors)
                self.assertEqual(self.numbers_sent(), numbers)

    def test_chosen_group_selects_its_hierarchy(self):
        steps = [press("КнопкаДобавитьГруппу"), pick("VIP"), CLOSE] \
            + compose("Привет, %i%!") + [SEND]
        transcript, _, errors = run(steps, ["Клиенты", "Нет"], saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual(events(transcript, "form-opened")[1]["form"],
                         "Справочник.Клиенты.ФормаВыбораГруппы")
        self.assertEqual(self.sends()[0].recipients(),
                         [("+79160000001", "Привет, Иван!"), ("+79160000002", "Привет, !")])


PROBE_BUTTON = """
			<Button name="ПробаФайлов" id="9001">
				<Type>CommandBarButton</Type>
				<CommandName>Form.Command.ПробаФайлов</CommandName>
			</Button>
		</ChildItems>
	</AutoCommandBar>"""
PROBE_COMMAND = """<Commands>
		<Command name="ПробаФайлов" id="9001">
			<Action>ПробаФайлов</Action>
		</Command>"""
PROBE_MODULE = """
&НаКлиенте
Процедура ПробаФайлов(Команда)
	Для Каждого Имя Из ФайлыВоВременномКаталоге() Цикл
		Сообщить("файл: " + Имя);
	КонецЦикла;
КонецПроцедуры

&НаСервереБезКонтекста
Функция ФайлыВоВременномКаталоге()
	Метка = Новый ЗаписьXML;
	Метка.ОткрытьФайл(КаталогВременныхФайлов() + "метка.xml");
	Метка.ЗаписатьНачалоЭлемента("метка");
	Метка.Закрыть();
	Имена = Новый Массив;
	Для Каждого Файл Из НайтиФайлы(КаталогВременныхФайлов(), "*") Цикл
		Имена.Добавить(Файл.Имя);
	КонецЦикла;
	Возврат Имена;
КонецФункции
"""


class ProbeTests(Base):
    """What the person cannot see, through a copy of the build with one more
    command: it lists the temporary folder (after writing a marker file of its
    own, so the listing is known to work)."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="onec-82-probe-")
        cls.processing = os.path.join(cls.folder, BUILD)
        shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", BUILD),
                        cls.processing)
        form = os.path.join(cls.processing, "ОтправкаСМС", "Forms", "ФормаТонкая", "Ext")
        layout = os.path.join(form, "Form.xml")
        with open(layout, encoding="utf-8") as f:
            text = f.read()
        bar_end = "\n\t\t</ChildItems>\n\t</AutoCommandBar>"
        assert text.count(bar_end) == 1 and text.count("<Commands>") == 1
        text = text.replace(bar_end, PROBE_BUTTON).replace("<Commands>", PROBE_COMMAND)
        with open(layout, "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(form, "Form", "Module.bsl"), "a", encoding="utf-8") as f:
            f.write(PROBE_MODULE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_no_request_file_is_left(self):
        # The request files carry the login and password.
        send = compose("Скидки!", "Магазин", setting("ПолеОтправлятьТолькоНаДоп", True),
                       setting("Поле_ДопНомера", "+70000000001")) + [SEND]
        cases = [
            ("sent", send, ["Да"], None),
            ("answered no", send, ["Нет"], None),
            ("check refused", send, [],
             ("/send.xml", "status", {"status": 200, "body": "<data><code>4</code></data>"})),
            ("check not xml", send, [], ("/send.xml", "not-xml", {})),
            ("send refused", send, ["Да"], "empty"),
            ("balance", [press("ФормаБаланс")], [], None),
            ("balance dropped", [press("ФормаБаланс")], [], ("/balance.xml", "drop", {})),
            ("mailings listed and reported",
             [press("ФормаПолныйОтчет"), {"step": "chooseRow", "element": "Таблица", "row": 1},
              CLOSE], [], None),
        ]
        for name, steps, answers, fault in cases:
            with self.subTest(name):
                gateway.reset()
                values = saved()
                if fault == "empty":
                    # The empty account is priced at the check and refused at the send.
                    values = saved(Логин="empty", Пароль="empty-password")
                elif fault:
                    gateway.arm(fault[0], fault[1], **fault[2])
                transcript, _, errors = run(steps + [press("ПробаФайлов")], answers, values,
                                            extra={"processing": self.processing})
                self.assertNoErrors(errors)
                self.assertTrue(gateway.journal())
                self.assertEqual([m["text"] for m in events(transcript, "message")],
                                 ["файл: метка.xml"])


class SettingsTests(Base):
    def test_restored_and_written_back_protected(self):
        folder = tempfile.mkdtemp(prefix="onec-82-managed-")
        settings_file = os.path.join(folder, "settings.json")
        first = saved(source(), Подпись="Склад", РеквизитПароль="proxy-secret",
                      РеквизитПол="Пол",
                      л_ПодписьСписок='{"A",{"S","Магазин"},{"S","Склад"}}')
        _, end, errors = run([CLOSE], [], first, settings_file=settings_file)
        self.assertNoErrors(errors)
        stored, = end["saved"]["Оператор"]["common"]
        self.assertEqual((stored["object"], stored["settings"]), ("Pelorin", "НастройкиОтправки"))
        text = stored["value"]["internal"]
        for key in ("Логин", "Пароль", "Подпись", "РеквизитСправочник", "ТелефонВРегистре",
                    "РеквизитРегСв", "РеквизитТелефон", "ПолВСправочнике", "РеквизитДатаРождения",
                    "РеквизитФИО", "РеквизитИспПрокси", "РеквизитСервер", "РеквизитПорт",
                    "РеквизитПользователь", "РеквизитПароль", "РеквизитПол", "ТелефонВТаблице",
                    "ИмяТаблицы", "ИспользоватьSSL23", "л_ПодписьСписок", "л_Настройки",
                    "СерверОтправки", "СерверАккаунта", "ТаймаутОбмена"):
            self.assertIn('{"%s",' % key, text)
        self.assertIn("ЗАЩ1:", text)
        self.assertNotIn("demo-password", text)
        self.assertNotIn("proxy-secret", text)
        # The next run reads back what this one wrote: the protected password
        # opens the account, the sender names, the full-name field and the
        # sources are there.
        steps = [press("ФормаБаланс")] + compose("Привет, %f%!", "Склад") + [SEND]
        transcript, end, errors = run(steps, ["Нет"], None, settings_file=settings_file)
        self.assertNoErrors(errors)
        self.assertEqual(gateway.journal()[0].value("password"), "demo-password")
        self.assertEqual(choice_list(end, "ПолеПодпись"), ["Магазин", "Склад"])
        self.assertEqual(choice_list(end, "ПолеПол"), ["Любой", "Мужской", "Женский"])
        self.assertEqual(field(end, "ПолеПол"), "Любой")
        self.assertEqual(self.sends()[0].recipients(),
                         [(n, "Привет, %s!" % (fio.split(" ")[0] if " " in fio else ""))
                          for n, fio in CLIENTS])

    def test_missing_or_broken_settings_leave_defaults(self):
        cases = [("nothing saved", None),
                 ("not a structure", {"Оператор": {"common": [
                     {"object": "Pelorin", "settings": "НастройкиОтправки", "value": "текст"}]}})]
        for name, values in cases:
            with self.subTest(name):
                transcript, end, errors = run([SEND], [], values)
                self.assertNoErrors(errors)
                self.assertEqual(last_status(transcript, STATUS), ("Выберте подпись", RED))
                self.assertEqual(field(end, "ОтправкаПоДорогомуКаналу"), "0")


class SettingsFormTests(Base):
    """НастройкиТонки opened from the main form; its "Сохранить" result applied."""

    def test_result_applied_to_the_form(self):
        steps = [press("ФормаНастройки"), setting("Логин", "empty"),
                 setting("Пароль", "empty-password"), press("ФормаСохранить"),
                 press("ФормаБаланс")]
        transcript, end, errors = run(steps, [], saved(РеквизитПол="Пол"))
        self.assertNoErrors(errors)
        opened = events(transcript, "form-opened")[1]
        self.assertEqual((opened["form"], opened["title"]),
                         (PREFIX + "НастройкиТонки", "Настройки"))
        request, = gateway.journal()
        self.assertEqual((request.value("login"), request.value("password")),
                         ("empty", "empty-password"))
        self.assertEqual(last_status(transcript, STATUS), ("Ваш баланс = 0.00", BLUE))
        self.assertEqual(open_forms(end), [MAIN])

    def test_enumeration_of_sexes_kept_without_it_in_the_result(self):
        # The result carries no enumeration of sexes: the form keeps its own
        # and fills the filter's list from it anew, at "Любой".
        steps = [setting("ПолеПол", {"choose": "Женский"}), press("ФормаНастройки"),
                 press("ФормаСохранить")] + compose("Скидки!") + [SEND]
        _, end, errors = run(steps, ["Нет"], saved(source(), РеквизитПол="Пол"))
        self.assertNoErrors(errors)
        self.assertEqual(choice_list(end, "ПолеПол"), ["Любой", "Мужской", "Женский"])
        self.assertEqual(field(end, "ПолеПол"), "Любой")
        self.assertEqual(self.numbers_sent(), [n for n, _ in CLIENTS])

    def test_transport_server_from_the_dialog_used_and_kept(self):
        nowhere = closed_port_host()
        steps = [press("ФормаНастройки"), setting("СерверОтправки", nowhere),
                 press("ФормаСохранить"), press("ФормаБаланс"), CLOSE]
        transcript, end, errors = run(steps, [], saved())
        self.assertNoErrors(errors)
        self.assertEqual(gateway.journal(), [])
        self.assertEqual(last_status(transcript, STATUS)[1], RED)
        stored, = end["saved"]["Оператор"]["common"]
        self.assertIn('{"СерверОтправки",{"S","%s"}}' % nowhere, stored["value"]["internal"])

    def test_sources_go_to_the_settings_and_come_back(self):
        steps = [press("ФормаНастройки"), press("ФормаСохранить")] + compose("Скидки!") + [SEND]
        _, _, errors = run(steps, ["Нет"], saved(source(), source(catalog="ФизическиеЛица",
                                                                  phone="Наименование",
                                                                  active=False)))
        self.assertNoErrors(errors)
        self.assertEqual(self.numbers_sent(), [n for n, _ in CLIENTS])


if __name__ == "__main__":
    unittest.main()
