"""The 8.3 build's managed main form (ФормаТонкая) and its result forms
against the gateway simulator. The cases this form shares with 8.2 are in
managed_main_cases, bound here to this build; this module adds the build's
own: the recipient list with the menu of catalogs, multiple choice and no
duplicates.

This generation asks and warns through the asynchronous dialogs; the
mailings list does not wait for its pick."""
import unittest

import managed_main_cases as cases
import onec_steps as st
from managed_main_cases import ADDED, MAIN, SEND
from onec_session import GREEN, events
from onec_steps import CLOSE, compose, open_forms, pick, press, source

gateway = st.ModuleGateway()
setUpModule, tearDownModule = gateway.start, gateway.stop


class Build(cases.ManagedBuild):
    BUILD = "8.3"
    gateway = gateway
    # The full name falls back to Наименование: the saved structures leave
    # РеквизитФИО empty, so every personalised case goes through the fallback.
    SAVED_DEFAULTS = {}
    # The mailings list opens without waiting for its pick.
    MAILINGS_LIST_MODAL = False
    # Several catalogs are offered in a pop-up menu; one is opened at once.
    CATALOG_DIALOG = "ПоказатьВыборИзМеню"
    LIST_ANSWERS = []

    def add_steps(self, names):
        """All items in one pick: the choice form has multiple choice."""
        return [press("КнопкаДобавитьЭлемент"), pick(*names), CLOSE]


class SendTests(cases.SendCases, Build):
    pass


class MessageTextTests(cases.MessageTextCases, Build):
    pass


class RefusalTests(cases.RefusalCases, Build):
    pass


class ExchangeFailureTests(cases.ExchangeFailureCases, Build):
    pass


class AccountTests(cases.AccountCases, Build):
    pass


class RecipientListTests(cases.RecipientListCases, Build):
    """This generation's list: a menu only for several catalogs, multiple
    choice, an item already in the list not added again."""

    def test_one_catalog_multiple_choice_without_duplicates(self):
        steps = [press("КнопкаДобавитьЭлемент"), pick("Петрова Анна", "Смирнова"),
                 pick("Смирнова"), CLOSE] + compose("Скидки!") + [SEND]
        transcript, _, errors = self.session(steps, ["Нет"],
                                             self.saved(source(), source(sex="")))
        self.assertNoErrors(errors)
        # One catalog among the sources: no menu, its choice form at once.
        self.assertEqual(self.catalog_offers(transcript), [])
        opened = events(transcript, "form-opened")[1]
        self.assertEqual(opened["form"], "Справочник.Клиенты.ФормаВыбора")
        # Smirnova chosen again adds nothing and says nothing.
        self.assertEqual(cases.shown_statuses(transcript), [ADDED, ("Отправляем СМС", GREEN)])
        # Two active sources over one catalog: each recipient twice.
        self.assertEqual(self.numbers_sent(), ["+79160000002", "+79160000004"] * 2)

    def test_several_catalogs_offer_a_menu_at_the_button(self):
        steps = [press("КнопкаДобавитьЭлемент"), pick("Петрова Анна"), pick("Смирнова"),
                 CLOSE] + compose("Скидки!") + [SEND]
        transcript, _, errors = self.session(
            steps, ["Клиенты", "Нет"],
            self.saved(source(), source(catalog="ФизическиеЛица", phone="Наименование",
                                        active=False)))
        self.assertNoErrors(errors)
        menu, = self.catalog_offers(transcript)
        self.assertEqual((menu["dialog"], menu["items"]),
                         ("ПоказатьВыборИзМеню", ["Клиенты", "ФизическиеЛица"]))
        self.assertEqual(self.numbers_sent(), ["+79160000002", "+79160000004"])

    def test_menu_closed_opens_nothing(self):
        transcript, end, errors = self.session(
            [press("КнопкаДобавитьГруппу")], [{"cancel": True}],
            self.saved(source(), source(catalog="ФизическиеЛица")))
        self.assertNoErrors(errors)
        self.assertEqual(open_forms(end), [MAIN])


class ProbeTests(cases.ProbeCases, Build):
    pass


class SettingsTests(cases.SettingsCases, Build):
    pass


class SettingsFormTests(cases.SettingsFormCases, Build):
    pass


if __name__ == "__main__":
    unittest.main()
