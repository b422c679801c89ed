"""The 8.3 build's managed main form (ФормаТонкая) and its result forms
against the gateway simulator: the send in two phases, its refusals, the
exchange's failures as this form shows them, the account operations with
ФормаТаблички, ФормаТаблички2 and ФормаТаблички3, the recipient list and the
settings kept in the common settings storage."""
import json
import os
import tempfile
import unittest

from onec_session import (BLUE, GREEN, RED, Gateway, SessionFailed, events, last_status,
                          managed_saved, run_session, status_lines, value_table_internal)

BUILD = "8.3"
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
    simulator's addresses, the given recipient sources."""
    if sources:
        values["л_Настройки"] = value_table_internal(SOURCE_COLUMNS, list(sources))
    return managed_saved(gateway, **values)


def press(element):
    return {"step": "press", "element": element}


def setting(element, value):
    return {"step": "set", "element": element, "value": value}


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


def tables(transcript, form):
    return [e for e in events(transcript, "table") if e["form"] == form]


def menus(transcript):
    """The pop-up menus the person was offered (catalog choice forms record their picks too)."""
    return [c for c in events(transcript, "choice") if c["dialog"] == "ПоказатьВыборИзМеню"]


def warnings(transcript):
    return [w["text"] for w in events(transcript, "warning")]


def name_parts(fio):
    """What "%f% %i% %o%" becomes for a full name: first, second, the rest."""
    words = fio.split(" ")
    if len(words) == 1:
        return "  " + words[0]
    if len(words) == 2:
        return words[0] + "  " + words[1]
    return " ".join([words[0], words[1], " ".join(words[2:])])


class Base(unittest.TestCase):
    def setUp(self):
        gateway.reset()

    def assertNoErrors(self, errors):
        self.assertEqual(errors, [], json.dumps(errors, ensure_ascii=False))

    def sends(self):
        return [r for r in gateway.journal() if r.target == "/send.xml"]


class SendTests(Base):
    def test_two_phases_personalised_from_the_description(self):
        # The full name comes from Наименование: РеквизитФИО is empty.
        transcript, _, errors = run(compose("Здравствуйте, %f% %i% %o%!") + [SEND], ["Да"],
                                    saved(source()))
        self.assertNoErrors(errors)
        check, send = self.sends()
        for request, action in ((check, "check"), (send, "send")):
            self.assertEqual(request.names()[:7],
                             ["login", "password", "app", "source", "action", "channel", "text"])
            self.assertEqual([request.value(n) for n in ("login", "password", "app", "source")],
                             ["demo", "demo-password", "1C", "Магазин"])
            self.assertEqual(request.value("action"), action)
            self.assertEqual(request.value("channel"), "0")
            self.assertEqual(request.value("text"), "Здравствуйте, %f% %i% %o%!")
            self.assertEqual(request.recipients(),
                             [(n, "Здравствуйте, %s!" % name_parts(fio)) for n, fio in CLIENTS])
        question, = events(transcript, "question")
        self.assertEqual(question["text"].split("\r"),
                         ["Всего получателей: 7", "Цена рассылки: 10.50",
                          "Вы действительно хотите отправить?"])
        self.assertEqual(question["buttons"], ["Да", "Нет"])
        self.assertEqual([s for s in status_lines(transcript, STATUS) if s[0]],
                         [("Отправляем СМС", GREEN), ("СМС успешно отправлены", GREEN)])

    def test_answer_no_sends_nothing_more(self):
        transcript, _, errors = run(compose("Скидки!") + [SEND], ["Нет"], saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual([r.value("action") for r in self.sends()], ["check"])
        self.assertEqual(self.sends()[0].recipients(), [(n, "") for n, _ in CLIENTS])
        self.assertEqual(last_status(transcript, STATUS), ("Отправляем СМС", GREEN))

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

    def test_groups_are_no_recipients(self):
        # With the phone in Наименование a group's name would go out as a number.
        _, _, errors = run(compose("Скидки!") + [SEND], ["Нет"],
                           saved(source(phone="Наименование")))
        self.assertNoErrors(errors)
        numbers = [n for n, _ in self.sends()[0].recipients()]
        self.assertEqual(numbers, ["Иванов Иван Иванович", "Петрова Анна",
                                   "Сидоров Пётр Павлович Оглы", "Смирнова",
                                   "Без Телефона Клиент", "Кузнецов Алексей", "Удалённый Клиент",
                                   "Орлова Мария Сергеевна"])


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
        with self.assertRaises(SessionFailed) as refused:
            run([setting("ПолеДатаОтложено", "20.03.2024 09:05:07")], [], saved())
        self.assertIn("ПолеДатаОтложено", str(refused.exception))
        steps = [setting("ПолеОтложенная", True), setting("ПолеОтложенная", False),
                 setting("ПолеДатаОтложено", "20.03.2024 09:05:07")]
        with self.assertRaises(SessionFailed) as refused:
            run(steps, [], saved())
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


def answer(body):
    """An armed answer of the gateway with this body (status 200)."""
    return dict(kind="status", status=200, body=body)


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
        self.assertEqual((request.target, request.names()),
                         ("/balance.xml", ["login", "password", "app"]))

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
        self.assertEqual((listing.target, listing.names()),
                         ("/report.xml", ["login", "password", "app"]))
        self.assertEqual(report.names(), ["login", "password", "app", "smsid"])
        self.assertEqual(report.value("smsid"), "1002")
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
        self.assertEqual([f["form"] for f in end["forms"]], [MAIN, PREFIX + "ФормаТаблички3"])

    def test_mailings_closed_without_pick(self):
        transcript, end, errors = run([press("ФормаПолныйОтчет"), {"step": "close"}], [], saved())
        self.assertNoErrors(errors)
        self.assertEqual([r.target for r in gateway.journal()], ["/report.xml"])
        self.assertEqual([f["form"] for f in end["forms"]], [MAIN])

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
        period = {"begin": "2026-11-01T00:00:00", "end": "2026-11-30T23:59:59"}
        cases = [
            # name, button, period dialog answers, path, "start"/"stop" sent
            ("all payments", "ФормаВсеПлатежи", [], "/payment.xml", None),
            ("payments for a period", "ФормаПлатежиЗаПериод", [period], "/payment.xml",
             ("2026-11-01", "2026-11-30")),
            ("payments, period cancelled", "ФормаПлатежиЗаПериод", [{"cancel": True}],
             "/payment.xml", None),
            ("mailings for a period", "ФормаОтчетЗаПериод", [period], "/report.xml",
             ("2026-11-01", "2026-11-30")),
            ("mailings, period cancelled", "ФормаОтчетЗаПериод", [{"cancel": True}],
             "/report.xml", None),
        ]
        for name, button, answers, path, wire in cases:
            with self.subTest(name):
                gateway.reset()
                transcript, _, errors = run([press(button)], answers, saved())
                self.assertNoErrors(errors)
                request, = gateway.journal()
                self.assertEqual(request.target, path)
                if wire:
                    self.assertEqual(request.names()[3:], ["start", "stop"])
                    self.assertEqual((request.value("start"), request.value("stop")), wire)
                else:
                    self.assertEqual(request.names(), ["login", "password", "app"])
                dialogs = events(transcript, "period")
                self.assertEqual(len(dialogs), len(answers))

    def test_payments_shown(self):
        transcript, end, errors = run([press("ФормаВсеПлатежи")], [], saved())
        self.assertNoErrors(errors)
        shown, = tables(transcript, PREFIX + "ФормаТаблички")
        self.assertEqual(shown["columns"], ["Дата / время", "Сумма", "Описание"])
        self.assertEqual(shown["rows"], [["2026-10-01 09:00:00", "1000.00", "Оплата по счёту 17"],
                                         ["2026-11-20 14:45:10", "750.50", "Оплата по счёту 23"]])
        self.assertIn(PREFIX + "ФормаТаблички", [f["form"] for f in end["forms"]])


class RecipientListTests(Base):
    def numbers_sent(self):
        return [n for n, _ in self.sends()[0].recipients()]

    def test_one_catalog_multiple_choice_without_duplicates(self):
        steps = [press("КнопкаДобавитьЭлемент"),
                 {"step": "pick", "items": ["Петрова Анна", "Смирнова"]},
                 {"step": "pick", "items": ["Смирнова"]},
                 {"step": "close"}] + compose("Скидки!") + [SEND]
        transcript, _, errors = run(steps, ["Нет"], saved(source(), source(sex="")))
        self.assertNoErrors(errors)
        # One catalog among the sources: no menu, its choice form at once.
        self.assertEqual(menus(transcript), [])
        opened = events(transcript, "form-opened")[1]
        self.assertEqual(opened["form"], "Справочник.Клиенты.ФормаВыбора")
        # Smirnova chosen again adds nothing and says nothing.
        added = [s for s in status_lines(transcript, STATUS) if s[0]]
        self.assertEqual(added, [("Элемент справочника успешно добавлен", GREEN),
                                 ("Отправляем СМС", GREEN)])
        # Two active sources over one catalog: each recipient twice.
        self.assertEqual(self.numbers_sent(), ["+79160000002", "+79160000004"] * 2)

    def test_several_catalogs_offer_a_menu_at_the_button(self):
        steps = [press("КнопкаДобавитьЭлемент"),
                 {"step": "pick", "items": ["Петрова Анна"]},
                 {"step": "pick", "items": ["Смирнова"]},
                 {"step": "close"}] + compose("Скидки!") + [SEND]
        transcript, _, errors = run(steps, ["Клиенты", "Нет"],
                                    saved(source(), source(catalog="ФизическиеЛица",
                                                           phone="Наименование", active=False)))
        self.assertNoErrors(errors)
        menu, = menus(transcript)
        self.assertEqual((menu["dialog"], menu["items"]),
                         ("ПоказатьВыборИзМеню", ["Клиенты", "ФизическиеЛица"]))
        self.assertEqual(self.numbers_sent(), ["+79160000002", "+79160000004"])

    def test_menu_closed_opens_nothing(self):
        transcript, end, errors = run([press("КнопкаДобавитьГруппу")], [{"cancel": True}],
                                      saved(source(), source(catalog="ФизическиеЛица")))
        self.assertNoErrors(errors)
        self.assertEqual([f["form"] for f in end["forms"]], [MAIN])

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

    def test_remove_and_clear(self):
        add = [press("КнопкаДобавитьЭлемент"),
               {"step": "pick", "items": ["Петрова Анна", "Смирнова", "Орлова Мария Сергеевна"]},
               {"step": "close"}]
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
                _, _, errors = run(add + steps + compose("Скидки!") + [SEND], ["Нет"],
                                   saved(source()))
                self.assertNoErrors(errors)
                self.assertEqual(self.numbers_sent(), numbers)

    def test_chosen_group_selects_its_hierarchy(self):
        steps = [press("КнопкаДобавитьГруппу"), {"step": "pick", "items": ["VIP"]},
                 {"step": "close"}] + compose("Привет, %i%!") + [SEND]
        transcript, _, errors = run(steps, ["Нет"], saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual(events(transcript, "form-opened")[1]["form"],
                         "Справочник.Клиенты.ФормаВыбораГруппы")
        self.assertEqual(self.sends()[0].recipients(),
                         [("+79160000001", "Привет, Иван!"), ("+79160000002", "Привет, !")])


class SettingsTests(Base):
    def test_restored_and_written_back_protected(self):
        folder = tempfile.mkdtemp(prefix="onec-83-managed-")
        settings_file = os.path.join(folder, "settings.json")
        first = saved(source(), Подпись="Склад", РеквизитПароль="proxy-secret",
                      РеквизитПол="Пол",
                      л_ПодписьСписок='{"A",{"S","Магазин"},{"S","Склад"}}')
        _, end, errors = run([{"step": "close"}], [], first, settings_file=settings_file)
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
        # opens the account, the sender names and the sources are there.
        steps = [press("ФормаБаланс")] + compose("Скидки!", "Склад") + [SEND]
        transcript, end, errors = run(steps, ["Нет"], None, settings_file=settings_file)
        self.assertNoErrors(errors)
        self.assertEqual(gateway.journal()[0].value("password"), "demo-password")
        self.assertEqual(choice_list(end, "ПолеПодпись"), ["Магазин", "Склад"])
        self.assertEqual(choice_list(end, "ПолеПол"), ["Любой", "Мужской", "Женский"])
        self.assertEqual(field(end, "ПолеПол"), "Любой")
        self.assertEqual(len(self.sends()[0].recipients()), len(CLIENTS))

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
        self.assertEqual((opened["form"], opened["title"]), (PREFIX + "НастройкиТонки", "Настройки"))
        request, = gateway.journal()
        self.assertEqual((request.value("login"), request.value("password")),
                         ("empty", "empty-password"))
        self.assertEqual(last_status(transcript, STATUS), ("Ваш баланс = 0.00", BLUE))
        self.assertEqual(choice_list(end, "ПолеПол"), ["Любой", "Мужской", "Женский"])
        self.assertEqual(field(end, "ПолеПол"), "Любой")
        self.assertEqual([f["form"] for f in end["forms"]], [MAIN])

    def test_sources_go_to_the_settings_and_come_back(self):
        steps = [press("ФормаНастройки"), press("ФормаСохранить")] + compose("Скидки!") + [SEND]
        _, _, errors = run(steps, ["Нет"], saved(source(), source(catalog="ФизическиеЛица",
                                                                  phone="Наименование",
                                                                  active=False)))
        self.assertNoErrors(errors)
        self.assertEqual([n for n, _ in self.sends()[0].recipients()], [n for n, _ in CLIENTS])


if __name__ == "__main__":
    unittest.main()
