"""The 8.3 build's settings dialogs and phone search, driven as a person:
the ordinary dialog "Настройки" with its search form "Определение", and the
managed "НастройкиТонки" with "ОпределениеТонкая", over the demo infobase
(catalogs Клиенты, ФизическиеЛица, Контрагенты with a tabular section;
registers КонтактнаяИнформация and РодственныеСвязи, the second with two
dimensions of the person's type) and two small fixtures without catalogs or
without registers.

The dialogs do not talk to the gateway; where a case needs the main form
(the copy back into the processing, the saved settings), it goes through the
main form's "Настройки" button."""
import os
import unittest

import onec_session as S
from onec_steps import (command, form_titled, messages, no_script_errors, press, run_alone,
                        setting, warnings)

FIXTURES = os.path.join(S.HERE, "fixtures")
BARE = os.path.join(FIXTURES, "settings_bare.json")
NO_REGISTERS = os.path.join(FIXTURES, "settings_no_registers.json")
FORMS = os.path.join(S.ONEC, "8.3", S.PROCESSING_NAME, "Forms")

CATALOGS = ["Клиенты", "ФизическиеЛица", "Контрагенты"]
REGISTERS = ["КонтактнаяИнформация", "РодственныеСвязи"]
CLIENT_FIELDS = ["Наименование", "Телефон", "Пол", "ДатаРождения", "Регион"]
PERSON_FIELDS = ["Наименование", "Пол", "ДатаРождения"]

# Messages of the ordinary dialog and of the managed form.
EXCLUSION = "Номер телефона может храниться либо в регистре сведений либо в табличной части"
EXCLUSION_MANAGED = "Телефон должен быть либо в регистре сведений либо в табличной части"
NO_LINK = "Связующее поле не было найдено, возможно вы ничего отправить не сможете"
DUPLICATE = "Данный справочник+поле номера уже добавлены"
SHORT_WORD = "Искомое слово не должно быть меньше 3-х символов"


def main_form_calls(form, text):
    """Whether the main form's module (another engineer's) already calls us."""
    path = os.path.join(FORMS, form, "Ext", "Form", "Module.bsl")
    if not os.path.exists(path):
        return False
    with open(path, encoding="utf-8-sig") as f:
        return text in f.read()


def run_dialog(steps, form="Настройки", client="ordinary", infobase=None, answers=()):
    """The dialog opened on its own (no main form); returns the transcript and
    the dialog's fields and choice lists at the end."""
    transcript, end = run_alone("8.3", form, steps, client, infobase, answers)
    shown = end["forms"][-1] if end and end["forms"] else {"fields": {}, "choiceLists": {}}
    return transcript, shown["fields"], shown["choiceLists"]


# Ordinary ТзСправ columns as shown: catalog, in register, register, in
# section, section, phone, active, full name, link, birth date, sex. The
# ordinary dialog records the chosen register and link whatever the flag
# (the first register unless another was chosen).
def ordinary_row(catalog, phone, register="КонтактнаяИнформация", link="", section="", in_register=False,
                 in_section=False, full_name="", birth="", sex=""):
    yes = lambda flag: "Да" if flag else "Нет"
    return [catalog, yes(in_register), register, yes(in_section), section, phone, "Да",
            full_name, link, birth, sex]


class OrdinaryDialog(unittest.TestCase):
    """"Настройки" opened on its own: its lists come from the metadata."""

    def test_opening_lists_come_from_the_configuration(self):
        _, fields, lists = run_dialog([])
        self.assertEqual(lists["ВыборСправочник"], CATALOGS)
        self.assertEqual(lists["ВыборРегСвед"], REGISTERS)
        self.assertEqual(lists["ВыборПол"], ["Пол", "ВидыКонтактов"])
        # No catalog chosen yet: the first one, with its fields.
        self.assertEqual(fields["ВыборСправочник"], "Клиенты")
        self.assertEqual(fields["ВыборРегСвед"], "КонтактнаяИнформация")
        for element in ("ВыборТелефон", "ВыборФИО", "ВыборДатаРождения", "ВыборСправочникПол"):
            self.assertEqual(lists[element], CLIENT_FIELDS, element)
        self.assertEqual(fields["ТзСправ"], [])

    def test_selectors_follow_their_flags(self):
        cases = [
            ("register off", [], "ВыборРегСвед", "Регистр сведений", False),
            ("register on", [setting("ТелВРегСвед", True)], "ВыборРегСвед",
             "РодственныеСвязи", True),
            ("link off", [], "ВыборСвязь", "Лицо", False),
            ("link on", [setting("ТелВРегСвед", True)], "ВыборСвязь", "Вид", True),
            ("section off", [], "ВыборТаблицы", "x", False),
            ("section on", [setting("ВыборСправочник", "Контрагенты"),
                            setting("Флажок_ТелефонВТабличке", True)],
             "ВыборТаблицы", "КонтактнаяИнформация", True),
            ("proxy off", [], "ВыборСервер", "proxy.local", False),
            ("proxy on", [setting("ВыборИспользоватьПрокси", True)], "ВыборСервер",
             "proxy.local", True),
        ]
        for name, before, element, value, reachable in cases:
            with self.subTest(name):
                try:
                    run_dialog(before + [setting(element, value)])
                    self.assertTrue(reachable, "%s was reachable" % element)
                except S.SessionFailed as failure:
                    self.assertFalse(reachable, str(failure))
                    self.assertIn("недоступен", str(failure))

    def test_proxy_port_is_shown_without_digit_grouping(self):
        _, fields, _ = run_dialog([setting("ВыборИспользоватьПрокси", True),
                                   setting("ВыборПорт", 443128)])
        self.assertEqual(fields["ВыборПорт"], "443128")

    def test_the_two_flags_exclude_each_other(self):
        cases = [
            ("register after section", "Флажок_ТелефонВТабличке", "ТелВРегСвед"),
            ("section after register", "ТелВРегСвед", "Флажок_ТелефонВТабличке"),
        ]
        for name, first, second in cases:
            with self.subTest(name):
                transcript, fields, _ = run_dialog(
                    [setting("ВыборСправочник", "ФизическиеЛица"), setting(first, True),
                     setting(second, True)])
                self.assertEqual(messages(transcript)[-1], EXCLUSION)
                self.assertEqual(fields[first], "Да")
                self.assertEqual(fields[second], "Нет")

    def test_phone_list_follows_where_the_phone_lives(self):
        cases = [
            ("catalog attributes", [setting("ВыборСправочник", "ФизическиеЛица")],
             PERSON_FIELDS),
            ("register resources",
             [setting("ТелВРегСвед", True), setting("ВыборРегСвед", "РодственныеСвязи")],
             ["ТелефонРодственника"]),
            ("section attributes",
             [setting("ВыборСправочник", "Контрагенты"),
              setting("Флажок_ТелефонВТабличке", True),
              setting("ВыборТаблицы", "КонтактнаяИнформация")],
             ["Вид", "Телефон"]),
            ("back to the catalog",
             [setting("ТелВРегСвед", True), setting("ТелВРегСвед", False)], CLIENT_FIELDS),
        ]
        for name, steps, phones in cases:
            with self.subTest(name):
                _, _, lists = run_dialog(steps)
                self.assertEqual(lists["ВыборТелефон"], phones)

    def test_link_field_is_the_last_dimension_of_the_catalogs_type(self):
        cases = [
            ("two dimensions of the person's type: the last", "ФизическиеЛица",
             "РодственныеСвязи", "Родственник", []),
            ("a composite dimension", "Контрагенты", "КонтактнаяИнформация", "Объект", []),
            # once on setting the flag, once on choosing the register
            ("none of the catalog's type", "Клиенты", "РодственныеСвязи", "", [NO_LINK] * 2),
        ]
        for name, catalog, register, link, said in cases:
            with self.subTest(name):
                transcript, fields, lists = run_dialog(
                    [setting("ВыборСправочник", catalog), setting("ТелВРегСвед", True),
                     setting("ВыборРегСвед", register)])
                self.assertEqual(fields["ВыборСвязь"], link)
                self.assertEqual(lists["ВыборСвязь"],
                                 ["Лицо", "Родственник"] if register == "РодственныеСвязи"
                                 else ["Объект", "Вид"])
                self.assertEqual(messages(transcript), said)

    def test_adding_refusals_leave_the_table_unchanged(self):
        cases = [
            ("no catalog in the configuration", BARE, [], "Не правильно выбран справочник"),
            ("no phone field", None, [], "Не правильно выбрано поле с номером телефона"),
            ("phone in a register without a link", None,
             [setting("ТелВРегСвед", True), setting("ВыборТелефон", "Представление")],
             "Не правильно выбрано связующее поле"),
            ("phone in a section without a section", None,
             [setting("ВыборТелефон", "Телефон"), setting("Флажок_ТелефонВТабличке", True)],
             "Не правильно выбрано поле имененем таблицы"),
        ]
        for name, infobase, steps, refusal in cases:
            with self.subTest(name):
                transcript, fields, _ = run_dialog(
                    steps + [press("Добавить"), press("ЗаменитьТекущую")],
                    infobase=infobase, answers=["Да"])
                self.assertEqual(messages(transcript)[-2:], [refusal, refusal])
                self.assertEqual(fields["ТзСправ"], [])

    def test_same_catalog_and_phone_twice_is_refused_another_phone_is_not(self):
        transcript, fields, _ = run_dialog([
            setting("ВыборТелефон", "Телефон"), setting("ВыборФИО", "Наименование"),
            setting("ВыборСправочникПол", "Пол"), setting("ВыборДатаРождения", "ДатаРождения"),
            press("Добавить"), press("Добавить"),
            setting("ВыборТелефон", "Регион"), press("Добавить"),
            setting("ВыборСправочник", "Контрагенты"), setting("Флажок_ТелефонВТабличке", True),
            setting("ВыборТаблицы", "КонтактнаяИнформация"), setting("ВыборТелефон", "Телефон"),
            press("Добавить"),
        ])
        self.assertEqual(messages(transcript), [DUPLICATE])
        self.assertEqual(fields["ТзСправ"], [
            ordinary_row("Клиенты", "Телефон", full_name="Наименование", birth="ДатаРождения",
                         sex="Пол"),
            ordinary_row("Клиенты", "Регион", full_name="Наименование", birth="ДатаРождения",
                         sex="Пол"),
            ordinary_row("Контрагенты", "Телефон", section="КонтактнаяИнформация",
                         in_section=True),
        ])

    def test_a_register_source_keeps_its_register_and_link(self):
        _, fields, _ = run_dialog([
            setting("ТелВРегСвед", True), setting("ВыборСправочник", "ФизическиеЛица"),
            setting("ВыборРегСвед", "РодственныеСвязи"),
            setting("ВыборТелефон", "ТелефонРодственника"), press("Добавить"),
        ])
        self.assertEqual(fields["ТзСправ"], [
            ordinary_row("ФизическиеЛица", "ТелефонРодственника", register="РодственныеСвязи",
                         link="Родственник", in_register=True)])

    def test_delete_and_replace_the_current_row(self):
        add_two = [setting("ВыборТелефон", "Телефон"), press("Добавить"),
                   setting("ВыборТелефон", "Регион"), press("Добавить")]
        cases = [
            ("delete the current row",
             [{"step": "selectRow", "element": "ТзСправ", "row": {"index": 0}},
              press("УдалитьСтроку")], [], [["Клиенты", "Регион"]], []),
            ("delete with no current row", [press("УдалитьСтроку")], [],
             [["Клиенты", "Телефон"], ["Клиенты", "Регион"]], []),
            ("replace the current row: the new one goes last",
             [{"step": "selectRow", "element": "ТзСправ", "row": {"index": 0}},
              setting("ВыборТелефон", "Наименование"), press("ЗаменитьТекущую")], [],
             [["Клиенты", "Регион"], ["Клиенты", "Наименование"]], []),
            ("replace a row by itself is no duplicate",
             [{"step": "selectRow", "element": "ТзСправ", "row": {"index": 1}},
              press("ЗаменитьТекущую")], [],
             [["Клиенты", "Телефон"], ["Клиенты", "Регион"]], []),
            ("replace into a duplicate keeps the row",
             [{"step": "selectRow", "element": "ТзСправ", "row": {"index": 1}},
              setting("ВыборТелефон", "Телефон"), press("ЗаменитьТекущую")], [],
             [["Клиенты", "Телефон"], ["Клиенты", "Регион"]], [DUPLICATE]),
            ("no current row: add at the end on Да",
             [setting("ВыборТелефон", "Пол"), press("ЗаменитьТекущую")], ["Да"],
             [["Клиенты", "Телефон"], ["Клиенты", "Регион"], ["Клиенты", "Пол"]], []),
            ("no current row: nothing on Нет",
             [setting("ВыборТелефон", "Пол"), press("ЗаменитьТекущую")], ["Нет"],
             [["Клиенты", "Телефон"], ["Клиенты", "Регион"]], []),
        ]
        for name, steps, answers, rows, said in cases:
            with self.subTest(name):
                transcript, fields, _ = run_dialog(add_two + steps, answers=answers)
                self.assertEqual([[r[0], r[5]] for r in fields["ТзСправ"]], rows)
                self.assertEqual(messages(transcript), said)
                questions = S.events(transcript, "question")
                self.assertEqual([q["text"] for q in questions],
                                 ["Не выделена текущая строка, добавить в конец?"] * len(answers))


def search_rows(word, form="Определение", client="ordinary", button="Найти"):
    transcript, fields, _ = run_dialog([setting("ИскомоеСлово", word), press(button)],
                                       form=form, client=client)
    return transcript, fields


class Search(unittest.TestCase):
    """Where a phone number is stored: one row per catalog, a row per register hit."""

    CASES = [
        # word, catalogs found (name, section, field), registers found (name, field)
        ("+7916", [["Клиенты", "", "Телефон"]], []),
        ("+7917", [], [["КонтактнаяИнформация", "Представление"]] * 3 +
         [["РодственныеСвязи", "ТелефонРодственника"]]),
        ("+7495", [["Контрагенты", "КонтактнаяИнформация", "Телефон"]], []),
        ("Ром", [["Контрагенты", "", "Наименование"]], []),
        ("ромашка", [], []),
        # a reference attribute is searched as its text
        ("Волков", [["ФизическиеЛица", "", "Наименование"],
                    ["Контрагенты", "", "ОсновноеКонтактноеЛицо"]], []),
    ]

    def test_ordinary_search(self):
        for word, catalogs, registers in self.CASES:
            with self.subTest(word):
                transcript, fields = search_rows(word)
                self.assertEqual(fields["НайденныеСправочники"], catalogs)
                self.assertEqual([r[:2] for r in fields["НайденныеРегистры"]], registers)
                self.assertEqual([e["text"] for e in S.events(transcript, "state")],
                                 CATALOGS + [""])
                self.assertEqual(warnings(transcript), [])

    def test_ordinary_register_rows_name_the_records_object_type(self):
        _, fields = search_rows("+7917")
        objects = [r[2] for r in fields["НайденныеРегистры"]]
        self.assertEqual(objects, ["СправочникСсылка.ФизическиеЛица"] * 3 + ["Неопределен"])

    def test_managed_search(self):
        for word, catalogs, registers in self.CASES:
            with self.subTest(word):
                _, fields = search_rows(word, form="ОпределениеТонкая", client="managed")
                self.assertEqual(fields["НайденныеСправочники"], catalogs)
                self.assertEqual(fields["НайденныеРегистры"], registers)

    def test_two_characters_are_refused_three_are_searched(self):
        cases = [("ordinary", "Определение"), ("managed", "ОпределениеТонкая")]
        for client, form in cases:
            with self.subTest(client):
                transcript, fields = search_rows("Ро", form=form, client=client)
                self.assertEqual(warnings(transcript), [SHORT_WORD])
                self.assertEqual(fields["НайденныеСправочники"], [])
                transcript, fields = search_rows("Ром", form=form, client=client)
                self.assertEqual(warnings(transcript), [])
                self.assertEqual(fields["НайденныеСправочники"], [["Контрагенты", "", "Наименование"]])


class SearchHandsBack(unittest.TestCase):
    """A catalog row chosen in the search form becomes the dialog's source."""

    def test_ordinary_double_click(self):
        cases = [
            ("in a tabular section", "+7495", 0, "Контрагенты", "КонтактнаяИнформация",
             "Телефон", ["Вид", "Телефон"]),
            ("in an attribute", "+7916", 0, "Клиенты", "", "Телефон", CLIENT_FIELDS),
            ("the second of two hits", "Волков", 1, "Контрагенты", "", "ОсновноеКонтактноеЛицо",
             ["Наименование", "ИНН", "ОсновноеКонтактноеЛицо"]),
        ]
        for name, word, row, catalog, section, phone, phones in cases:
            with self.subTest(name):
                transcript, fields, lists = run_dialog([
                    setting("ТелВРегСвед", True),
                    command("Определить справочник / регистр"),
                    setting("ИскомоеСлово", word), press("Найти"),
                    {"step": "chooseRow", "element": "НайденныеСправочники",
                     "row": {"index": row}},
                    press("Добавить"),
                ])
                opened = [e["title"] for e in S.events(transcript, "form-opened")]
                closed = [e["title"] for e in S.events(transcript, "form-closed")]
                self.assertEqual(opened, ["Настройки", "Определение справочника"])
                self.assertEqual(closed, ["Определение справочника"])
                self.assertEqual(fields["ВыборСправочник"], catalog)
                self.assertEqual(fields["ТелВРегСвед"], "Нет")
                self.assertEqual(fields["Флажок_ТелефонВТабличке"], "Да" if section else "Нет")
                self.assertEqual(fields["ВыборТаблицы"], section)
                self.assertEqual(fields["ВыборТелефон"], phone)
                self.assertEqual(lists["ВыборТелефон"], phones)
                self.assertEqual(fields["ТзСправ"], [
                    ordinary_row(catalog, phone, section=section, in_section=bool(section))])

    def test_managed_choice(self):
        cases = [
            ("the first hit", "+7495", 0, "Контрагенты", "КонтактнаяИнформация", "Телефон",
             ["Вид", "Телефон"]),
            ("the second of two hits", "Волков", 1, "Контрагенты", "",
             "ОсновноеКонтактноеЛицо", ["Наименование", "ИНН", "ОсновноеКонтактноеЛицо"]),
        ]
        for name, word, row, catalog, section, phone, phones in cases:
            with self.subTest(name):
                transcript, fields, lists = run_dialog([
                    setting("ТелефонВРегистре", True),
                    press("ФормаОпределить"),
                    setting("ИскомоеСлово", word), press("Найти"),
                    {"step": "chooseRow", "element": "НайденныеСправочники", "row": row},
                ], form="НастройкиТонки", client="managed")
                closed = [e["title"] for e in S.events(transcript, "form-closed")]
                self.assertEqual(closed, ["Определение справочника"])
                self.assertEqual(fields["РеквизитСправочник"], catalog)
                self.assertEqual(fields["ТелефонВРегистре"], "Нет")
                self.assertEqual(fields["РеквизитТелВтабл"], "Да" if section else "Нет")
                if section:
                    self.assertEqual(fields["РеквизитТаблица"], section)
                self.assertEqual(fields["РеквизитТелефон"], phone)
                self.assertEqual(lists["РеквизитТелефон"], phones)


# Managed ТзСправочник columns as shown (the form's own order): full name, in
# register, register, in section, section, phone, birth date, sex, active, link.
def managed_row(phone, register="", link="", section="", in_register=False, in_section=False,
                full_name="", birth="", sex=""):
    yes = lambda flag: "Да" if flag else "Нет"
    return [full_name, yes(in_register), register, yes(in_section), section, phone, birth, sex,
            "Да", link]


class ManagedDialog(unittest.TestCase):
    """"НастройкиТонки" opened on its own."""

    def run_managed(self, steps, infobase=None):
        return run_dialog(steps, form="НастройкиТонки", client="managed", infobase=infobase)

    def test_opening_lists_come_from_the_configuration(self):
        _, fields, lists = self.run_managed([])
        self.assertEqual(lists["РеквизитСправочник"], CATALOGS)
        self.assertEqual(lists["РеквизитРегСв"], REGISTERS)
        self.assertEqual(lists["ПолеСПолами"], ["Пол", "ВидыКонтактов"])
        self.assertEqual(lists["СвязьПоПолю"], ["Объект", "Вид"])
        self.assertEqual(lists["РеквизитТаблица"], [])
        self.assertEqual(fields["РеквизитСправочник"], "Клиенты")
        self.assertEqual(fields["РеквизитРегСв"], "КонтактнаяИнформация")
        self.assertEqual(fields["РеквизитТаблица"], "")
        for element in ("РеквизитТелефон", "РеквизитФИО", "РеквизитДатаРождения", "РеквизитПол"):
            self.assertEqual(lists[element], CLIENT_FIELDS, element)

    def test_selectors_follow_their_flags(self):
        cases = [
            ("register off", [], "РеквизитРегСв", "РодственныеСвязи", False),
            ("register on", [setting("ТелефонВРегистре", True)], "РеквизитРегСв",
             "РодственныеСвязи", True),
            ("link off", [], "СвязьПоПолю", "Вид", False),
            ("link on", [setting("ТелефонВРегистре", True)], "СвязьПоПолю", "Вид", True),
            ("section off", [setting("РеквизитСправочник", "Контрагенты")], "РеквизитТаблица",
             "КонтактнаяИнформация", False),
            ("section on", [setting("РеквизитСправочник", "Контрагенты"),
                            setting("РеквизитТелВтабл", True)], "РеквизитТаблица",
             "КонтактнаяИнформация", True),
            ("proxy off", [], "ПроксиПорт", "3128", False),
            ("proxy on", [setting("ИспПрокси", True)], "ПроксиПорт", "3128", True),
        ]
        for name, before, element, value, reachable in cases:
            with self.subTest(name):
                try:
                    self.run_managed(before + [setting(element, value)])
                    self.assertTrue(reachable, "%s was reachable" % element)
                except S.SessionFailed as failure:
                    self.assertFalse(reachable, str(failure))
                    self.assertIn("недоступен", str(failure))

    def test_the_two_flags_exclude_each_other(self):
        cases = [
            ("register after section", "РеквизитТелВтабл", "ТелефонВРегистре"),
            ("section after register", "ТелефонВРегистре", "РеквизитТелВтабл"),
        ]
        for name, first, second in cases:
            with self.subTest(name):
                transcript, fields, _ = self.run_managed([setting(first, True),
                                                          setting(second, True)])
                self.assertEqual(messages(transcript), [EXCLUSION_MANAGED])
                self.assertEqual(fields[first], "Да")
                self.assertEqual(fields[second], "Нет")

    def test_link_field_is_the_first_dimension_and_only_on_a_change(self):
        cases = [
            ("the flag alone preselects nothing", [], "", []),
            ("two dimensions of the person's type: the first",
             [setting("РеквизитСправочник", "ФизическиеЛица"),
              setting("РеквизитРегСв", "РодственныеСвязи")], "Лицо", []),
            ("a composite dimension",
             [setting("РеквизитСправочник", "Контрагенты")], "Объект", []),
            ("none of the catalog's type: a warning box",
             [setting("РеквизитРегСв", "РодственныеСвязи")], "", [NO_LINK]),
        ]
        for name, steps, link, said in cases:
            with self.subTest(name):
                transcript, fields, _ = self.run_managed([setting("ТелефонВРегистре", True)] +
                                                         steps)
                self.assertEqual(fields["СвязьПоПолю"], link)
                self.assertEqual(warnings(transcript), said)

    def test_values_stay_when_lists_are_refilled(self):
        _, fields, lists = self.run_managed([
            setting("РеквизитТелефон", "Телефон"), setting("РеквизитФИО", "Наименование"),
            setting("РеквизитСправочник", "ФизическиеЛица"),
        ])
        self.assertEqual(fields["РеквизитТелефон"], "Телефон")
        self.assertEqual(fields["РеквизитФИО"], "Наименование")
        self.assertEqual(lists["РеквизитТелефон"], PERSON_FIELDS)

    def test_adding_refusals_leave_the_table_unchanged(self):
        cases = [
            ("no catalog in the configuration", BARE, [], "Не правильно выбран справочник"),
            ("no phone field", None, [], "Не правильно выбрано поле с номером телефона"),
            ("no register in the configuration", NO_REGISTERS,
             [setting("РеквизитТелефон", "Телефон"), setting("ТелефонВРегистре", True)],
             "Не выбрано поле с регистром сведений"),
            ("phone in a register without a link", None,
             [setting("ТелефонВРегистре", True), setting("РеквизитТелефон", "Представление")],
             "Не выбрано связующее поле"),
            ("phone in a section without a section", None,
             [setting("РеквизитТелефон", "Телефон"), setting("РеквизитТелВтабл", True)],
             "Не выбрана табличная часть"),
        ]
        for name, infobase, steps, refusal in cases:
            with self.subTest(name):
                transcript, fields, _ = self.run_managed(steps + [press("Добавить")],
                                                         infobase=infobase)
                self.assertEqual(messages(transcript), [refusal])
                self.assertEqual(fields["ТзСправочник"], [])

    def test_sources_added_deleted_cleared(self):
        add = [
            setting("РеквизитТелефон", "Телефон"), setting("РеквизитФИО", "Наименование"),
            press("Добавить"), press("Добавить"),
            setting("РеквизитСправочник", "ФизическиеЛица"), setting("ТелефонВРегистре", True),
            setting("РеквизитРегСв", "РодственныеСвязи"),
            setting("РеквизитТелефон", "ТелефонРодственника"), press("Добавить"),
        ]
        first = managed_row("Телефон", full_name="Наименование")
        second = managed_row("ТелефонРодственника", register="РодственныеСвязи", link="Лицо",
                             in_register=True, full_name="Наименование")
        cases = [
            ("added, the duplicate refused", [], [first, second], [DUPLICATE]),
            ("the current row deleted",
             [{"step": "selectRow", "element": "ТзСправочник", "row": 0},
              press("Удалить")], [second], [DUPLICATE]),
            ("cleared", [press("Очистить")], [], [DUPLICATE]),
        ]
        for name, steps, rows, said in cases:
            with self.subTest(name):
                transcript, fields, _ = self.run_managed(add + steps)
                self.assertEqual(fields["ТзСправочник"], rows)
                self.assertEqual(messages(transcript), said)


@unittest.skipUnless(main_form_calls("Основная", "Редактировать()"),
                     "the ordinary main form does not open the settings dialog yet")
class OrdinaryThroughMainForm(unittest.TestCase):
    """The main form's "Настройки": the dialog works on the processing's
    settings; what it copied back is what the main form saves on closing."""

    SAVED = {"Оператор": {"values": {
        "Поле_Логин": "demo", "Поле_Пароль": "demo-password",
        "РеквизитСправочник": "ФизическиеЛица", "РеквизитТелефон": "ТелефонРодственника",
        "ТелефонВРегистре": True, "РеквизитРегСв": "РодственныеСвязи",
        "СвязьПоПолю": "Лицо", "РеквизитФИО": "Наименование", "РеквизитПол": "Пол",
    }}}

    def run_main(self, steps, answers=()):
        transcript, end = S.run_session("8.3", [command("Настройки")] + steps,
                                        answers=answers, saved=self.SAVED)
        no_script_errors(transcript)
        return transcript, end

    def saved_values(self, end):
        """The saved values, the simple ones decoded from their internal form."""
        values = {}
        for key, value in end["saved"]["Оператор"]["values"].items():
            text = value["internal"] if isinstance(value, dict) else value
            if isinstance(text, str) and text.startswith('{"S","') and text.endswith('"}'):
                text = text[6:-2].replace('""', '"')
            elif text in ('{"B",0}', '{"B",1}'):
                text = text == '{"B",1}'
            values[key] = text
        return values

    def test_dialog_opens_on_the_processings_settings(self):
        # The restored register source: its flag enables the link selector,
        # whose list is the register's dimensions, and the phone field is
        # already chosen, so one link makes a source the dialog accepts.
        transcript, end = self.run_main([
            setting("ВыборСвязь", "Родственник"), press("Добавить"),
            command("Сохранить"), {"step": "close"}])
        opened = S.events(transcript, "form-opened")
        self.assertEqual([(e["title"], e["modal"]) for e in opened][1:],
                         [("Настройки", True)])
        self.assertEqual(messages(transcript), [])
        values = self.saved_values(end)
        self.assertEqual(values["СвязьПоПолю"], "Родственник")
        for cell in ("ФизическиеЛица", "ТелефонРодственника", "РодственныеСвязи", "Родственник"):
            self.assertIn('{"S","%s"}' % cell, values["ТзСправ"])

    def test_close_keeps_login_and_password_and_drops_the_rest(self):
        cases = [
            ("Закрыть", command("Закрыть"), False),
            ("Сохранить", command("Сохранить"), True),
        ]
        # The password is stored protected: compare with the value stored
        # when nothing was changed.
        _, untouched = self.run_main([command("Закрыть"), {"step": "close"}])
        unchanged_password = self.saved_values(untouched)["Поле_Пароль"]
        for name, last, saved in cases:
            with self.subTest(name):
                transcript, end = self.run_main([
                    setting("Поле_Логин", "other"), setting("Поле_Пароль", "secret"),
                    setting("ВыборСправочник", "Клиенты"), setting("ТелВРегСвед", False),
                    setting("ВыборТелефон", "Телефон"), press("Добавить"),
                    setting("ВыборСерверОтправки", "127.0.0.1:1"),
                    last, {"step": "close"}])
                values = self.saved_values(end)
                self.assertEqual(values["Поле_Логин"], "other")
                self.assertTrue(values["Поле_Пароль"].startswith("ЗАЩ1:"))
                self.assertNotEqual(values["Поле_Пароль"], unchanged_password)
                self.assertEqual(values["РеквизитСправочник"],
                                 "Клиенты" if saved else "ФизическиеЛица")
                self.assertEqual(values["РеквизитТелефон"],
                                 "Телефон" if saved else "ТелефонРодственника")
                self.assertEqual(values["ТелефонВРегистре"], not saved)
                self.assertEqual(values.get("РеквизитСерверОтправки", ""),
                                 "127.0.0.1:1" if saved else "")
                self.assertEqual("Клиенты" in values.get("ТзСправ", ""), saved)

    def test_a_register_source_without_any_register_is_refused(self):
        # Settings of an earlier configuration: the phone in a register, but
        # this one has none, so the register selector stays empty.
        saved = {"Оператор": {"values": {"Поле_Логин": "demo", "ТелефонВРегистре": True,
                                         "РеквизитСправочник": "Абоненты",
                                         "РеквизитТелефон": "Телефон"}}}
        transcript, end = S.run_session("8.3", [command("Настройки"), press("Добавить"),
                                                command("Сохранить"), {"step": "close"}],
                                        saved=saved, infobase=NO_REGISTERS)
        no_script_errors(transcript)
        self.assertEqual(messages(transcript),
                         ["Не правильно выбрано поле с регистром сведений"])
        self.assertNotIn("Абоненты", self.saved_values(end).get("ТзСправ", ""))

    def test_a_search_hit_becomes_the_saved_source(self):
        # The search form opens modally over the modal dialog.
        transcript, end = self.run_main([
            command("Определить справочник / регистр"),
            setting("ИскомоеСлово", "+7495"), press("Найти"),
            {"step": "chooseRow", "element": "НайденныеСправочники", "row": {"index": 0}},
            press("Добавить"), command("Сохранить"), {"step": "close"}])
        opened = [(e["title"], e["modal"]) for e in S.events(transcript, "form-opened")]
        self.assertEqual(opened[1:], [("Настройки", True), ("Определение справочника", True)])
        values = self.saved_values(end)
        self.assertEqual(values["РеквизитСправочник"], "Контрагенты")
        self.assertEqual(values["ТелефонВРегистре"], False)
        self.assertEqual(values["ТелефонВТаблице"], True)
        self.assertEqual(values["РеквизитТаблица"], "КонтактнаяИнформация")
        self.assertEqual(values["РеквизитТелефон"], "Телефон")
        self.assertIn('{"S","Контрагенты"}', values["ТзСправ"])

    def test_saved_proxy_and_gateway_settings_are_copied_back(self):
        _, end = self.run_main([
            setting("ВыборИспользоватьПрокси", True), setting("ВыборСервер", "proxy.local"),
            setting("ВыборПорт", 3128), setting("ВыборПользователь", "agent"),
            setting("ВыборПароль", "proxy-secret"), setting("ИспользоватьССЛ23", True),
            setting("ВыборСерверАккаунта", "127.0.0.1:8"), setting("ВыборПол", "Пол"),
            setting("ВыборФИО", "Наименование"),
            command("Сохранить"), {"step": "close"}])
        values = self.saved_values(end)
        self.assertEqual(values["РеквизитИспПрокси"], True)
        self.assertEqual(values["РеквизитСервер"], "proxy.local")
        self.assertEqual(values["РеквизитПорт"], '{"N",3128}')
        self.assertEqual(values["РеквизитПользователь"], "agent")
        self.assertTrue(values["РеквизитПароль"].startswith("ЗАЩ1:"), values["РеквизитПароль"])
        self.assertEqual(values["ИспользоватьSSL23"], True)
        self.assertEqual(values["РеквизитСерверАккаунта"], "127.0.0.1:8")
        self.assertEqual(values["РеквизитПол"], "Пол")
        self.assertEqual(values["РеквизитФИО"], "Наименование")


@unittest.skipUnless(main_form_calls("ФормаТонкая", "НастройкиТонки"),
                     "the managed main form does not open the settings form yet")
class ManagedThroughMainForm(unittest.TestCase):
    """ФормаТонкая's "Настройки": the parameters come in, "Сохранить" hands
    the settings back and the main form keeps them."""

    SAVED = {"Оператор": {"common": [{"object": "Pelorin", "settings": "НастройкиОтправки",
                                      "value": {"internal": S.internal_form({
                                          "Логин": "demo", "Пароль": "demo-password",
                                          "РеквизитСправочник": "ФизическиеЛица",
                                          "РеквизитРегСв": "РодственныеСвязи",
                                          "ТелефонВРегистре": True,
                                          "РеквизитТелефон": "ТелефонРодственника",
                                          "СерверОтправки": "127.0.0.1:7",
                                      })}}]}}

    def run_main(self, steps):
        transcript, end = S.run_session("8.3", [press("ФормаНастройки")] + steps,
                                        client="managed", saved=self.SAVED)
        no_script_errors(transcript)
        return transcript, end

    def test_parameters_come_in(self):
        _, end = self.run_main([])
        dialog = form_titled(end, "Настройки")
        fields, lists = dialog["fields"], dialog["choiceLists"]
        self.assertEqual(fields["Логин"], "demo")
        self.assertEqual(fields["РеквизитСправочник"], "ФизическиеЛица")
        self.assertEqual(fields["ТелефонВРегистре"], "Да")
        self.assertEqual(fields["РеквизитРегСв"], "РодственныеСвязи")
        self.assertEqual(fields["РеквизитТелефон"], "ТелефонРодственника")
        self.assertEqual(fields["СерверОтправки"], "127.0.0.1:7")
        self.assertEqual(lists["РеквизитТелефон"], ["ТелефонРодственника"])
        self.assertEqual(lists["СвязьПоПолю"], ["Лицо", "Родственник"])

    def test_saved_settings_reach_the_main_form(self):
        transcript, end = self.run_main([
            setting("Логин", "other"), setting("СвязьПоПолю", "Родственник"),
            press("Добавить"), press("ФормаСохранить"), {"step": "close"}])
        self.assertEqual(messages(transcript), [])
        closed = [e["title"] for e in S.events(transcript, "form-closed")]
        self.assertEqual(closed, ["Настройки", "Отправка СМС"])
        stored = end["saved"]["Оператор"]["common"][0]["value"]["internal"]
        self.assertIn('{"Логин",{"S","other"}}', stored)
        self.assertIn('{"СерверОтправки",{"S","127.0.0.1:7"}}', stored)
        # The new source, in the stored table (its text doubles the quotes).
        for cell in ("ФизическиеЛица", "ТелефонРодственника", "РодственныеСвязи", "Родственник"):
            self.assertIn('{""S"",""%s""}' % cell, stored)


if __name__ == "__main__":
    unittest.main()
