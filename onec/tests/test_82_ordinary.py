"""The 8.2 build's ordinary main form: the add-in binding with the channel
field, sub-menus, rented numbers and incoming messages, run against the
gateway simulator through the real add-in module beside the processing file."""
import unittest

import onec_session as s
import onec_steps as st
import test_81 as ordinary
from onec_steps import command, setting, texts

BUILD = "8.2"
gateway = st.ModuleGateway()

CLIENTS = ordinary.CLIENTS
ENVELOPE = ordinary.ENVELOPE
status = ordinary.status


def saved(**values):
    base = {"ТзСправ": s.sources_text([CLIENTS]), "РеквизитФИО": "Наименование",
            "РеквизитПол": "Пол"}
    base.update(values)
    return s.ordinary_saved(gateway, **base)


def run(steps, answers=(), with_addin=True, **values):
    return s.run_session(BUILD, steps, answers, saved=saved(**values), with_addin=with_addin)


setUpModule, tearDownModule = gateway.start, gateway.stop


class Send(unittest.TestCase):
    def setUp(self):
        gateway.reset()

    def test_channel_goes_as_one_element_in_both_phases(self):
        cases = [("default on opening", [], "0"),
                 ("alternative", [setting("ОтправкаПоДорогомуКаналу",
                                          "Альтернативный канал")], "2")]
        for name, choose, channel in cases:
            with self.subTest(name):
                gateway.reset()
                steps = [setting("ТекстСМС", "Акция"), setting("ВыборПодпись", "INFO")]
                transcript, _ = run(steps + choose + [command("Отправить")], ["Да"])
                check, send = gateway.journal()
                for request, action in ((check, "check"), (send, "send")):
                    self.assertEqual(request.elements[3:7], [
                        ("source", {}, "INFO"), ("action", {}, action),
                        ("channel", {}, channel), ("text", {}, "Акция")])
                    self.assertEqual([n for n, _ in request.recipients()], ordinary.PHONES)
                self.assertEqual(status(transcript), ("СМС успешно отправлены", s.GREEN))

    def test_phones_of_a_tabular_section_and_of_a_register(self):
        # 8.1 has neither a tabular-section phone nor its columns; 8.2 joins
        # the section to its catalog.
        partners = {"ИмяСправочника": "Контрагенты", "ПолеСНомеромТелефона": "Телефон",
                    "ТелефонВТаблице": True, "ИмяТаблицы": "КонтактнаяИнформация",
                    "Активный": True}
        people = {"ИмяСправочника": "ФизическиеЛица", "ТелефонВРегистре": True,
                  "ИмяРегистрСведений": "КонтактнаяИнформация",
                  "ПолеСНомеромТелефона": "Представление", "СвязьПоПолю": "Объект",
                  "Активный": True}
        steps = [setting("ТекстСМС", "Акция"), setting("ВыборПодпись", "INFO"),
                 command("Отправить")]
        run(steps, ["Нет"], ТзСправ=s.sources_text([partners, people]))
        (check,) = gateway.journal()
        # Rows of a join come in no defined order; every record of the
        # register is a recipient, whatever it holds.
        self.assertEqual(sorted(n for n, _ in check.recipients()), sorted([
            "+74950000011", "+74950000012", "+79260000013",
            "+79170000021", "volkov@example.invalid", "+79170000022", "+79170000023"]))

    def test_ssl23_switch_keeps_the_exchange_working(self):
        transcript, _ = run([command("Баланс")], ИспользоватьSSL23=True)
        self.assertEqual(status(transcript), ("Ваш баланс = 1500.00", s.BLUE))

    def test_channel_field_offers_the_three_channels(self):
        _, end = run([])
        self.assertEqual(end["forms"][0]["choiceLists"]["ОтправкаПоДорогомуКаналу"], [
            "Прямой (гарантия, мультиподпись)", "Прямой (гарантия, без выбора подписи)",
            "Альтернативный канал"])
        self.assertEqual(end["forms"][0]["fields"]["Версия"], "v 1.0.9")

    def test_refusal_of_the_check_ends_the_send(self):
        steps = [setting("ТекстСМС", "Акция"), setting("ВыборПодпись", "INFO"),
                 command("Отправить")]
        transcript, _ = run(steps, Поле_Пароль="wrong")
        self.assertEqual(texts(transcript, "warning"), ["Неверный логин или пароль"])
        self.assertEqual(len(gateway.journal()), 1)


class Account(unittest.TestCase):
    def setUp(self):
        gateway.reset()

    def test_mailings_and_payments_through_the_sub_menus(self):
        period = {"begin": "2026-11-01T00:00:00", "end": "2026-11-30T23:59:59"}
        cases = [
            (("Отчеты", "Все"), "/report.xml", [], None),
            (("Отчеты", "За период"), "/report.xml", [period], ("2026-11-01", "2026-11-30")),
            (("Платежи", "Все"), "/payment.xml", [], None),
            (("Платежи", "За период"), "/payment.xml", [{"cancel": True}], None),
        ]
        for path, target, answers, dates in cases:
            with self.subTest(path=path):
                gateway.reset()
                steps = [command(*path)]
                if target == "/report.xml":
                    steps.append(command("Закрыть"))
                else:
                    answers = answers + [{"cancel": True}]
                run(steps, answers)
                (request,) = gateway.journal()
                self.assertEqual(request.target, target)
                expected = ENVELOPE + (["start", "stop"] if dates else [])
                self.assertEqual(request.names(), expected)
                if dates:
                    self.assertEqual((request.value("start"), request.value("stop")), dates)

    def test_delivery_report_with_add_in_captions(self):
        steps = [command("Отчеты", "Все"),
                 {"step": "chooseRow", "element": "ТабличноеПоле1", "row": {"index": 0}}]
        transcript, _ = run(steps, [{"cancel": True}])
        _, report = gateway.journal()
        self.assertEqual(report.value("smsid"), "1001")
        rows = s.events(transcript, "choice")[-1]
        self.assertEqual((rows["dialog"], rows["title"]), ("ВыбратьСтроку", "Отчет о доставке"))
        self.assertEqual(rows["items"], [
            "Доставлено:", "    - +79001110001", "    - +79001110002",
            "Не доставлено:", "    - +79001110003", "В ожидании:", "    - +79001110004",
            "В очереди:", "    - +79001110005"])

    def test_rented_numbers_twice_keep_one_all_at_the_head(self):
        rented = command("Принятые СМС", "Получить номера в аренде")
        transcript, end = run([rented, rented])
        requests = gateway.journal()
        self.assertEqual(len(requests), 2)
        for request in requests:
            self.assertEqual((request.endpoint, request.target),
                             ("account", "/API/XML/receivedArenda.php"))
            self.assertEqual(request.elements[3:], [("actual", {}, "1")])
        form = end["forms"][0]
        self.assertEqual(form["choiceLists"]["ВыборАренда"], ["Все", "+79005550001"])
        self.assertEqual(form["fields"]["ВыборАренда"], "Все")
        self.assertEqual(status(transcript), ("Подписи получены", s.GREEN))

    def test_incoming_messages_read_as_payments(self):
        period = {"begin": "2026-11-01T00:00:00", "end": "2026-12-31T23:59:59"}
        incoming = command("Принятые СМС", "Прочитать входящие СМС")
        cases = [
            ("all numbers, a period", [], [period], None, ("2026-11-01", "2026-12-31")),
            ("all numbers by name", [setting("ВыборАренда", "Все")], [{"cancel": True}],
             None, None),
            ("one number", [setting("ВыборАренда", "+79005550002")], [{"cancel": True}],
             "+79005550002", None),
        ]
        for name, choose, answers, number, dates in cases:
            with self.subTest(name):
                gateway.reset()
                transcript, _ = run(choose + [incoming], answers + [{"cancel": True}])
                (request,) = gateway.journal()
                self.assertEqual((request.endpoint, request.target),
                                 ("account", "/API/XML/receivedSms.php"))
                self.assertEqual(request.names(), ENVELOPE + (["number"] if number else [])
                                 + (["start", "stop"] if dates else []))
                self.assertEqual(request.value("number"), number)
                if dates:
                    self.assertEqual((request.value("start"), request.value("stop")), dates)
                periods = s.events(transcript, "period")
                self.assertEqual(len(periods), 1)
                rows = s.events(transcript, "choice")[-1]
                self.assertEqual((rows["dialog"], rows["title"]), ("ВыбратьСтроку", "Платежи"))

    def test_rented_numbers_are_saved_for_the_next_opening(self):
        _, end = run([command("Принятые СМС", "Получить номера в аренде"), {"step": "close"}])
        values = end["saved"]["Оператор"]["values"]
        self.assertIn("+79005550001", values["СписокВАренде"]["internal"])
        self.assertIn("Все", values["ТекАренда"]["internal"])


class AddIn(unittest.TestCase):
    def setUp(self):
        gateway.reset()

    def test_without_the_add_in_the_opening_ends_and_every_operation_refuses(self):
        operations = [("Отправить",), ("Получить подписи",), ("Баланс",), ("Отчеты", "Все"),
                      ("Платежи", "Все"), ("Принятые СМС", "Получить номера в аренде"),
                      ("Принятые СМС", "Прочитать входящие СМС")]
        transcript, _ = run([command(*o) for o in operations], with_addin=False)
        lines = s.status_lines(transcript, "СтатусСтрока")
        self.assertIn(("Внешняя компонента не загружена, дальнейшая работа не возможна", s.RED),
                      lines)
        # The platform's description of the failure goes to the message window.
        self.assertEqual(len(texts(transcript, "message")), 1)
        self.assertIn("ЗагрузитьВнешнююКомпоненту", texts(transcript, "message")[0])
        guard = [l for l in lines if l[0] == "Компонента не подключена, работа не возможна"]
        self.assertEqual(guard, [("Компонента не подключена, работа не возможна", s.RED)]
                         * len(operations))
        self.assertEqual(s.events(transcript, "period"), [])
        self.assertEqual(gateway.journal(), [])

    def test_account_endpoint_failures(self):
        cases = [
            ("refusal without descr", "<data><code>3</code></data>",
             "warning", "Шлюз отказал, код ответа: 3"),
            ("list without the data root", "<answer><code>1</code></answer>", "status",
             ("пришел не тот ответ, родительская нода не найдена", s.RED)),
        ]
        for name, body, kind, expected in cases:
            with self.subTest(name), s.FixedAnswerServer("/API/XML/receivedArenda.php", body,
                                                         tls=False) as server:
                transcript, _ = run([command("Принятые СМС", "Получить номера в аренде")],
                                    РеквизитСерверАккаунта=server.host)
                if kind == "warning":
                    self.assertEqual(texts(transcript, "warning"), [expected])
                else:
                    self.assertEqual(status(transcript), expected)

    def test_transport_failure_of_the_account_endpoint(self):
        transcript, _ = run([command("Принятые СМС", "Получить номера в аренде")],
                            РеквизитСерверАккаунта=s.closed_port_host())
        self.assertEqual(texts(transcript, "message"), [
            "Произошла ошибка при передаче, проверьте наличие интернета либо настройки прокси-сервера"])
        self.assertEqual(status(transcript)[1], s.RED)


if __name__ == "__main__":
    unittest.main()
