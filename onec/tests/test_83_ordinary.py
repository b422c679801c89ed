"""The 8.3 build's ordinary main form against the gateway simulator: the send
in two phases, its refusals, the recipient list, the account operations, the
saved settings and the protected passwords, and the exchange's failures."""
import os
import shutil
import tempfile
import unittest

import onec_steps as st
from onec_session import (BLUE, GREEN, RED, FixedAnswerServer, events, last_status, status_lines,
                          value_list_internal)
from onec_steps import CLIENTS, command, name_parts, setting, source

BUILD = "8.3"
FORM = "ВнешняяОбработка.ОтправкаСМС.Форма.Основная"
STATUS = "СтатусСтрока"
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")

gateway = st.ModuleGateway()
setUpModule, tearDownModule = gateway.start, gateway.stop

# The ordinary form's saved values: the demo account, the simulator's
# addresses, the full name in Наименование, the given recipient sources.
saved = st.ordinary_preset(gateway, РеквизитФИО="Наименование")
run = st.runner(BUILD)


def compose(text, signature="Магазин", *more):
    return st.compose(text, signature, *more, sender="ВыборПодпись", message="ТекстСМС")


class Base(st.GatewayCase):
    gateway = gateway


class SendTests(Base):
    def test_two_phases_personalised(self):
        transcript, _, errors = run(
            compose("Здравствуйте, %f% %i% %o%!") + [command("Отправить")], ["Да"],
            saved(source()))
        self.assertNoErrors(errors)
        check, send = self.sends()
        for request, action in ((check, "check"), (send, "send")):
            self.assertEqual(request.names()[:7],
                             ["login", "password", "app", "source", "action", "channel", "text"])
            self.assertEqual(request.value("login"), "demo")
            self.assertEqual(request.value("app"), "1C")
            self.assertEqual(request.value("source"), "Магазин")
            self.assertEqual(request.value("action"), action)
            self.assertEqual(request.value("channel"), "0")
            self.assertEqual(request.value("text"), "Здравствуйте, %f% %i% %o%!")
        expected = [(n, "Здравствуйте, %s!" % name_parts(fio)) for n, fio in CLIENTS]
        self.assertEqual(check.recipients(), expected)
        self.assertEqual(send.recipients(), expected)
        question = events(transcript, "question")[0]
        self.assertEqual(question["text"].split("\r"),
                         ["Всего получателей: 7", "Цена рассылки: 10.50",
                          "Вы действительно хотите отправить?"])
        self.assertEqual(shown(transcript)[-2:],
                         [("Отправляем СМС", GREEN), ("СМС успешно отправлены", GREEN)])

    def test_no_placeholder_sends_empty_texts(self):
        _, _, errors = run(compose("Скидки!") + [command("Отправить")], ["Да"], saved(source()))
        self.assertNoErrors(errors)
        check, send = self.sends()
        self.assertEqual(check.recipients(), [(n, "") for n, _ in CLIENTS])

    def test_answer_no_sends_nothing_more(self):
        transcript, _, errors = run(compose("Скидки!") + [command("Отправить")], ["Нет"],
                                    saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual([r.value("action") for r in self.sends()], ["check"])
        self.assertEqual(last_status(transcript, STATUS), ("Отправляем СМС", GREEN))

    def test_scheduled_and_channel(self):
        cases = [
            ("flag with a date", True, "2024-03-20T09:05:07", "2024-03-20 09:05:07"),
            ("no flag", False, None, None),
            ("flag with an empty date", True, "0001-01-01T00:00:00", None),
        ]
        for name, flag, date, wire in cases:
            with self.subTest(name):
                gateway.reset()
                steps = compose("Скидки!", "Магазин",
                                setting("ОтправкаПоДорогомуКаналу", "Альтернативный канал"),
                                setting("ДатаОтправки_Флажок", flag),
                                setting("ДопНомера", "+70000000001"),
                                setting("ОтправлятьТолькоДоп", True))
                if date is not None:
                    steps.append(setting("ДатаОтправки", date))
                _, end, errors = run(steps + [command("Отправить")], ["Да"], saved())
                self.assertNoErrors(errors)
                self.assertEqual([r.value("action") for r in self.sends()], ["check", "send"])
                for request in self.sends():
                    self.assertEqual(request.value("datetime"), wire)
                    self.assertEqual(request.names()[3] == "datetime", wire is not None)
                    self.assertEqual(request.value("channel"), "2")
                if date and date.startswith("0001"):
                    self.assertEqual(field(end, "ДатаОтправки_Флажок"), "Нет")


class RefusalTests(Base):
    def test_refusals_in_order(self):
        one = saved(source())
        cases = [
            ("no sender", [setting("ТекстСМС", "т")], one, "Выберте подпись"),
            ("no login", compose("т"), saved(source(), Поле_Логин=""), "Введите логин"),
            ("no password", compose("т"), saved(source(), Поле_Пароль=""), "Введите пароль"),
            ("no text", [setting("ВыборПодпись", "Магазин")], one, "Введите текст СМС"),
            ("no sources", compose("т"), saved(), "Выберите справочник"),
            ("only extra, none typed", compose("т", "Магазин", setting("ОтправлятьТолькоДоп", True)),
             saved(), "Ни выбрано ни одного номера для отправки"),
            ("no active source, no extra numbers", compose("т"), saved(source(active=False)),
             "Ни выбрано ни одного номера для отправки"),
        ]
        for name, steps, values, text in cases:
            with self.subTest(name):
                gateway.reset()
                transcript, _, errors = run(steps + [command("Отправить")], [], values)
                self.assertNoErrors(errors)
                self.assertEqual(last_status(transcript, STATUS), (text, RED))
                self.assertEqual(events(transcript, "query"), [])
                self.assertEqual(gateway.journal(), [])

    def test_field_checks_use_warning_boxes(self):
        cases = [
            ("placeholder without a full-name field", "Привет, %i%", source(fio=""), "",
             "Выберите поле справочника с ФИО"),
            ("sex filter without a sex field", "Привет", source(sex=""), "Женский",
             "Выберите поле в справочнике с полом"),
        ]
        for name, text, row, sex, warning in cases:
            with self.subTest(name):
                gateway.reset()
                steps = compose(text)
                if sex:
                    steps.append(setting("ПолФизЛиц", sex))
                transcript, _, errors = run(steps + [command("Отправить")], [],
                                            saved(row, РеквизитПол="Пол"))
                self.assertNoErrors(errors)
                self.assertEqual([w["text"] for w in events(transcript, "warning")], [warning])
                self.assertEqual(gateway.journal(), [])

    def test_gateway_refusal_in_red_line(self):
        transcript, _, errors = run(compose("Скидки!") + [command("Отправить")], [],
                                    saved(source(), Поле_Пароль="wrong"))
        self.assertNoErrors(errors)
        self.assertEqual(last_status(transcript, STATUS), ("Неверный логин или пароль", RED))
        self.assertEqual(events(transcript, "question"), [])
        self.assertEqual(len(self.sends()), 1)


class RecipientTests(Base):
    def test_extra_numbers_after_infobase_recipients(self):
        extra = "  +70000000001 \r\n\r\n+70000000002   +70000000003\n  "
        _, _, errors = run(compose("Скидки!", "Магазин", setting("ПолФизЛиц", "Женский"),
                                   setting("ДопНомера", extra)) + [command("Отправить")],
                           ["Да"], saved(source(), РеквизитПол="Пол"))
        self.assertNoErrors(errors)
        check, _ = self.sends()
        self.assertEqual([n for n, _ in check.recipients()],
                         ["+79160000002", "+79160000004", "+79210000006",
                          "+70000000001", "+70000000002", "+70000000003"])

    def test_sex_filter(self):
        cases = [
            ("Женский", True, ["+79160000002", "+79160000004", "+79210000006"]),
            ("Любой", False, [n for n, _ in CLIENTS]),
        ]
        for sex, condition, numbers in cases:
            with self.subTest(sex):
                gateway.reset()
                transcript, _, errors = run(
                    compose("Скидки!", "Магазин", setting("ПолФизЛиц", sex))
                    + [command("Отправить")], ["Да"], saved(source(), РеквизитПол="Пол"))
                self.assertNoErrors(errors)
                query = events(transcript, "query")[0]
                self.assertEqual("&Пол" in query["text"], condition)
                self.assertEqual([n for n, _ in self.sends()[0].recipients()], numbers)

    def test_only_extra_numbers_runs_no_query(self):
        transcript, _, errors = run(
            compose("Скидки %f%", "Магазин", setting("ОтправлятьТолькоДоп", True),
                    setting("ДопНомера", "+70000000001"))
            + [command("Отправить")], ["Да"], saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual(events(transcript, "query"), [])
        self.assertEqual(self.sends()[0].recipients(), [("+70000000001", "")])

    def test_group_in_list_selects_its_hierarchy(self):
        steps = compose("Привет, %i%!") + [
            {"step": "press", "element": "ДобавитьГруппу"},
            {"step": "pick", "items": ["VIP"]},
            {"step": "close"},
            {"step": "press", "element": "ДобавитьЭлемент"},
            {"step": "pick", "items": ["Орлова Мария Сергеевна"]},
            {"step": "close"},
            command("Отправить")]
        transcript, _, errors = run(steps, ["Клиенты", "Клиенты", "Да"], saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual(shown(transcript)[1],
                         ("Элемент справочника успешно добавлен", GREEN))
        self.assertEqual(self.sends()[0].recipients(),
                         [("+79160000001", "Привет, Иван!"), ("+79160000002", "Привет, !"),
                          ("+79030000007", "Привет, Мария!")])

    def test_list_buttons(self):
        cases = [
            ("+ without sources", [{"step": "press", "element": "ДобавитьЭлемент"}], saved(),
             ("Вид справочника не выбран добавление не возможно", RED)),
            ("++ on a flat catalog", [{"step": "press", "element": "ДобавитьГруппу"}],
             saved(source(catalog="Контрагенты")),
             ("Справочник не имеет формы группы, продолжение не возможно", RED)),
            ("- without a current row", [{"step": "press", "element": "УдалитьСтроку"}],
             saved(source()), ("Не выбрана строчка, удаление не будет произведено", RED)),
        ]
        for name, steps, values, status in cases:
            with self.subTest(name):
                transcript, _, errors = run(steps, ["Контрагенты"], values)
                self.assertNoErrors(errors)
                self.assertEqual(last_status(transcript, STATUS), status)


class SourceTests(Base):
    def test_where_the_phone_lives(self):
        # One list of numbers per active source, in the sources' order; the
        # order inside one source is the query's own.
        cases = [
            ("register and tabular section, in row order",
             [source(catalog="ФизическиеЛица", phone="Представление",
                     register="КонтактнаяИнформация", link="Объект"),
              source(catalog="Контрагенты", table="КонтактнаяИнформация")],
             [["+79170000021", "volkov@example.invalid", "+79170000022", "+79170000023"],
              ["+74950000011", "+74950000012", "+79260000013"]]),
            ("the name as the phone: groups are not recipients",
             [source(phone="Наименование")],
             [["Иванов Иван Иванович", "Петрова Анна", "Сидоров Пётр Павлович Оглы", "Смирнова",
               "Без Телефона Клиент", "Кузнецов Алексей", "Удалённый Клиент",
               "Орлова Мария Сергеевна"]]),
            ("inactive sources are left out",
             [source(active=False), source(catalog="Контрагенты", table="КонтактнаяИнформация")],
             [["+74950000011", "+74950000012", "+79260000013"]]),
        ]
        for name, rows, parts in cases:
            with self.subTest(name):
                gateway.reset()
                _, _, errors = run(compose("Скидки!") + [command("Отправить")], ["Да"],
                                   saved(*rows))
                self.assertNoErrors(errors)
                check, send = self.sends()
                numbers = [n for n, _ in check.recipients()]
                self.assertEqual(len(numbers), sum(len(p) for p in parts))
                start = 0
                for part in parts:
                    self.assertCountEqual(numbers[start:start + len(part)], part)
                    start += len(part)
                self.assertEqual(send.recipients(), check.recipients())

    def test_personal_texts_from_the_full_name_field_wherever_the_phone_lives(self):
        # The full name comes with each row of the recipients' query, one
        # row per phone: several phones of one person (register, tabular
        # section) each get that person's name; a reference field gives its
        # presentation, an empty one an empty name.
        register = source(catalog="ФизическиеЛица", phone="Представление",
                          register="КонтактнаяИнформация", link="Объект")
        table = source(catalog="Контрагенты", table="КонтактнаяИнформация")
        volkov = "Волков Олег Игоревич"
        romashka = "ООО Ромашка"
        cases = [
            ("register and tabular section", "Наименование", [register, table],
             [[("+79170000021", volkov), ("volkov@example.invalid", volkov),
               ("+79170000022", "Лебедева Ольга"), ("+79170000023", "Зайцев")],
              [("+74950000011", romashka), ("+74950000012", romashka),
               ("+79260000013", "ИП Васильков Василий Васильевич")]]),
            ("a reference as the full name", "ОсновноеКонтактноеЛицо", [table],
             [[("+74950000011", volkov), ("+74950000012", volkov), ("+79260000013", "")]]),
        ]
        for name, full_name, rows, parts in cases:
            with self.subTest(name):
                gateway.reset()
                _, _, errors = run(compose("Здравствуйте, %f% %i% %o%!") + [command("Отправить")],
                                   ["Да"], saved(*rows, РеквизитФИО=full_name))
                self.assertNoErrors(errors)
                check, send = self.sends()
                recipients = check.recipients()
                start = 0
                for part in parts:
                    expected = [(n, "Здравствуйте, %s!" % name_parts(fio)) for n, fio in part]
                    self.assertCountEqual(recipients[start:start + len(part)], expected)
                    start += len(part)
                self.assertEqual(len(recipients), start)
                self.assertEqual(send.recipients(), recipients)

    def test_two_overlapping_sources_send_twice(self):
        _, _, errors = run(compose("Скидки!") + [command("Отправить")], ["Да"],
                           saved(source(), source(phone="Телефон", sex="")))
        self.assertNoErrors(errors)
        numbers = [n for n, _ in self.sends()[0].recipients()]
        self.assertEqual(numbers, [n for n, _ in CLIENTS] * 2)


class AnswerReadingTests(Base):
    """Answers the gateway simulator is told to give word for word."""

    def answer(self, path, body):
        gateway.arm(path, "status", status=200, body=body)

    def test_refusals_and_answers_without_a_code(self):
        cases = [
            ("descr before code", "<data><descr>Доступ закрыт</descr><code>4</code></data>",
             [("warning", "Доступ закрыт")]),
            ("refusal without descr", "<data><code>5</code></data>",
             [("warning", "Шлюз отказал, код ответа: 5")]),
            ("no code at all", "<data><account>99.00</account></data>",
             [("status", ("Шлюз не вернул код ответа", RED))]),
            ("another root", "<html><body>Прокси</body></html>",
             [("status", ("Шлюз не вернул код ответа", RED))]),
            ("code with blanks", "<data><code> 1 </code><account> 7.00 </account></data>",
             [("status", ("Ваш баланс = 7.00", BLUE))]),
            ("unknown element after the balance",
             "<data><code>1</code><account>10.00</account><currency>RUB</currency></data>",
             [("status", ("Ваш баланс = 10.00", BLUE))]),
        ]
        for name, body, seen in cases:
            with self.subTest(name):
                gateway.reset()
                self.answer("/balance.xml", body)
                transcript, _, errors = run([command("Баланс")], [], saved())
                self.assertNoErrors(errors)
                for kind, what in seen:
                    if kind == "warning":
                        self.assertEqual([w["text"] for w in events(transcript, "warning")],
                                         [what])
                        self.assertNotEqual(last_status(transcript, STATUS)[1], BLUE)
                    else:
                        self.assertEqual(events(transcript, "warning"), [])
                        self.assertEqual(last_status(transcript, STATUS), what)

    def test_send_check_without_a_code_is_not_a_success(self):
        cases = [
            ("no code", "<data><allRecivers>3</allRecivers></data>",
             ("Шлюз не вернул код ответа", RED)),
            ("refusal without descr", "<data><code>7</code></data>",
             ("Шлюз отказал, код ответа: 7", RED)),
            ("descr before code", "<data><descr>Недостаточно средств</descr><code>7</code></data>",
             ("Недостаточно средств", RED)),
        ]
        for name, body, status in cases:
            with self.subTest(name):
                gateway.reset()
                self.answer("/send.xml", body)
                transcript, _, errors = run(
                    compose("Скидки!") + [setting("ОтправлятьТолькоДоп", True),
                                          setting("ДопНомера", "+70000000001"),
                                          command("Отправить")], [], saved())
                self.assertNoErrors(errors)
                self.assertEqual(events(transcript, "question"), [])
                self.assertEqual(last_status(transcript, STATUS), status)
                self.assertEqual(len(self.sends()), 1)

    def test_unknown_elements_change_nothing(self):
        self.answer("/source.xml", "<data><code>1</code><source><value>Альфа</value>"
                                   "<stray>Чужой</stray><value>Бета</value></source>"
                                   "<note>Примечание</note></data>")
        _, end, errors = run([command("Получить подписи")], [], saved())
        self.assertNoErrors(errors)
        self.assertEqual(choice_list(end, "ВыборПодпись"), ["Альфа", "Бета"])
        gateway.reset()
        self.answer("/payment.xml", "<data><code>1</code><payment><datetime>2024-01-05 10:00:00"
                                    "</datetime><sum>500.00</sum><currency>RUB</currency>"
                                    "<descr>Пополнение</descr></payment></data>")
        transcript, _, errors = run([command("Платежи", "Все")], [{"cancel": True}], saved())
        self.assertNoErrors(errors)
        rows = [c for c in events(transcript, "choice") if c["dialog"] == "ВыбратьСтроку"]
        self.assertEqual(len(rows[0]["items"]), 1)
        self.assertIn("500.00", rows[0]["items"][0])
        self.assertNotIn("RUB", rows[0]["items"][0])

    def test_picking_a_mailing(self):
        sms = ("<sms><datetime>2024-03-0%d 12:00:00</datetime><smsid>%s</smsid><text>Т%d</text>"
               "<allCol>1</allCol><deliveredCol>1</deliveredCol><notDeliveredCol>0</notDeliveredCol>"
               "<waitingCol>0</waitingCol><enqueuedCol>0</enqueuedCol></sms>")
        body = ("<data><code>1</code>" + sms % (1, "77", 1) + sms % (2, "88", 2)
                + "<detail><delivered><number>+70000000001</number></delivered></detail></data>")
        cases = [
            ("double click", [{"step": "chooseRow", "element": "ТабличноеПоле1",
                               "row": {"index": 0}}], "77"),
            ("row and Выбрать", [{"step": "selectRow", "element": "ТабличноеПоле1",
                                  "row": {"index": 1}},
                                 {"step": "press", "element": "Выбрать"}], "88"),
        ]
        for name, pick, smsid in cases:
            with self.subTest(name):
                gateway.reset()
                self.answer("/report.xml", body)
                transcript, _, errors = run([command("Отчеты", "Все")] + pick,
                                            [{"cancel": True}], saved())
                self.assertNoErrors(errors)
                opened = [f for f in events(transcript, "form-opened") if f["modal"]]
                self.assertEqual(opened[0]["title"], "Обработка  Отправка СМС")
                table = [t for t in events(transcript, "table")
                         if t["element"] == "ТабличноеПоле1"][0]
                self.assertEqual(table["columns"], ["Дата / время", "Дост.", "Не дост.", "Ожид.",
                                                    "В очереди", "Текст СМС"])
                self.assertEqual(table["rows"], [["2024-03-01 12:00:00", "1", "0", "0", "0", "Т1"],
                                                 ["2024-03-02 12:00:00", "1", "0", "0", "0", "Т2"]])
                self.assertEqual(gateway.journal()[1].value("smsid"), smsid)
                report = [c for c in events(transcript, "choice")
                          if c["dialog"] == "ВыбратьСтроку"][0]
                self.assertEqual((report["title"], report["items"]),
                                 ("Отчет о доставке", ["Доставлено: ", "    - +70000000001"]))

    def test_delivery_report_groups(self):
        # One body serves both reads of /report.xml: the list takes the "sms"
        # items, the report the "detail".
        self.answer("/report.xml",
                    "<data><code>1</code><sms><datetime>2024-03-01 12:00:00</datetime>"
                    "<smsid>77</smsid><text>Привет</text><allCol>2</allCol>"
                    "<deliveredCol>0</deliveredCol><notDeliveredCol>0</notDeliveredCol>"
                    "<waitingCol>0</waitingCol><enqueuedCol>0</enqueuedCol></sms>"
                    "<detail><rejected><number>+70000000001</number></rejected>"
                    "<cancel><number>+70000000002</number></cancel>"
                    "<onModer><number> +70000000003 </number></onModer></detail></data>")
        steps = [command("Отчеты", "Все"),
                 {"step": "chooseRow", "element": "ТабличноеПоле1", "row": {"index": 0}}]
        transcript, _, errors = run(steps, [{"cancel": True}], saved())
        self.assertNoErrors(errors)
        self.assertEqual(gateway.journal()[1].value("smsid"), "77")
        report = [c for c in events(transcript, "choice") if c["dialog"] == "ВыбратьСтроку"][0]
        self.assertEqual(report["items"], ["rejected", "    - +70000000001", "Отменено: ",
                                           "    - +70000000002", "На модерации: ",
                                           "    - +70000000003"])


class AccountTests(Base):
    def test_balance(self):
        transcript, _, errors = run([command("Баланс")], [], saved())
        self.assertNoErrors(errors)
        self.assertEqual(last_status(transcript, STATUS), ("Ваш баланс = 1500.00", BLUE))
        self.assertEqual(gateway.journal()[0].names(), ["login", "password", "app"])

    def test_sender_names(self):
        transcript, end, errors = run([command("Получить подписи")], [], saved())
        self.assertNoErrors(errors)
        self.assertEqual(last_status(transcript, STATUS), ("Подписи получены", GREEN))
        self.assertEqual(gateway.journal()[0].target, "/source.xml")
        self.assertTrue(choice_list(end, "ВыборПодпись"))

    def test_refusal_in_warning_box(self):
        # A refusal ends in the red line too, as in the managed forms.
        for name, path in (("balance", ["Баланс"]), ("sender names", ["Получить подписи"]),
                           ("payments", ["Платежи", "Все"]), ("mailings", ["Отчеты", "Все"])):
            with self.subTest(name):
                transcript, _, errors = run([command(*path)], [], saved(Поле_Пароль="wrong"))
                self.assertNoErrors(errors)
                self.assertEqual([w["text"] for w in events(transcript, "warning")],
                                 ["Неверный логин или пароль"])
                self.assertEqual(last_status(transcript, STATUS),
                                 ("Неверный логин или пароль", RED))

    def test_refused_delivery_report_in_warning_box_and_red_line(self):
        listing = ("<data><code>1</code><sms><datetime>2024-03-01 10:00:00</datetime>"
                   "<smsid>77</smsid><text>Акция</text><allCol>1</allCol></sms></data>")
        refusal = "<data><code>8</code><descr>Рассылка 77 не найдена</descr></data>"
        with FixedAnswerServer("/report.xml", [listing, refusal]) as server:
            transcript, _, errors = run(
                [command("Отчеты", "Все"),
                 {"step": "chooseRow", "element": "ТабличноеПоле1", "row": {"index": 0}}], [],
                saved(РеквизитСерверОтправки=server.host))
        self.assertNoErrors(errors)
        self.assertEqual([w["text"] for w in events(transcript, "warning")],
                         ["Рассылка 77 не найдена"])
        self.assertEqual(last_status(transcript, STATUS), ("Рассылка 77 не найдена", RED))
        self.assertEqual([c for c in events(transcript, "choice")
                          if c["dialog"] == "ВыбратьСтроку"], [])

    def test_periods(self):
        cases = [
            ("all", ["Платежи", "Все"], [], None),
            ("period", ["Платежи", "За период"],
             [{"begin": "2024-01-01T00:00:00", "end": "2024-02-29T23:59:59"}],
             ("2024-01-01", "2024-02-29")),
            ("period cancelled", ["Платежи", "За период"], [{"cancel": True}], None),
            ("mailings, period cancelled", ["Отчеты", "За период"], [{"cancel": True}], None),
            ("mailings, period", ["Отчеты", "За период"],
             [{"begin": "2024-03-01T00:00:00", "end": "2024-03-15T23:59:59"}],
             ("2024-03-01", "2024-03-15")),
        ]
        for name, path, period, wire in cases:
            with self.subTest(name):
                gateway.reset()
                steps = [command(*path)]
                if path[0] == "Отчеты":
                    steps.append({"step": "press", "element": "Закрыть"})
                transcript, _, errors = run(steps, period + [{"cancel": True}], saved())
                self.assertNoErrors(errors)
                request = gateway.journal()[0]
                self.assertEqual(request.target,
                                 "/payment.xml" if path[0] == "Платежи" else "/report.xml")
                if wire:
                    self.assertEqual(request.names()[3:], ["start", "stop"])
                    self.assertEqual((request.value("start"), request.value("stop")), wire)
                else:
                    self.assertEqual(request.names(), ["login", "password", "app"])
                if path[0] == "Платежи":
                    rows = [c for c in events(transcript, "choice")
                            if c["dialog"] == "ВыбратьСтроку"]
                    self.assertEqual(rows[0]["title"], "Платежи")

    def test_mailings_and_delivery_report(self):
        steps = [command("Отчеты", "Все"),
                 {"step": "chooseRow", "element": "ТабличноеПоле1", "row": {"index": 0}}]
        transcript, _, errors = run(steps, [{"cancel": True}], saved())
        self.assertNoErrors(errors)
        listing, report = gateway.journal()
        self.assertEqual(listing.names(), ["login", "password", "app"])
        self.assertEqual(report.names(), ["login", "password", "app", "smsid"])
        shown = [c for c in events(transcript, "choice") if c["dialog"] == "ВыбратьСтроку"]
        self.assertEqual(shown[0]["title"], "Отчет о доставке")
        self.assertTrue(any(item.startswith("    - ") for item in shown[0]["items"]))

    def test_no_pick_posts_no_report_request(self):
        cases = [
            ("list closed", saved(), "Закрыть"),
            ("empty list, nothing to pick", saved(Поле_Логин="empty", Поле_Пароль="empty-password"),
             "Выбрать"),
        ]
        for name, values, button in cases:
            with self.subTest(name):
                gateway.reset()
                transcript, _, errors = run(
                    [command("Отчеты", "Все"), {"step": "press", "element": button}], [], values)
                self.assertNoErrors(errors)
                self.assertEqual([r.target for r in gateway.journal()], ["/report.xml"])
                self.assertEqual([c for c in events(transcript, "choice")
                                  if c["dialog"] == "ВыбратьСтроку"], [])


class ExchangeFailureTests(Base):
    def test_failures_in_red_line(self):
        cases = [
            ("not xml", "/balance.xml", "not-xml", {}, "Ответ шлюза не является документом XML"),
            ("empty body", "/balance.xml", "empty", {}, "Шлюз прислал пустой ответ"),
        ]
        for name, path, kind, options, text in cases:
            with self.subTest(name):
                gateway.reset()
                gateway.arm(path, kind, **options)
                transcript, _, errors = run([command("Баланс")], [], saved())
                self.assertNoErrors(errors)
                self.assertEqual(last_status(transcript, STATUS), (text, RED))

    def test_connection_refused(self):
        transcript, _, errors = run([command("Баланс")], [],
                                    saved(РеквизитСерверОтправки="127.0.0.1:1"))
        self.assertNoErrors(errors)
        text, colour = last_status(transcript, STATUS)
        self.assertEqual(colour, RED)
        self.assertIn("Couldn't connect to server", text)

    def test_time_out(self):
        gateway.arm("/balance.xml", "slow", delay_ms=4000)
        transcript, _, errors = run([command("Баланс")], [], saved(ТаймаутОбмена=1))
        self.assertNoErrors(errors)
        text, colour = last_status(transcript, STATUS)
        self.assertEqual(colour, RED)
        self.assertIn("Timeout", text)


PROBE_BUTTON = ('<Кнопка Имя="ПробаФайлов" Заголовок="Файлы" Действие="ПробаФайловНажатие"/>'
                '<Кнопка Имя="ПробаСведений" Заголовок="Сведения" Действие="ПробаСведенийНажатие"/>')
PROBE_MODULE = """
Процедура ПробаСведенийНажатие(Элемент)
	Для Каждого Элемент Из СведенияОВнешнейОбработке() Цикл
		Если ТипЗнч(Элемент.Значение) = Тип("ТаблицаЗначений") Тогда
			Для Каждого Колонка Из Элемент.Значение.Колонки Цикл
				Для Каждого Строка Из Элемент.Значение Цикл
					Сообщить(Элемент.Ключ + "." + Колонка.Имя + ": " + Строка[Колонка.Имя]);
				КонецЦикла;
			КонецЦикла;
		Иначе
			Сообщить(Элемент.Ключ + ": " + Элемент.Значение);
		КонецЕсли;
	КонецЦикла;
КонецПроцедуры

Процедура ПробаФайловНажатие(Элемент)
	Метка = Новый ЗаписьXML;
	Метка.ОткрытьФайл(КаталогВременныхФайлов() + "метка.xml");
	Метка.ЗаписатьНачалоЭлемента("метка");
	Метка.Закрыть();
	Для Каждого Файл Из НайтиФайлы(КаталогВременныхФайлов(), "*") Цикл
		Сообщить("файл: " + Файл.Имя);
	КонецЦикла;
КонецПроцедуры
"""


class ProbeTests(Base):
    """What the person cannot see, through a copy of the build with two more
    buttons: one lists the temporary folder (after writing a marker file of its
    own, so the listing is known to work), one prints the registration data."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="onec-83-probe-")
        cls.processing = os.path.join(cls.folder, BUILD)
        shutil.copytree(os.path.join(os.path.dirname(FIXTURES), "..", BUILD), cls.processing)
        form = os.path.join(cls.processing, "ОтправкаСМС", "Forms", "Основная", "Ext")
        layout = os.path.join(form, "OrdinaryForm.xml")
        with open(layout, encoding="utf-8") as f:
            text = f.read()
        with open(layout, "w", encoding="utf-8") as f:
            f.write(text.replace("</Элементы>", PROBE_BUTTON + "</Элементы>"))
        with open(os.path.join(form, "Form", "Module.bsl"), "a", encoding="utf-8") as f:
            f.write(PROBE_MODULE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_registration(self):
        transcript, _, errors = run([{"step": "press", "element": "ПробаСведений"}], [], saved(),
                                    extra={"processing": self.processing})
        self.assertNoErrors(errors)
        self.assertEqual([m["text"] for m in events(transcript, "message")], [
            "Вид: ДополнительнаяОбработка", "Наименование: Отправка СМС", "Версия: 1.1.0",
            "БезопасныйРежим: Нет", "Информация: ",
            "Команды.Идентификатор: ОткрытьОбработку", "Команды.Представление: Отправка СМС",
            "Команды.Модификатор: ", "Команды.ПоказыватьОповещение: Нет",
            "Команды.Использование: ОткрытиеФормы"])

    def test_no_request_file_is_left(self):
        # The request files carry the login and password.
        extra = [setting("ОтправлятьТолькоДоп", True), setting("ДопНомера", "+70000000001")]
        cases = [
            ("sent", compose("Скидки!", "Магазин", *extra) + [command("Отправить")], ["Да"], None),
            ("answered no", compose("Скидки!", "Магазин", *extra) + [command("Отправить")],
             ["Нет"], None),
            ("check refused", compose("Скидки!", "Магазин", *extra) + [command("Отправить")], [],
             ("/send.xml", "status", {"status": 200, "body": "<data><code>4</code></data>"})),
            ("check not xml", compose("Скидки!", "Магазин", *extra) + [command("Отправить")], [],
             ("/send.xml", "not-xml", {})),
            ("balance", [command("Баланс")], [], None),
            ("balance dropped", [command("Баланс")], [], ("/balance.xml", "drop", {})),
        ]
        for name, steps, answers, fault in cases:
            with self.subTest(name):
                gateway.reset()
                if fault:
                    gateway.arm(fault[0], fault[1], **fault[2])
                transcript, _, errors = run(steps + [{"step": "press", "element": "ПробаФайлов"}],
                                            answers, saved(),
                                            extra={"processing": self.processing})
                self.assertNoErrors(errors)
                self.assertTrue(gateway.journal())
                self.assertEqual([m["text"] for m in events(transcript, "message")],
                                 ["файл: метка.xml"])


class SettingsTests(Base):
    def test_saved_and_restored_across_runs(self):
        folder = tempfile.mkdtemp(prefix="onec-83-settings-")
        settings_file = os.path.join(folder, "settings.json")
        first = saved(source(), РеквизитПароль="proxy-secret",
                      СписокПодисей=value_list_internal(["Магазин", "Склад"]))
        _, end, errors = run([setting("ВыборПодпись", "Склад"), {"step": "close"}], [], first,
                             settings_file=settings_file)
        self.assertNoErrors(errors)
        values = first_values = end["saved"]["Оператор"]["values"]
        self.assertEqual(values["ТаймаутОбмена"]["internal"], '{"N",600}')
        for key in ("Поле_Пароль", "РеквизитПароль"):
            stored = values[key]["internal"]
            self.assertIn("ЗАЩ1:", stored)
            self.assertNotIn("password", stored)
            self.assertNotIn("secret", stored)
        _, end, errors = run([command("Баланс")], [], None, settings_file=settings_file)
        self.assertNoErrors(errors)
        self.assertEqual(field(end, "ВыборПодпись"), "Склад")
        self.assertEqual(choice_list(end, "ВыборПодпись"), ["Магазин", "Склад"])
        self.assertEqual(gateway.journal()[0].value("password"), "demo-password")
        # Closing again keeps the proxy password protected and readable.
        values = end["saved"]["Оператор"]["values"]
        self.assertEqual(values["РеквизитПароль"], first_values["РеквизитПароль"])

    def test_settings_dialog(self):
        cases = [
            ("saved", [setting("ВыборПол", "Пол"), command("Сохранить")],
             ("Настройки успешно загружены", GREEN), ["Любой", "Мужской", "Женский"]),
            ("closed", [setting("ВыборПол", "Пол"), command("Закрыть")], ("", None), ["Любой"]),
        ]
        for name, dialog, status, sexes in cases:
            with self.subTest(name):
                transcript, end, errors = run([command("Настройки")] + dialog, [], saved())
                self.assertNoErrors(errors)
                self.assertEqual(last_status(transcript, STATUS), status)
                self.assertEqual(choice_list(end, "ПолФизЛиц"), sexes)

    def test_sex_filter_after_the_enumeration_changed(self):
        # The filter held a value of the old enumeration; after the dialog it
        # is "Любой", and the send goes without a sex condition.
        transcript, end, errors = run(
            compose("Скидки!") + [setting("ПолФизЛиц", "Мужской"), command("Настройки"),
                                  setting("ВыборПол", "ВидыКонтактов"), command("Сохранить"),
                                  command("Отправить")], ["Да"],
            saved(source(), РеквизитПол="Пол"))
        self.assertNoErrors(errors)
        self.assertEqual(field(end, "ПолФизЛиц"), "Любой")
        self.assertEqual(choice_list(end, "ПолФизЛиц"), ["Любой", "Телефон", "Почта"])
        self.assertEqual(self.numbers_sent(), [n for n, _ in CLIENTS])
        self.assertEqual(last_status(transcript, STATUS), ("СМС успешно отправлены", GREEN))

    def test_stored_passwords(self):
        folder = tempfile.mkdtemp(prefix="onec-83-protect-")
        settings_file = os.path.join(folder, "settings.json")
        _, end, _ = run([{"step": "close"}], [], saved(), settings_file=settings_file)
        protected = end["saved"]["Оператор"]["values"]["Поле_Пароль"]["internal"]
        protected = protected[len('{"S","'):-len('"}')]
        # Each value has a salt of its own: one password stored twice gives two
        # different texts, so stored values do not betray equal passwords.
        _, end, _ = run([{"step": "close"}], [], saved(РеквизитПароль="demo-password"))
        values = end["saved"]["Оператор"]["values"]
        self.assertNotEqual(values["Поле_Пароль"], values["РеквизитПароль"])
        cases = [
            ("clear value of an earlier run", "Оператор", "demo-password",
             ("Ваш баланс = 1500.00", BLUE)),
            ("protected by this user", "Оператор", protected, ("Ваш баланс = 1500.00", BLUE)),
            ("protected by another user", "Бухгалтер", protected, ("Введите пароль", RED)),
            ("damaged", "Оператор", "ЗАЩ1:0F0G", ("Введите пароль", RED)),
        ]
        for name, user, stored, status in cases:
            with self.subTest(name):
                gateway.reset()
                values = saved(source(), user=user, Поле_Пароль=stored)
                steps = compose("Скидки!") + [command("Баланс")]
                if status[1] == RED:
                    steps.append(command("Отправить"))
                transcript, _, errors = run(steps, [], values, user=user)
                self.assertNoErrors(errors)
                self.assertEqual(last_status(transcript, STATUS), status)


def shown(transcript):
    """The status line's texts as the person saw them, each with its colour:
    the colour is set before the text, so a new text arrives in its colour."""
    lines = []
    for text, colour in status_lines(transcript, STATUS):
        if not lines or lines[-1][0] != text:
            lines.append((text, colour))
    return lines


def field(end, element):
    return st.form_named(end, FORM)["fields"][element]


def choice_list(end, element):
    return st.form_named(end, FORM)["choiceLists"].get(element)


if __name__ == "__main__":
    unittest.main()
