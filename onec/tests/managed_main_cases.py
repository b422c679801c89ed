"""Cases of the managed main form (ФормаТонкая) and its result forms that
read the same in 8.2 and 8.3: the send in two phases, its refusals, the
exchange's failures, the account operations, the recipient list's buttons,
the settings in the common settings storage and the settings form.

The classes here are mixins: test_82_managed and test_83_managed bind each to
their build through a subclass of their own build class (a ManagedBuild),
which names what differs between the builds:

- SAVED_DEFAULTS: what every saved settings structure of the module holds
  (8.2 reads the full name only from the chosen field, so its cases choose
  Наименование; 8.3's cases leave the field empty and rely on its fallback);
- MAILINGS_LIST_MODAL: whether the mailings list waits for its pick as a
  modal form;
- CATALOG_DIALOG: the dialog that offers the catalogs at the list's buttons;
- add_steps(names) and LIST_ANSWERS: how the person adds clients to the
  recipient list (one pick at a time and the catalog chosen from the list,
  or several at once from the only catalog)."""
import os
import shutil
import tempfile

import onec_steps as st
from onec_session import (BLUE, GREEN, RED, SessionFailed, closed_port_host, events,
                          last_status, processing_folder)
from onec_steps import (CLIENTS, CLOSE, PREFIX, answer, choose_row, compose, name_parts,
                        open_forms, press, select_row, setting, source, tables, warnings)

MAIN = PREFIX + "ФормаТонкая"
STATUS = "ДекорацияСтатус"
SEND = press("ФормаОтправить")
ADDED = ("Элемент справочника успешно добавлен", GREEN)
NOVEMBER = {"begin": "2026-11-01T00:00:00", "end": "2026-11-30T23:59:59"}
PERIOD_DIALOG = "ДиалогРедактированияСтандартногоПериода"


def field(end, element):
    return st.form_named(end, MAIN)["fields"].get(element)


def choice_list(end, element):
    return st.form_named(end, MAIN)["choiceLists"].get(element)


def shown_statuses(transcript):
    return st.shown_statuses(transcript, STATUS)


class ManagedBuild(st.GatewayCase):
    """One build's binding: the subclass names BUILD, gateway and the
    differences listed in the module's description."""

    BUILD = None
    SAVED_DEFAULTS = {}
    MAILINGS_LIST_MODAL = None
    CATALOG_DIALOG = None
    LIST_ANSWERS = []

    def session(self, steps, answers=(), saved_values=None, **options):
        return st.runner(self.BUILD, "managed")(steps, answers, saved_values, **options)

    def saved(self, *sources, **values):
        return st.managed_preset(self.gateway, **self.SAVED_DEFAULTS)(*sources, **values)

    def catalog_offers(self, transcript):
        """The catalog choices the person was offered at the list's buttons
        (choice forms record their picks too)."""
        return [c for c in events(transcript, "choice") if c["dialog"] == self.CATALOG_DIALOG]

    def add_steps(self, names):
        raise NotImplementedError


class SendCases:
    def test_two_phases_personalised(self):
        transcript, _, errors = self.session(compose("Здравствуйте, %f% %i% %o%!") + [SEND], ["Да"],
                                             self.saved(source()))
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
        question, = events(transcript, "question")
        self.assertEqual(question["text"].split("\r"),
                         ["Всего получателей: 7", "Цена рассылки: 10.50",
                          "Вы действительно хотите отправить?"])
        self.assertEqual(question["buttons"], ["Да", "Нет"])
        self.assertEqual(shown_statuses(transcript),
                         [("Отправляем СМС", GREEN), ("СМС успешно отправлены", GREEN)])

    def test_answer_no_sends_nothing_more(self):
        transcript, _, errors = self.session(compose("Скидки!") + [SEND], ["Нет"],
                                             self.saved(source()))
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
                self.gateway.reset()
                steps = compose("Скидки!", "Магазин", setting("ПолеОтложенная", flag))
                if date is not None:
                    steps.append(setting("ПолеДатаОтложено", date))
                if channel is not None:
                    steps.append(setting("ОтправкаПоДорогомуКаналу", {"choose": channel}))
                steps += [setting("ПолеОтправлятьТолькоНаДоп", True),
                          setting("Поле_ДопНомера", "+70000000001")]
                _, end, errors = self.session(steps + [SEND], ["Да"], self.saved())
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
        _, _, errors = self.session(
            compose("Скидки!", "Магазин", setting("ПолеПол", {"choose": "Женский"}),
                    setting("Поле_ДопНомера", extra)) + [SEND],
            ["Да"], self.saved(source(), РеквизитПол="Пол"))
        self.assertNoErrors(errors)
        check, _ = self.sends()
        self.assertEqual(check.recipients(),
                         [("+79160000002", ""), ("+79160000004", ""), ("+79210000006", ""),
                          ("+70000000001", ""), ("+70000000002", ""), ("+70000000003", "")])

    def test_only_extra_numbers_runs_no_query(self):
        transcript, _, errors = self.session(
            compose("Скидки %f%", "Магазин", setting("ПолеОтправлятьТолькоНаДоп", True),
                    setting("Поле_ДопНомера", "+70000000001")) + [SEND],
            ["Да"], self.saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual(events(transcript, "query"), [])
        self.assertEqual(self.sends()[0].recipients(), [("+70000000001", "")])

    def test_inactive_sources_run_no_query_and_send_the_extra_numbers(self):
        transcript, _, errors = self.session(
            compose("Скидки!", "Магазин", setting("Поле_ДопНомера", "+70000000001")) + [SEND],
            ["Нет"], self.saved(source(active=False)))
        self.assertNoErrors(errors)
        self.assertEqual(events(transcript, "query"), [])
        self.assertEqual(self.sends()[0].recipients(), [("+70000000001", "")])

    def test_groups_are_no_recipients(self):
        # With the phone in Наименование a group's name would go out as a number.
        _, _, errors = self.session(compose("Скидки!") + [SEND], ["Нет"],
                                    self.saved(source(phone="Наименование")))
        self.assertNoErrors(errors)
        self.assertEqual(self.numbers_sent(),
                         ["Иванов Иван Иванович", "Петрова Анна", "Сидоров Пётр Павлович Оглы",
                          "Смирнова", "Без Телефона Клиент", "Кузнецов Алексей",
                          "Удалённый Клиент", "Орлова Мария Сергеевна"])


class MessageTextCases:
    def test_placeholder_buttons_and_counter(self):
        cases = [("КнопкаФамилия", " %f% "), ("КнопкаИмя", " %i% "), ("КнопкаОтчество", " %o% ")]
        for button, placeholder in cases:
            with self.subTest(button):
                transcript, end, errors = self.session(
                    [setting("ПолеТекстСМС", "Привет,"), press(button)], [], self.saved())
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
                    self.session(before + [setting("ПолеДатаОтложено", "20.03.2024 09:05:07")], [],
                                 self.saved())
                self.assertIn("ПолеДатаОтложено", str(refused.exception))


class RefusalCases:
    def test_refusals_in_order_in_red(self):
        saved = self.saved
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
                self.gateway.reset()
                transcript, _, errors = self.session(steps + [SEND], [], values)
                self.assertNoErrors(errors)
                self.assertEqual(last_status(transcript, STATUS), (text, RED))
                self.assertEqual(events(transcript, "query"), [])
                self.assertEqual(self.gateway.journal(), [])

    def test_field_checks_use_warning_boxes(self):
        cases = [
            ("placeholder without a full-name field", "Привет, %i%", source(fio=""), None,
             "Выберите поле справочника с ФИО"),
            ("sex filter without a sex field", "Привет", source(sex=""), "Женский",
             "Выберите поле в справочнике с полом"),
        ]
        for name, text, row, sex, warning in cases:
            with self.subTest(name):
                self.gateway.reset()
                steps = compose(text)
                if sex:
                    steps.append(setting("ПолеПол", {"choose": sex}))
                transcript, _, errors = self.session(steps + [SEND], [],
                                                     self.saved(row, РеквизитПол="Пол"))
                self.assertNoErrors(errors)
                self.assertEqual(warnings(transcript), [warning])
                self.assertEqual(last_status(transcript, STATUS), ("Отправляем СМС", GREEN))
                self.assertEqual(self.gateway.journal(), [])

    def test_gateway_refusal_of_the_check(self):
        transcript, _, errors = self.session(compose("Скидки!") + [SEND], [],
                                             self.saved(source(), Пароль="wrong"))
        self.assertNoErrors(errors)
        self.assertEqual(warnings(transcript), ["Неверный логин или пароль"])
        self.assertEqual(last_status(transcript, STATUS), ("Неверный логин или пароль", RED))
        self.assertEqual(events(transcript, "question"), [])
        self.assertEqual(len(self.sends()), 1)


class ExchangeFailureCases:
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
            ("empty body", dict(kind="empty"), None, "Шлюз прислал пустой ответ"),
        ]
        for name, fault, warning, line in cases:
            with self.subTest(name):
                self.gateway.reset()
                self.gateway.arm("/send.xml", **fault)
                transcript, _, errors = self.session(compose("Скидки!") + [SEND], [],
                                                     self.saved(source()))
                self.assertNoErrors(errors)
                self.assertEqual(warnings(transcript), [warning] if warning else [])
                self.assertEqual(last_status(transcript, STATUS), (line, RED))
                self.assertEqual(events(transcript, "question"), [])
                self.assertEqual(len(self.sends()), 1)

    def test_refused_send_phase_is_reported(self):
        # The empty account is priced at the check and refused at the send.
        transcript, _, errors = self.session(
            compose("Скидки!") + [SEND], ["Да"],
            self.saved(source(), Логин="empty", Пароль="empty-password"))
        self.assertNoErrors(errors)
        self.assertEqual(len(events(transcript, "question")), 1)
        self.assertEqual([r.value("action") for r in self.sends()], ["check", "send"])
        self.assertEqual(warnings(transcript), ["Недостаточно средств на счёте"])
        self.assertEqual(last_status(transcript, STATUS), ("Недостаточно средств на счёте", RED))

    def test_unknown_element_changes_no_value(self):
        self.gateway.arm("/balance.xml", **answer(
            "<data><code>1</code><account>120.00</account><currency>RUB</currency></data>"))
        transcript, _, errors = self.session([press("ФормаБаланс")], [], self.saved())
        self.assertNoErrors(errors)
        self.assertEqual(last_status(transcript, STATUS), ("Ваш баланс = 120.00", BLUE))

    def test_time_out_in_red(self):
        self.gateway.arm("/balance.xml", "slow", delay_ms=4000)
        transcript, _, errors = self.session([press("ФормаБаланс")], [],
                                             self.saved(ТаймаутОбмена=1))
        self.assertNoErrors(errors)
        text, colour = last_status(transcript, STATUS)
        self.assertEqual(colour, RED)
        self.assertIn("Timeout", text)


class AccountCases:
    def test_balance_in_blue(self):
        transcript, _, errors = self.session([press("ФормаБаланс")], [], self.saved())
        self.assertNoErrors(errors)
        self.assertEqual(last_status(transcript, STATUS), ("Ваш баланс = 1500.00", BLUE))
        request, = self.gateway.journal()
        self.assertEqual((request.endpoint, request.target, request.names()),
                         ("transport", "/balance.xml", ["login", "password", "app"]))

    def test_sender_names_replace_the_list_and_the_first_is_current(self):
        transcript, end, errors = self.session([press("ФормаПолучитьПодписи")], [],
                                               self.saved(Подпись="Старая"))
        self.assertNoErrors(errors)
        self.assertEqual(last_status(transcript, STATUS), ("Подписи получены", GREEN))
        self.assertEqual(self.gateway.journal()[0].target, "/source.xml")
        self.assertEqual(choice_list(end, "ПолеПодпись"), ["Nomvex", "INFO", "Пелорин"])
        self.assertEqual(field(end, "ПолеПодпись"), "Nomvex")

    def test_account_refusals(self):
        for name, button in (("balance", "ФормаБаланс"), ("sender names", "ФормаПолучитьПодписи"),
                             ("payments", "ФормаВсеПлатежи"), ("mailings", "ФормаПолныйОтчет")):
            with self.subTest(name):
                transcript, _, errors = self.session([press(button)], [],
                                                     self.saved(Пароль="wrong"))
                self.assertNoErrors(errors)
                self.assertEqual(warnings(transcript), ["Неверный логин или пароль"])
                self.assertEqual(last_status(transcript, STATUS),
                                 ("Неверный логин или пароль", RED))
                self.assertEqual(events(transcript, "form-opened")[1:], [])

    def test_mailings_pick_and_delivery_report(self):
        steps = [press("ФормаПолныйОтчет"), choose_row("Таблица", 1)]
        transcript, end, errors = self.session(steps, [], self.saved())
        self.assertNoErrors(errors)
        listing, report = self.gateway.journal()
        self.assertEqual([r.endpoint for r in (listing, report)], ["transport", "transport"])
        self.assertEqual((listing.target, listing.names()),
                         ("/report.xml", ["login", "password", "app"]))
        self.assertEqual(report.names(), ["login", "password", "app", "smsid"])
        self.assertEqual(report.value("smsid"), "1002")
        # The list waits for the pick as a modal form or not, by build; the
        # report never does.
        opened = [(f["form"], f["modal"]) for f in events(transcript, "form-opened")[1:]]
        self.assertEqual(opened, [(PREFIX + "ФормаТаблички2", self.MAILINGS_LIST_MODAL),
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
            ("a row selected but not chosen", [select_row("Таблица", 1)]),
        ]
        for name, inside in cases:
            with self.subTest(name):
                self.gateway.reset()
                transcript, end, errors = self.session(
                    [press("ФормаПолныйОтчет")] + inside + [CLOSE], [], self.saved())
                self.assertNoErrors(errors)
                self.assertEqual([r.target for r in self.gateway.journal()], ["/report.xml"])
                self.assertEqual(open_forms(end), [MAIN])
                self.assertEqual(tables(transcript, PREFIX + "ФормаТаблички3"), [])

    def test_empty_mailings_list(self):
        self.gateway.arm("/report.xml", **answer("<data><code>1</code></data>"))
        transcript, end, errors = self.session([press("ФормаПолныйОтчет"), CLOSE], [], self.saved())
        self.assertNoErrors(errors)
        mailings, = tables(transcript, PREFIX + "ФормаТаблички2")
        self.assertEqual(mailings["rows"], [])
        self.assertEqual(len(self.gateway.journal()), 1)

    def test_unknown_first_status_group_gets_its_caption(self):
        # One answer serves both requests: the list reads "sms", the report "detail".
        self.gateway.arm("/report.xml", **answer(
            "<data><code>1</code><sms><datetime>2026-12-01 10:00:00</datetime>"
            "<smsid>77</smsid><text>т</text><allCol>2</allCol></sms>"
            "<detail><stopList><number>+70000000001</number></stopList>"
            "<delivered><number>+70000000002</number></delivered></detail></data>"))
        steps = [press("ФормаПолныйОтчет"), choose_row("Таблица", 0)]
        transcript, _, errors = self.session(steps, [], self.saved())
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
                self.gateway.reset()
                # The person closes the mailings list without a pick.
                steps = [press(button)] + ([CLOSE] if path == "/report.xml" else [])
                transcript, _, errors = self.session(steps, answers, self.saved())
                self.assertNoErrors(errors)
                request, = self.gateway.journal()
                self.assertEqual(request.target, path)
                if wire:
                    self.assertEqual(request.names()[3:], ["start", "stop"])
                    self.assertEqual((request.value("start"), request.value("stop")), wire)
                else:
                    self.assertEqual(request.names(), ["login", "password", "app"])
                # The period dialog, asked only for a period.
                self.assertEqual([d["dialog"] for d in events(transcript, "period")],
                                 [PERIOD_DIALOG] * len(answers))

    def test_mailings_for_a_period_listed(self):
        transcript, _, errors = self.session([press("ФормаОтчетЗаПериод"), CLOSE], [NOVEMBER],
                                             self.saved())
        self.assertNoErrors(errors)
        mailings, = tables(transcript, PREFIX + "ФормаТаблички2")
        self.assertEqual([row[0] for row in mailings["rows"]], ["2026-11-02 10:15:00"])

    def test_payments_shown(self):
        transcript, end, errors = self.session([press("ФормаВсеПлатежи")], [], self.saved())
        self.assertNoErrors(errors)
        shown, = tables(transcript, PREFIX + "ФормаТаблички")
        self.assertEqual(shown["columns"], ["Дата / время", "Сумма", "Описание"])
        self.assertEqual(shown["rows"], [["2026-10-01 09:00:00", "1000.00", "Оплата по счёту 17"],
                                         ["2026-11-20 14:45:10", "750.50", "Оплата по счёту 23"]])
        opened, = events(transcript, "form-opened")[1:]
        self.assertEqual((opened["form"], opened["modal"]), (PREFIX + "ФормаТаблички", False))
        self.assertIn(PREFIX + "ФормаТаблички", open_forms(end))


class RecipientListCases:
    """The list's buttons as both builds have them; how the catalogs are
    offered and how many items one pick hands over is each build's own."""

    def test_list_buttons_refusals(self):
        cases = [
            ("+ without sources", [press("КнопкаДобавитьЭлемент")], self.saved(),
             ("Вид справочника не выбран добавление не возможно", RED)),
            ("+++ without sources", [press("КнопкаДобавитьГруппу")], self.saved(),
             ("Вид справочника не выбран добавление не возможно", RED)),
            ("- without a current row", [press("КнопкаУдалить")], self.saved(source()),
             ("Не выбрана строчка, удаление не будет произведено", RED)),
        ]
        for name, steps, values, status in cases:
            with self.subTest(name):
                transcript, _, errors = self.session(steps, [], values)
                self.assertNoErrors(errors)
                self.assertEqual(last_status(transcript, STATUS), status)
                self.assertEqual(self.catalog_offers(transcript), [])

    def test_remove_and_clear(self):
        add = self.add_steps(["Петрова Анна", "Смирнова", "Орлова Мария Сергеевна"])
        cases = [
            ("- removes the current row",
             [select_row("ТаблицаПолучатели", 1), press("КнопкаУдалить")],
             ["+79160000002", "+79030000007"]),
            ("--- empties the list: every client", [press("КнопкаОчистить")],
             [n for n, _ in CLIENTS]),
        ]
        for name, steps, numbers in cases:
            with self.subTest(name):
                self.gateway.reset()
                _, _, errors = self.session(add + steps + compose("Скидки!") + [SEND],
                                            self.LIST_ANSWERS + ["Нет"], self.saved(source()))
                self.assertNoErrors(errors)
                self.assertEqual(self.numbers_sent(), numbers)

    def test_chosen_group_selects_its_hierarchy(self):
        steps = [press("КнопкаДобавитьГруппу"), st.pick("VIP"), CLOSE] \
            + compose("Привет, %i%!") + [SEND]
        transcript, _, errors = self.session(steps, self.LIST_ANSWERS + ["Нет"],
                                             self.saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual(events(transcript, "form-opened")[1]["form"],
                         "Справочник.Клиенты.ФормаВыбораГруппы")
        self.assertEqual(self.sends()[0].recipients(),
                         [("+79160000001", "Привет, Иван!"), ("+79160000002", "Привет, !")])


class SettingsCases:
    def test_restored_and_written_back_protected(self):
        folder = tempfile.mkdtemp(prefix="onec-managed-")
        self.addCleanup(shutil.rmtree, folder, True)
        settings_file = os.path.join(folder, "settings.json")
        first = self.saved(source(), Подпись="Склад", РеквизитПароль="proxy-secret",
                           РеквизитПол="Пол",
                           л_ПодписьСписок='{"A",{"S","Магазин"},{"S","Склад"}}')
        _, end, errors = self.session([CLOSE], [], first, settings_file=settings_file)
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
        # opens the account, the sender names, the full names and the sources
        # are there.
        steps = [press("ФормаБаланс")] + compose("Привет, %f%!", "Склад") + [SEND]
        transcript, end, errors = self.session(steps, ["Нет"], None, settings_file=settings_file)
        self.assertNoErrors(errors)
        self.assertEqual(self.gateway.journal()[0].value("password"), "demo-password")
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
                transcript, end, errors = self.session([SEND], [], values)
                self.assertNoErrors(errors)
                self.assertEqual(last_status(transcript, STATUS), ("Выберте подпись", RED))
                self.assertEqual(field(end, "ОтправкаПоДорогомуКаналу"), "0")


class SettingsFormCases:
    """НастройкиТонки opened from the main form; its "Сохранить" result applied."""

    def test_result_applied_to_the_form(self):
        steps = [press("ФормаНастройки"), setting("Логин", "empty"),
                 setting("Пароль", "empty-password"), press("ФормаСохранить"),
                 press("ФормаБаланс")]
        transcript, end, errors = self.session(steps, [], self.saved(РеквизитПол="Пол"))
        self.assertNoErrors(errors)
        opened = events(transcript, "form-opened")[1]
        self.assertEqual((opened["form"], opened["title"]),
                         (PREFIX + "НастройкиТонки", "Настройки"))
        request, = self.gateway.journal()
        self.assertEqual((request.value("login"), request.value("password")),
                         ("empty", "empty-password"))
        self.assertEqual(last_status(transcript, STATUS), ("Ваш баланс = 0.00", BLUE))
        self.assertEqual(choice_list(end, "ПолеПол"), ["Любой", "Мужской", "Женский"])
        self.assertEqual(field(end, "ПолеПол"), "Любой")
        self.assertEqual(open_forms(end), [MAIN])

    def test_enumeration_of_sexes_kept_without_it_in_the_result(self):
        # The result carries no enumeration of sexes: the form keeps its own
        # and fills the filter's list from it anew, at "Любой".
        steps = [setting("ПолеПол", {"choose": "Женский"}), press("ФормаНастройки"),
                 press("ФормаСохранить")] + compose("Скидки!") + [SEND]
        _, end, errors = self.session(steps, ["Нет"], self.saved(source(), РеквизитПол="Пол"))
        self.assertNoErrors(errors)
        self.assertEqual(choice_list(end, "ПолеПол"), ["Любой", "Мужской", "Женский"])
        self.assertEqual(field(end, "ПолеПол"), "Любой")
        self.assertEqual(self.numbers_sent(), [n for n, _ in CLIENTS])

    def test_transport_server_from_the_dialog_used_and_kept(self):
        nowhere = closed_port_host()
        steps = [press("ФормаНастройки"), setting("СерверОтправки", nowhere),
                 press("ФормаСохранить"), press("ФормаБаланс"), CLOSE]
        transcript, end, errors = self.session(steps, [], self.saved())
        self.assertNoErrors(errors)
        self.assertEqual(self.gateway.journal(), [])
        self.assertEqual(last_status(transcript, STATUS)[1], RED)
        stored, = end["saved"]["Оператор"]["common"]
        self.assertIn('{"СерверОтправки",{"S","%s"}}' % nowhere, stored["value"]["internal"])

    def test_sources_go_to_the_settings_and_come_back(self):
        steps = [press("ФормаНастройки"), press("ФормаСохранить")] + compose("Скидки!") + [SEND]
        _, _, errors = self.session(steps, ["Нет"],
                                    self.saved(source(), source(catalog="ФизическиеЛица",
                                                            phone="Наименование", active=False)))
        self.assertNoErrors(errors)
        self.assertEqual(self.numbers_sent(), [n for n, _ in CLIENTS])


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


class ProbeCases:
    """What the person cannot see, through a copy of the build with one more
    command: it lists the temporary folder (after writing a marker file of its
    own, so the listing is known to work)."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="onec-probe-")
        cls.processing = os.path.join(cls.folder, cls.BUILD)
        shutil.copytree(processing_folder(cls.BUILD), cls.processing)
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
        super().tearDownClass()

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
             [press("ФормаПолныйОтчет"), choose_row("Таблица", 1), CLOSE], [], None),
        ]
        for name, steps, answers, fault in cases:
            with self.subTest(name):
                self.gateway.reset()
                values = self.saved()
                if fault == "empty":
                    # The empty account is priced at the check and refused at the send.
                    values = self.saved(Логин="empty", Пароль="empty-password")
                elif fault:
                    self.gateway.arm(fault[0], fault[1], **fault[2])
                transcript, _, errors = self.session(
                    steps + [press("ПробаФайлов")], answers, values,
                    extra={"processing": self.processing})
                self.assertNoErrors(errors)
                self.assertTrue(self.gateway.journal())
                self.assertEqual([m["text"] for m in events(transcript, "message")],
                                 ["файл: метка.xml"])
