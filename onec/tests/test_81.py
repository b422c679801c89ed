"""The 8.1 build: the ordinary main form with the add-in binding, run against
the gateway simulator through the real add-in module beside the processing
file."""
import unittest

import onec_session as s
import onec_steps as st
from onec_steps import command, setting, texts

BUILD = "8.1"
gateway = st.ModuleGateway()

CLIENTS = {"ИмяСправочника": "Клиенты", "ПолеСФИО": "Наименование",
           "ПолеСНомеромТелефона": "Телефон", "ПолеСПолом": "Пол", "Активный": True}


def sources_text(rows):
    return s.sources_text(rows, s.SOURCE_COLUMNS_81)


def saved(**values):
    base = {"ТзСправ": sources_text([CLIENTS]), "РеквизитФИО": "Наименование",
            "РеквизитПол": "Пол"}
    base.update(values)
    return s.ordinary_saved(gateway, **base)


def run(steps, answers=(), with_addin=True, **values):
    transcript, end = s.run_session(BUILD, steps, answers, saved=saved(**values),
                                    with_addin=with_addin)
    return transcript, end


def status(transcript):
    return s.last_status(transcript, "СтатусСтрока")


setUpModule, tearDownModule = gateway.start, gateway.stop


# Clients of the demo infobase with a phone, in the catalog's order.
PHONES = ["+79160000001", "+79160000002", "+79160000003", "+79160000004", "+79210000005",
          "+79210000006", "+79030000007"]
ENVELOPE = ["login", "password", "app"]


class Send(unittest.TestCase):
    def setUp(self):
        gateway.reset()

    def compose(self, text="Акция", signature="INFO"):
        return [setting("ТекстСМС", text), setting("ВыборПодпись", signature)]

    def test_two_phases_carry_the_two_channel_flags(self):
        steps = self.compose("Здравствуйте, %i% %o%!") + [
            setting("ОплатаТолькоЗаДоставленные", True),
            setting("ДопНомера", "+70000000001\n\n  +70000000002  "),
            command("Отправить")]
        transcript, _ = run(steps, ["Да"])
        check, send = gateway.journal()
        self.assertEqual((check.target, send.target), ("/send.xml", "/send.xml"))
        for request, action in ((check, "check"), (send, "send")):
            with self.subTest(action=action):
                self.assertEqual(request.elements[:8], [
                    ("login", {}, "demo"), ("password", {}, "demo-password"), ("app", {}, "1C"),
                    ("source", {}, "INFO"), ("action", {}, action), ("onlydelivery", {}, "1"),
                    ("use_alfasource", {}, "0"), ("text", {}, "Здравствуйте, %i% %o%!")])
                self.assertEqual(request.recipients(), [
                    ("+79160000001", "Здравствуйте, Иван Иванович!"),
                    ("+79160000002", "Здравствуйте,  Анна!"),
                    ("+79160000003", "Здравствуйте, Пётр Павлович Оглы!"),
                    ("+79160000004", "Здравствуйте,  Смирнова!"),
                    ("+79210000005", "Здравствуйте,  Алексей!"),
                    ("+79210000006", "Здравствуйте,  Клиент!"),
                    ("+79030000007", "Здравствуйте, Мария Сергеевна!"),
                    ("+70000000001", ""), ("+70000000002", "")])
        question = s.events(transcript, "question")[0]
        self.assertEqual(question["text"], "Всего получателей: 9\rЦена рассылки: 13.50\r"
                                           "Вы действительно хотите отправить?")
        self.assertEqual(question["buttons"], ["Да", "Нет"])
        self.assertEqual(s.status_lines(transcript, "СтатусСтрока")[-2:],
                         [("Отправляем СМС", s.GREEN), ("СМС успешно отправлены", s.GREEN)])

    def test_no_posts_only_the_check(self):
        transcript, _ = run(self.compose() + [command("Отправить")], ["Нет"])
        (check,) = gateway.journal()
        self.assertEqual(check.value("action"), "check")
        self.assertEqual(check.recipients(), [(p, "") for p in PHONES])
        self.assertEqual(status(transcript), ("Отправляем СМС", s.GREEN))

    def test_dearer_channel_flag_and_scheduled_moment(self):
        steps = self.compose() + [
            setting("ОтправкаПоДорогомуКаналу", True), setting("ДатаОтправки_Флажок", True),
            setting("ДатаОтправки", "2024-03-16T09:05:07"), command("Отправить")]
        run(steps, ["Да"])
        for request in gateway.journal():
            self.assertEqual(request.names()[3:8], ["datetime", "source", "action",
                                                    "onlydelivery", "use_alfasource"])
            self.assertEqual(request.value("datetime"), "2024-03-16 09:05:07")
            self.assertEqual(request.value("onlydelivery"), "0")
            self.assertEqual(request.value("use_alfasource"), "1")

    def test_phones_of_a_register_joined_to_the_catalog(self):
        people = {"ИмяСправочника": "ФизическиеЛица", "ПолеСФИО": "Наименование",
                  "ТелефонВРегистре": True, "ИмяРегистрСведений": "КонтактнаяИнформация",
                  "ПолеСНомеромТелефона": "Представление", "СвязьПоПолю": "Объект",
                  "Активный": True}
        transcript, _ = run(self.compose("%f%") + [command("Отправить")], ["Нет"],
                            ТзСправ=sources_text([people]))
        (check,) = gateway.journal()
        # Rows of a join come in no defined order; every record counts.
        self.assertEqual(sorted(check.recipients()), sorted([
            ("+79170000021", "Волков"), ("volkov@example.invalid", "Волков"),
            ("+79170000022", "Лебедева"), ("+79170000023", "")]))
        query = next(q for q in s.events(transcript, "query") if "НужныйСправочник1" in q["text"])
        self.assertIn("ЛЕВОЕ СОЕДИНЕНИЕ РегистрСведений.КонтактнаяИнформация как НужныйРегистр1 "
                      "ПО НужныйРегистр1.Объект=НужныйСправочник1.Ссылка", query["text"])

    def test_scheduled_moment_only_with_the_flag_and_a_date(self):
        cases = [
            ("flag and date", True, "2024-03-16T09:05:07", "2024-03-16 09:05:07", "Да"),
            ("flag without a date clears the flag", True, "0001-01-01T00:00:00", None, "Нет"),
            ("date without the flag", False, "2024-03-16T09:05:07", None, "Нет"),
        ]
        for name, flag, date, expected, flag_shown in cases:
            with self.subTest(name):
                gateway.reset()
                steps = self.compose() + [setting("ДатаОтправки_Флажок", flag),
                                          setting("ДатаОтправки", date), command("Отправить")]
                _, end = run(steps, ["Да"])
                for request in gateway.journal():
                    self.assertEqual(request.value("datetime"), expected)
                    self.assertEqual("datetime" in request.names(), expected is not None)
                self.assertEqual(end["forms"][0]["fields"]["ДатаОтправки_Флажок"], flag_shown)

    def test_recipient_group_and_sex_filter(self):
        # The group VIP holds Иванов and Петрова; the filter keeps the women.
        steps = self.compose() + [
            {"step": "press", "element": "ДобавитьГруппу"},
            {"step": "pick", "items": ["VIP"]},
            {"step": "close"},
            setting("ПолФизЛиц", "Женский"), command("Отправить")]
        transcript, _ = run(steps, ["Клиенты", "Нет"])
        (check,) = gateway.journal()
        self.assertEqual(check.recipients(), [("+79160000002", "")])
        query = next(q for q in s.events(transcript, "query") if "НужныйСправочник1" in q["text"])
        self.assertIn("&Пол", query["text"])
        self.assertIn("в иерархии (&СписокКл)", query["text"])

    def test_refusals_before_anything_is_posted(self):
        cases = [
            ("no sender name", [setting("ТекстСМС", "Акция")], {}, "Выберте подпись"),
            ("no login", self.compose(), {"Поле_Логин": ""}, "Введите логин"),
            ("no password", self.compose(), {"Поле_Пароль": ""}, "Введите пароль"),
            ("no text", [setting("ВыборПодпись", "INFO")], {}, "Введите текст СМС"),
            ("no sources", self.compose(), {"ТзСправ": sources_text([])}, "Выберите справочник"),
            ("only extra numbers, none typed",
             self.compose() + [setting("ОтправлятьТолькоДоп", True)],
             {"ТзСправ": sources_text([])}, "Ни выбрано ни одного номера для отправки"),
            ("no active source and no extra numbers", self.compose(),
             {"ТзСправ": sources_text([dict(CLIENTS, Активный=False)])},
             "Ни выбрано ни одного номера для отправки"),
        ]
        for name, steps, values, text in cases:
            with self.subTest(name):
                gateway.reset()
                transcript, _ = run(steps + [command("Отправить")], **values)
                self.assertEqual(status(transcript), (text, s.RED))
                self.assertEqual(gateway.journal(), [])

    def test_field_checks_use_warning_boxes(self):
        no_name = dict(CLIENTS, ПолеСФИО="")
        no_sex = dict(CLIENTS, ПолеСПолом="")
        cases = [
            ("placeholder without a full-name field", self.compose("Привет, %f%"), no_name,
             "Выберите поле справочника с ФИО"),
            ("sex filter without a sex field", self.compose() + [setting("ПолФизЛиц", "Мужской")],
             no_sex, "Выберите поле в справочнике с полом"),
        ]
        for name, steps, row, text in cases:
            with self.subTest(name):
                gateway.reset()
                transcript, _ = run(steps + [command("Отправить")], ТзСправ=sources_text([row]))
                self.assertEqual(texts(transcript, "warning"), [text])
                self.assertEqual(gateway.journal(), [])

    def test_only_extra_numbers_run_no_query(self):
        steps = self.compose() + [setting("ОтправлятьТолькоДоп", True),
                                  setting("ДопНомера", "+70000000001 +70000000002"),
                                  command("Отправить")]
        transcript, _ = run(steps, ["Нет"])
        self.assertEqual(s.events(transcript, "query"), [])
        (check,) = gateway.journal()
        self.assertEqual(check.recipients(), [("+70000000001", ""), ("+70000000002", "")])

    def test_gateway_refusal_shows_its_description(self):
        transcript, _ = run(self.compose() + [command("Отправить")], Поле_Пароль="wrong")
        self.assertEqual(texts(transcript, "warning"), ["Неверный логин или пароль"])
        self.assertEqual(len(gateway.journal()), 1)
        self.assertEqual(s.events(transcript, "question"), [])


class Recipients(unittest.TestCase):
    def setUp(self):
        gateway.reset()

    def test_list_buttons_refuse_in_red(self):
        partners = {"ИмяСправочника": "Контрагенты", "ПолеСНомеромТелефона": "ИНН",
                    "Активный": True}
        cases = [
            ("no sources to pick from", "ДобавитьЭлемент", [], sources_text([]),
             "Вид справочника не выбран добавление не возможно"),
            ("a catalog without groups", "ДобавитьГруппу", ["Контрагенты"],
             sources_text([partners]), "Справочник не имеет формы группы, продолжение не возможно"),
            ("nothing to delete", "УдалитьСтроку", [], sources_text([CLIENTS]),
             "Не выбрана строчка, удаление не будет произведено"),
        ]
        for name, button, answers, sources, text in cases:
            with self.subTest(name):
                transcript, _ = run([{"step": "press", "element": button}], answers,
                                    ТзСправ=sources)
                self.assertEqual(status(transcript), (text, s.RED))
                self.assertEqual(s.events(transcript, "form-opened")[1:], [])

    def test_picked_items_are_added_and_the_list_emptied(self):
        steps = [{"step": "press", "element": "ДобавитьЭлемент"},
                 {"step": "pick", "items": ["Смирнова"]},
                 {"step": "pick", "items": ["Орлова Мария Сергеевна"]},
                 {"step": "close"}]
        transcript, end = run(steps, ["Клиенты"])
        self.assertEqual(end["forms"][0]["fields"]["СписокКлиентов"],
                         ["Смирнова", "Орлова Мария Сергеевна"])
        self.assertEqual(status(transcript), ("Элемент справочника успешно добавлен", s.GREEN))
        transcript, end = run(steps + [{"step": "press", "element": "ОчиститьСписок"}],
                              ["Клиенты"])
        self.assertEqual(end["forms"][0]["fields"]["СписокКлиентов"], [])


class Account(unittest.TestCase):
    def setUp(self):
        gateway.reset()

    def test_balance_in_blue(self):
        transcript, _ = run([command("Баланс")])
        (request,) = gateway.journal()
        self.assertEqual((request.target, request.names()), ("/balance.xml", ENVELOPE))
        self.assertEqual(status(transcript), ("Ваш баланс = 1500.00", s.BLUE))

    def test_sender_names_replace_the_choice_list(self):
        transcript, end = run([command("Получить подписи"), {"step": "close"}])
        (request,) = gateway.journal()
        self.assertEqual((request.target, request.names()), ("/source.xml", ENVELOPE))
        self.assertEqual(status(transcript), ("Подписи получены", s.GREEN))
        # Saved at closing for the next opening.
        names = end["saved"]["Оператор"]["values"]["СписокПодисей"]["internal"]
        for name in ("Nomvex", "INFO", "Пелорин"):
            self.assertIn(name, names)

    def pick_mailing(self, period_answers, pick=True):
        steps = [command("Отчеты")]
        if pick:
            steps += [{"step": "selectRow", "element": "ТабличноеПоле1", "row": {"index": 1}},
                      command("Выбрать")]
        else:
            steps += [command("Закрыть")]
        return run(steps, period_answers + ([{"cancel": True}] if pick else []))

    def test_mailings_all_then_the_delivery_report_with_add_in_captions(self):
        transcript, _ = self.pick_mailing(["Все"])
        listing, report = gateway.journal()
        self.assertEqual((listing.target, listing.names()), ("/report.xml", ENVELOPE))
        self.assertEqual(report.names(), ENVELOPE + ["smsid"])
        self.assertEqual(report.value("smsid"), "1002")
        menu, rows = s.events(transcript, "choice")
        self.assertEqual((menu["dialog"], menu["items"]), ("ВыбратьИзМеню", ["Все", "За период"]))
        self.assertEqual((rows["dialog"], rows["title"]), ("ВыбратьСтроку", "Отчет о доставке"))
        self.assertEqual(rows["items"], ["Доставлено:", "    - +79001110001", "cancel",
                                         "    - +79001110006", "onModer", "    - +79001110007"])

    def test_mailings_list_shown_for_the_pick(self):
        transcript, _ = self.pick_mailing(["Все"], pick=False)
        self.assertEqual(len(gateway.journal()), 1)
        opened = [e for e in s.events(transcript, "form-opened") if e["modal"]]
        self.assertEqual([e["title"] for e in opened], ["Обработка  Отправка СМС"])
        table = [e for e in s.events(transcript, "table") if e["element"] == "ТабличноеПоле1"][0]
        self.assertEqual(table["columns"], ["Дата / время", "Дост.", "Не дост.", "Ожид.",
                                            "В очереди", "Текст СМС"])
        self.assertEqual(len(table["rows"]), 2)

    def test_periods_of_the_pop_up_menu(self):
        period = {"begin": "2026-11-01T00:00:00", "end": "2026-11-30T23:59:59"}
        cases = [
            ("all", ["Все"], None),
            ("a period", ["За период", period], ("2026-11-01", "2026-11-30")),
            ("the period dialog cancelled", ["За период", {"cancel": True}], None),
        ]
        for name, answers, dates in cases:
            for operation, path in (("Платежи", "/payment.xml"), ("Отчеты", "/report.xml")):
                with self.subTest(name, operation=operation):
                    gateway.reset()
                    steps = [command(operation)]
                    if operation == "Отчеты":
                        steps.append(command("Закрыть"))
                    run(steps, answers + ([{"cancel": True}] if operation == "Платежи" else []))
                    (request,) = gateway.journal()
                    self.assertEqual(request.target, path)
                    if dates is None:
                        self.assertEqual(request.names(), ENVELOPE)
                    else:
                        self.assertEqual(request.names(), ENVELOPE + ["start", "stop"])
                        self.assertEqual((request.value("start"), request.value("stop")), dates)

    def test_closing_the_menu_ends_the_operation(self):
        for operation in ("Платежи", "Отчеты"):
            with self.subTest(operation):
                gateway.reset()
                run([command(operation)], [{"cancel": True}])
                self.assertEqual(gateway.journal(), [])

    def test_payments_in_the_row_choice(self):
        transcript, _ = run([command("Платежи")], ["Все", {"cancel": True}])
        rows = s.events(transcript, "choice")[-1]
        self.assertEqual((rows["dialog"], rows["title"]), ("ВыбратьСтроку", "Платежи"))
        self.assertEqual(rows["items"], [
            "2026-10-01 09:00:00 | 1000.00 | Оплата по счёту 17",
            "2026-11-20 14:45:10 | 750.50 | Оплата по счёту 23"])


class Settings(unittest.TestCase):
    def setUp(self):
        gateway.reset()

    def test_passwords_are_saved_protected_and_read_back(self):
        _, end = run([{"step": "close"}], РеквизитПароль="proxy-secret")
        values = end["saved"]["Оператор"]["values"]
        stored = {}
        for key in ("Поле_Пароль", "РеквизитПароль"):
            internal = values[key]["internal"]
            self.assertTrue(internal.startswith('{"S","ЗАЩ1:'), internal)
            self.assertNotIn("password", internal)
            self.assertNotIn("secret", internal)
            stored[key] = internal[len('{"S","'):-len('"}')]
        # The next opening reads the protected password: the gateway accepts it.
        transcript, _ = run([command("Баланс")], Поле_Пароль=stored["Поле_Пароль"])
        self.assertEqual(status(transcript), ("Ваш баланс = 1500.00", s.BLUE))

    def test_proxy_set_at_opening_carries_the_exchange(self):
        # Nothing listens where the proxy should be: the exchange fails there.
        transcript, _ = run([command("Баланс")], РеквизитИспПрокси=True,
                            РеквизитСервер="127.0.0.1",
                            РеквизитПорт=int(s.closed_port_host().split(":")[1]))
        self.assertEqual(texts(transcript, "message"), [
            "Произошла ошибка при передаче, проверьте наличие интернета либо настройки прокси-сервера"])
        self.assertEqual(status(transcript)[1], s.RED)
        self.assertEqual(gateway.journal(), [])


class AddIn(unittest.TestCase):
    """Loading the add-in and the exchange failures it reports."""

    def setUp(self):
        gateway.reset()

    def test_without_the_add_in_every_operation_refuses(self):
        operations = ["Отправить", "Получить подписи", "Баланс", "Отчеты", "Платежи"]
        steps = [setting("ТекстСМС", "Акция"), setting("ВыборПодпись", "INFO")]
        steps += [command(o) for o in operations]
        transcript, _ = run(steps, with_addin=False)
        lines = s.status_lines(transcript, "СтатусСтрока")
        self.assertIn(("Внешняя компонента не загружена, дальнейшая работа не возможна", s.RED),
                      lines)
        guard = [l for l in lines if l[0] == "Компонента не подключена, работа не возможна"]
        self.assertEqual(guard, [("Компонента не подключена, работа не возможна", s.RED)]
                         * len(operations))
        self.assertEqual(s.events(transcript, "choice"), [])
        self.assertEqual(gateway.journal(), [])

    def test_transport_failure_is_reported_in_red(self):
        transcript, _ = run([command("Баланс")], РеквизитСерверОтправки=s.closed_port_host())
        self.assertEqual(texts(transcript, "message"), [
            "Произошла ошибка при передаче, проверьте наличие интернета либо настройки прокси-сервера"])
        text, colour = status(transcript)
        self.assertEqual(colour, s.RED)
        self.assertNotIn(text, ("", "1"))

    def test_broken_answers_are_transport_failures(self):
        # Пост gives its failure's text for anything but a parsed answer.
        for kind in ("not-xml", "empty", "500", "drop", "truncate"):
            with self.subTest(kind):
                gateway.reset()
                gateway.arm("/balance.xml", kind)
                transcript, _ = run([command("Баланс")])
                self.assertEqual(texts(transcript, "message"), [
                    "Произошла ошибка при передаче, проверьте наличие интернета либо настройки "
                    "прокси-сервера"])
                text, colour = status(transcript)
                self.assertEqual(colour, s.RED)
                self.assertNotIn(text, ("", "1", "Ваш баланс = 1500.00"))
                self.assertEqual(texts(transcript, "warning"), [])

    def test_answers_the_gateway_never_gives(self):
        cases = [
            ("refusal without descr", "/balance.xml", "<data><code>5</code></data>",
             [command("Баланс")], "warning", "Шлюз отказал, код ответа: 5"),
            ("refusal with an empty descr", "/balance.xml",
             "<data><code>4</code><descr></descr></data>",
             [command("Баланс")], "warning", "Шлюз отказал, код ответа: 4"),
            ("no code at all", "/balance.xml", "<data><account>1</account></data>",
             [command("Баланс")], "warning", "Шлюз не вернул код ответа"),
            ("list without the data root", "/source.xml", "<answer><code>1</code></answer>",
             [command("Получить подписи")], "status",
             ("пришел не тот ответ, родительская нода не найдена", s.RED)),
        ]
        for name, path, body, steps, kind, expected in cases:
            with self.subTest(name), s.FixedAnswerServer(path, body) as server:
                transcript, _ = run(steps, РеквизитСерверОтправки=server.host)
                if kind == "warning":
                    self.assertEqual(texts(transcript, "warning"), [expected])
                else:
                    self.assertEqual(status(transcript), expected)


if __name__ == "__main__":
    unittest.main()
