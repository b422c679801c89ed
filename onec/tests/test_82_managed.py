"""The 8.2 build's managed main form (ФормаТонкая) and its result forms
against the gateway simulator. The cases this form shares with 8.3 are in
managed_main_cases, bound here to this build; this module adds the build's
own: the full name read only from the chosen field, and the recipient list
as this generation offers it.

This generation has no asynchronous dialogs: the question, the warnings, the
catalog list, the period dialog and the mailing pick all wait where they are
called."""
import unittest

import managed_main_cases as cases
import onec_steps as st
from managed_main_cases import ADDED, MAIN, SEND
from onec_session import GREEN, events
from onec_steps import CLIENTS, CLOSE, compose, open_forms, pick, press, select_row, source

gateway = st.ModuleGateway()
setUpModule, tearDownModule = gateway.start, gateway.stop

shown_statuses = cases.shown_statuses


class Build(cases.ManagedBuild):
    BUILD = "8.2"
    gateway = gateway
    # No fallback for the full name: every saved structure names its field.
    SAVED_DEFAULTS = {"РеквизитФИО": "Наименование"}
    # The mailings list waits for its pick.
    MAILINGS_LIST_MODAL = True
    # The catalogs are always offered in a list, the catalog chosen first.
    CATALOG_DIALOG = "ВыбратьЭлемент"
    LIST_ANSWERS = ["Клиенты"]

    def add_steps(self, names):
        """One pick per item: the choice form has no multiple choice."""
        return [press("КнопкаДобавитьЭлемент")] + [pick(n) for n in names] + [CLOSE]


class SendTests(cases.SendCases, Build):
    def test_full_name_only_from_the_chosen_field(self):
        # Unlike the 8.3 managed form, this one has no fallback to
        # Наименование: without РеквизитФИО the item has no field to read
        # the name from, the platform stops the send, and nothing is posted.
        transcript, _, errors = self.session(compose("Привет, %i%!") + [SEND], ["Да"],
                                             self.saved(source(), РеквизитФИО=""))
        error, = errors
        self.assertRegex(error["text"],
                         r"^\{ВнешняяОбработка\.ОтправкаСМС\.МодульОбъекта\(\d+\)\}: "
                         r"Поле объекта не обнаружено \(\)$")
        self.assertEqual(self.gateway.journal(), [])
        self.assertEqual(events(transcript, "question"), [])
        # A text without placeholders needs no full name.
        self.gateway.reset()
        _, _, errors = self.session(compose("Скидки!") + [SEND], ["Нет"],
                                    self.saved(source(), РеквизитФИО=""))
        self.assertNoErrors(errors)
        self.assertEqual(self.sends()[0].recipients(), [(n, "") for n, _ in CLIENTS])


class MessageTextTests(cases.MessageTextCases, Build):
    pass


class RefusalTests(cases.RefusalCases, Build):
    pass


class ExchangeFailureTests(cases.ExchangeFailureCases, Build):
    pass


class AccountTests(cases.AccountCases, Build):
    pass


class RecipientListTests(cases.RecipientListCases, Build):
    """This generation's list: the catalogs always offered in a list, one pick
    at a time, repeats kept."""

    def test_one_catalog_still_offered_in_a_list(self):
        steps = [press("КнопкаДобавитьЭлемент"), pick("Петрова Анна"), pick("Смирнова"),
                 CLOSE] + compose("Скидки!") + [SEND]
        transcript, _, errors = self.session(steps, ["Клиенты", "Нет"],
                                             self.saved(source(), source(sex="")))
        self.assertNoErrors(errors)
        offered, = self.catalog_offers(transcript)
        self.assertEqual((offered["title"], offered["items"]), ("Выберите справочник", ["Клиенты"]))
        self.assertEqual(events(transcript, "form-opened")[1]["form"],
                         "Справочник.Клиенты.ФормаВыбора")
        self.assertEqual(shown_statuses(transcript), [ADDED] * 2 + [("Отправляем СМС", GREEN)])
        # Two active sources over one catalog: each recipient twice.
        self.assertEqual(self.numbers_sent(), ["+79160000002", "+79160000004"] * 2)

    def test_no_multiple_choice(self):
        # Without multiple choice the choice form hands over each item it is
        # given on its own: two items marked at once are two additions.
        steps = [press("КнопкаДобавитьЭлемент"), pick("Петрова Анна", "Смирнова"), CLOSE] \
            + compose("Скидки!") + [SEND]
        transcript, _, errors = self.session(steps, ["Клиенты", "Нет"], self.saved(source()))
        self.assertNoErrors(errors)
        self.assertEqual(shown_statuses(transcript), [ADDED] * 2 + [("Отправляем СМС", GREEN)])
        self.assertEqual(self.numbers_sent(), ["+79160000002", "+79160000004"])

    def test_repeats_are_kept(self):
        # Смирнова chosen twice is two rows: removing one still leaves her.
        add = [press("КнопкаДобавитьЭлемент"), pick("Смирнова"), pick("Петрова Анна"),
               pick("Смирнова"), CLOSE]
        remove = [select_row("ТаблицаПолучатели", 0), press("КнопкаУдалить")]
        transcript, _, errors = self.session(add + remove + compose("Скидки!") + [SEND],
                                             ["Клиенты", "Нет"], self.saved(source()))
        self.assertNoErrors(errors)
        added = [s for s in shown_statuses(transcript) if s[0] == ADDED[0]]
        self.assertEqual(len(added), 3)
        self.assertEqual(self.numbers_sent(), ["+79160000002", "+79160000004"])

    def test_several_catalogs_in_the_list(self):
        offers = [
            # name, button, the catalog chosen, the form it opens
            ("+ on Клиенты", "КнопкаДобавитьЭлемент", "Клиенты",
             "Справочник.Клиенты.ФормаВыбора"),
            ("+ on ФизическиеЛица", "КнопкаДобавитьЭлемент", "ФизическиеЛица",
             "Справочник.ФизическиеЛица.ФормаВыбора"),
            ("+++ on Клиенты", "КнопкаДобавитьГруппу", "Клиенты",
             "Справочник.Клиенты.ФормаВыбораГруппы"),
        ]
        sources = self.saved(source(), source(catalog="ФизическиеЛица", phone="Наименование"),
                             source(sex=""))
        for name, button, catalog, form in offers:
            with self.subTest(name):
                transcript, end, errors = self.session([press(button)], [catalog], sources)
                self.assertNoErrors(errors)
                offered, = self.catalog_offers(transcript)
                self.assertEqual((offered["title"], offered["items"]),
                                 ("Выберите справочник", ["Клиенты", "ФизическиеЛица"]))
                self.assertEqual(events(transcript, "form-opened")[1]["form"], form)
                self.assertIn(form, open_forms(end))

    def test_list_cancelled_opens_nothing(self):
        for button in ("КнопкаДобавитьЭлемент", "КнопкаДобавитьГруппу"):
            with self.subTest(button):
                transcript, end, errors = self.session([press(button)], [{"cancel": True}],
                                                       self.saved(source()))
                self.assertNoErrors(errors)
                self.assertEqual(len(self.catalog_offers(transcript)), 1)
                self.assertEqual(open_forms(end), [MAIN])


class ProbeTests(cases.ProbeCases, Build):
    pass


class SettingsTests(cases.SettingsCases, Build):
    pass


class SettingsFormTests(cases.SettingsFormCases, Build):
    pass


if __name__ == "__main__":
    unittest.main()
