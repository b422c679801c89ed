"""The settings dialogs and phone search of the 8.1 and 8.2 builds, driven as
a person over the demo infobase (catalogs Клиенты, ФизическиеЛица,
Контрагенты with a tabular section; registers КонтактнаяИнформация and
РодственныеСвязи, the second with two dimensions of the person's type).

The ordinary dialog "Настройки" behaves the same in both builds, except that
8.1 knows no phone in a tabular section and no SSLv23; its search form
"Определение" lists text lines, skips tabular sections, opens without
waiting and hands nothing back. The 8.2 managed "НастройкиТонки" neither
starts its enumeration selector from the main form's value nor hands one
back. Through the main form the ordinary dialog runs with the add-in loaded,
which gets the proxy settings once the dialog is saved."""
import os
import unittest

import onec_session as S
import onec_steps as st
from onec_steps import command, form_titled, no_script_errors, press, run_alone, setting, texts

ORDINARY_BUILDS = ("8.1", "8.2")
BARE = os.path.join(S.HERE, "fixtures", "settings_bare.json")

CATALOGS = ["Клиенты", "ФизическиеЛица", "Контрагенты"]
REGISTERS = ["КонтактнаяИнформация", "РодственныеСвязи"]
ENUMERATIONS = ["Пол", "ВидыКонтактов"]
CLIENT_FIELDS = ["Наименование", "Телефон", "Пол", "ДатаРождения", "Регион"]

EXCLUSION = "Номер телефона может храниться либо в регистре сведений либо в табличной части"
EXCLUSION_MANAGED = "Телефон должен быть либо в регистре сведений либо в табличной части"
NO_LINK = "Связующее поле не было найдено, возможно вы ничего отправить не сможете"
DUPLICATE = "Данный справочник+поле номера уже добавлены"
SHORT_WORD = "Искомое слово не должно быть меньше 3-х символов"
SAVED_STATUS = "Настройки успешно загружены"
TRANSPORT_FAILURE = ("Произошла ошибка при передаче, проверьте наличие интернета либо "
                     "настройки прокси-сервера")

# Elements only the 8.2 ordinary dialog has.
SECTION_AND_SSL = ("Флажок_ТелефонВТабличке", "ВыборТаблицы", "ИспользоватьССЛ23")

gateway = st.ModuleGateway()
setUpModule, tearDownModule = gateway.start, gateway.stop


def select_row(element, index):
    return st.select_row(element, {"index": index})


def run_dialog(build, steps, form="Настройки", client="ordinary", infobase=None, answers=()):
    """The form opened on its own; the transcript, its fields and choice lists."""
    transcript, end = run_alone(build, form, steps, client, infobase, answers)
    shown = end["forms"][-1]
    return transcript, shown["fields"], shown["choiceLists"]


def source_row(build, catalog, phone, register="КонтактнаяИнформация", link="",
               in_register=False, full_name=""):
    """A ТзСправ row as the ordinary dialog shows it; 8.2 has the two section
    columns after the register."""
    yes = lambda flag: "Да" if flag else "Нет"
    section = [] if build == "8.1" else ["Нет", ""]
    return ([catalog, yes(in_register), register] + section +
            [phone, "Да", full_name, link, "", ""])


class OrdinaryDialog(unittest.TestCase):
    """"Настройки" opened on its own in both builds."""

    def test_opening_lists_and_the_builds_elements(self):
        for build in ORDINARY_BUILDS:
            with self.subTest(build):
                _, fields, lists = run_dialog(build, [])
                self.assertEqual(lists["ВыборСправочник"], CATALOGS)
                self.assertEqual(lists["ВыборРегСвед"], REGISTERS)
                self.assertEqual(lists["ВыборПол"], ENUMERATIONS)
                self.assertEqual(fields["ВыборСправочник"], "Клиенты")
                self.assertEqual(fields["ВыборРегСвед"], "КонтактнаяИнформация")
                for element in ("ВыборТелефон", "ВыборФИО", "ВыборДатаРождения",
                                "ВыборСправочникПол"):
                    self.assertEqual(lists[element], CLIENT_FIELDS, element)
                for element in SECTION_AND_SSL:
                    self.assertEqual(element in fields, build == "8.2", element)

    def test_selectors_follow_their_flags(self):
        cases = [
            ("register off", [], "ВыборРегСвед", "РодственныеСвязи", False),
            ("register on", [setting("ТелВРегСвед", True)], "ВыборРегСвед",
             "РодственныеСвязи", True),
            ("link off", [], "ВыборСвязь", "Лицо", False),
            ("link on", [setting("ТелВРегСвед", True)], "ВыборСвязь", "Вид", True),
            ("proxy off", [], "ВыборПользователь", "agent", False),
            ("proxy on", [setting("ВыборИспользоватьПрокси", True)], "ВыборПользователь",
             "agent", True),
        ]
        for build in ORDINARY_BUILDS:
            for name, before, element, value, reachable in cases:
                with self.subTest(build=build, case=name):
                    try:
                        run_dialog(build, before + [setting(element, value)])
                        self.assertTrue(reachable, "%s was reachable" % element)
                    except S.SessionFailed as failure:
                        self.assertFalse(reachable, str(failure))
                        self.assertIn("недоступен", str(failure))

    def test_proxy_port_is_shown_without_digit_grouping(self):
        for build in ORDINARY_BUILDS:
            with self.subTest(build):
                _, fields, _ = run_dialog(build, [setting("ВыборИспользоватьПрокси", True),
                                                  setting("ВыборПорт", 443128)])
                self.assertEqual(fields["ВыборПорт"], "443128")

    def test_section_flag_exists_only_in_82(self):
        cases = [("8.1", False), ("8.2", True)]
        for build, present in cases:
            with self.subTest(build):
                steps = [setting("ВыборСправочник", "Контрагенты"),
                         setting("Флажок_ТелефонВТабличке", True)]
                if present:
                    _, fields, lists = run_dialog(build, steps)
                    self.assertEqual(fields["Флажок_ТелефонВТабличке"], "Да")
                    self.assertEqual(lists["ВыборТаблицы"], ["КонтактнаяИнформация"])
                else:
                    with self.assertRaises(S.SessionFailed):
                        run_dialog(build, steps)

    def test_register_flag_refused_while_the_section_flag_is_set(self):
        transcript, fields, lists = run_dialog("8.2", [
            setting("ВыборСправочник", "Контрагенты"), setting("Флажок_ТелефонВТабличке", True),
            setting("ВыборТаблицы", "КонтактнаяИнформация"), setting("ТелВРегСвед", True)])
        self.assertEqual(texts(transcript, "message"), [EXCLUSION])
        self.assertEqual(fields["ТелВРегСвед"], "Нет")
        self.assertEqual(fields["Флажок_ТелефонВТабличке"], "Да")
        self.assertEqual(lists["ВыборТелефон"], ["Вид", "Телефон"])

    def test_register_flag_switches_the_phone_list(self):
        # 8.1 has nothing to exclude: the flag switches the list both ways.
        for build in ORDINARY_BUILDS:
            with self.subTest(build):
                _, fields, lists = run_dialog(build, [
                    setting("ВыборТелефон", "Телефон"), setting("ТелВРегСвед", True),
                    setting("ВыборРегСвед", "РодственныеСвязи")])
                self.assertEqual(lists["ВыборТелефон"], ["ТелефонРодственника"])
                self.assertEqual(fields["ВыборТелефон"], "")
                _, _, lists = run_dialog(build, [setting("ТелВРегСвед", True),
                                                 setting("ТелВРегСвед", False)])
                self.assertEqual(lists["ВыборТелефон"], CLIENT_FIELDS)

    def test_link_field_is_the_last_dimension_of_the_catalogs_type(self):
        cases = [
            ("two dimensions of the person's type", "ФизическиеЛица", "РодственныеСвязи",
             "Родственник", []),
            ("a composite dimension", "Контрагенты", "КонтактнаяИнформация", "Объект", []),
            ("none of the catalog's type", "Клиенты", "РодственныеСвязи", "", [NO_LINK] * 2),
        ]
        for build in ORDINARY_BUILDS:
            for name, catalog, register, link, said in cases:
                with self.subTest(build=build, case=name):
                    transcript, fields, _ = run_dialog(build, [
                        setting("ВыборСправочник", catalog), setting("ТелВРегСвед", True),
                        setting("ВыборРегСвед", register)])
                    self.assertEqual(fields["ВыборСвязь"], link)
                    self.assertEqual(texts(transcript, "message"), said)
                    self.assertEqual(texts(transcript, "warning"), [])

    def test_adding_refusals_leave_the_table_unchanged(self):
        cases = [
            ("8.1", "no catalog in the configuration", BARE, [], "Не правильно выбран справочник"),
            ("8.2", "no catalog in the configuration", BARE, [], "Не правильно выбран справочник"),
            ("8.1", "no phone field", None, [], "Не правильно выбрано поле с номером телефона"),
            ("8.2", "no phone field", None, [], "Не правильно выбрано поле с номером телефона"),
            ("8.1", "a register without a link", None,
             [setting("ТелВРегСвед", True), setting("ВыборТелефон", "Представление")],
             "Не правильно выбрано связующее поле"),
            ("8.2", "a register without a link", None,
             [setting("ТелВРегСвед", True), setting("ВыборТелефон", "Представление")],
             "Не правильно выбрано связующее поле"),
            ("8.2", "a section flag without a section", None,
             [setting("ВыборТелефон", "Телефон"), setting("Флажок_ТелефонВТабличке", True)],
             "Не правильно выбрано поле имененем таблицы"),
        ]
        for build, name, infobase, steps, refusal in cases:
            with self.subTest(build=build, case=name):
                transcript, fields, _ = run_dialog(
                    build, steps + [press("Добавить"), press("ЗаменитьТекущую")],
                    infobase=infobase, answers=["Да"])
                self.assertEqual(texts(transcript, "message")[-2:], [refusal, refusal])
                self.assertEqual(fields["ТзСправ"], [])

    def test_same_catalog_and_phone_twice_is_refused_another_phone_is_not(self):
        for build in ORDINARY_BUILDS:
            with self.subTest(build):
                transcript, fields, _ = run_dialog(build, [
                    setting("ВыборТелефон", "Телефон"), setting("ВыборФИО", "Наименование"),
                    press("Добавить"), press("Добавить"),
                    setting("ВыборТелефон", "Регион"), press("Добавить"),
                    setting("ВыборСправочник", "ФизическиеЛица"), setting("ТелВРегСвед", True),
                    setting("ВыборРегСвед", "РодственныеСвязи"),
                    setting("ВыборТелефон", "ТелефонРодственника"), press("Добавить"),
                ])
                self.assertEqual(texts(transcript, "message"), [DUPLICATE])
                self.assertEqual(fields["ТзСправ"], [
                    source_row(build, "Клиенты", "Телефон", full_name="Наименование"),
                    source_row(build, "Клиенты", "Регион", full_name="Наименование"),
                    source_row(build, "ФизическиеЛица", "ТелефонРодственника",
                               register="РодственныеСвязи", link="Родственник",
                               in_register=True),
                ])

    def test_delete_and_replace_the_current_row(self):
        add_two = [setting("ВыборТелефон", "Телефон"), press("Добавить"),
                   setting("ВыборТелефон", "Регион"), press("Добавить")]
        cases = [
            ("delete the current row", [select_row("ТзСправ", 0), press("УдалитьСтроку")],
             [], ["Регион"], []),
            ("delete with no current row", [press("УдалитьСтроку")], [],
             ["Телефон", "Регион"], []),
            ("replace the current row: the new one goes last",
             [select_row("ТзСправ", 0), setting("ВыборТелефон", "Наименование"),
              press("ЗаменитьТекущую")], [], ["Регион", "Наименование"], []),
            ("replace into a duplicate keeps the row",
             [select_row("ТзСправ", 1), setting("ВыборТелефон", "Телефон"),
              press("ЗаменитьТекущую")], [], ["Телефон", "Регион"], [DUPLICATE]),
            ("no current row: added at the end on Да",
             [setting("ВыборТелефон", "Пол"), press("ЗаменитьТекущую")], ["Да"],
             ["Телефон", "Регион", "Пол"], []),
            ("no current row: nothing on Нет",
             [setting("ВыборТелефон", "Пол"), press("ЗаменитьТекущую")], ["Нет"],
             ["Телефон", "Регион"], []),
        ]
        for build in ORDINARY_BUILDS:
            for name, steps, answers, phones, said in cases:
                with self.subTest(build=build, case=name):
                    transcript, fields, _ = run_dialog(build, add_two + steps, answers=answers)
                    phone_column = 3 if build == "8.1" else 5
                    self.assertEqual([r[phone_column] for r in fields["ТзСправ"]], phones)
                    self.assertEqual(texts(transcript, "message"), said)
                    self.assertEqual(texts(transcript, "question"),
                                     ["Не выделена текущая строка, добавить в конец?"]
                                     * len(answers))


class Search(unittest.TestCase):
    """Where a phone number is stored; 8.1 lists text lines and skips tabular
    sections, 8.2 shows the rows of 8.3 in both form models."""

    # word, 8.1 catalog lines, 8.1 register lines, 8.2 catalog rows (name, section, field)
    CASES = [
        ("+7916", ["Клиенты / Телефон"], [], [["Клиенты", "", "Телефон"]]),
        # in the phones of every client, yet one row for the catalog
        ("+79", ["Клиенты / Телефон"], ["КонтактнаяИнформация / Представление"] * 3 +
         ["РодственныеСвязи / ТелефонРодственника"],
         [["Клиенты", "", "Телефон"], ["Контрагенты", "КонтактнаяИнформация", "Телефон"]]),
        # three records of one register, each its own line
        ("+7917", [], ["КонтактнаяИнформация / Представление"] * 3 +
         ["РодственныеСвязи / ТелефонРодственника"], []),
        # only in a tabular section: 8.1 does not look there
        ("+7495", [], [], [["Контрагенты", "КонтактнаяИнформация", "Телефон"]]),
        ("Ром", ["Контрагенты / Наименование"], [], [["Контрагенты", "", "Наименование"]]),
        ("ромашка", [], [], []),
        ("Волков", ["ФизическиеЛица / Наименование", "Контрагенты / ОсновноеКонтактноеЛицо"], [],
         [["ФизическиеЛица", "", "Наименование"], ["Контрагенты", "", "ОсновноеКонтактноеЛицо"]]),
    ]

    def search(self, build, word, form="Определение", client="ordinary"):
        transcript, fields, _ = run_dialog(
            build, [setting("ИскомоеСлово", word), press("Найти")], form=form,
            client=client)
        return transcript, fields

    def test_81_lists_text_lines(self):
        for word, catalogs, registers, _ in self.CASES:
            with self.subTest(word):
                transcript, fields = self.search("8.1", word)
                self.assertEqual(fields["НайденныеСправочники"], catalogs)
                self.assertEqual(fields["НайденныеРегистры"], registers)
                self.assertEqual(texts(transcript, "state"), CATALOGS + [""])

    def test_82_ordinary_and_managed_rows(self):
        for client, form in (("ordinary", "Определение"), ("managed", "ОпределениеТонкая")):
            for word, _, registers, catalogs in self.CASES:
                with self.subTest(client=client, word=word):
                    _, fields = self.search("8.2", word, form, client)
                    self.assertEqual(fields["НайденныеСправочники"], catalogs)
                    self.assertEqual([r[:2] for r in fields["НайденныеРегистры"]],
                                     [line.split(" / ") for line in registers])

    def test_82_ordinary_register_rows_name_the_records_object_type(self):
        _, fields = self.search("8.2", "+7917")
        self.assertEqual([r[2] for r in fields["НайденныеРегистры"]],
                         ["СправочникСсылка.ФизическиеЛица"] * 3 + ["Неопределен"])

    def test_two_characters_are_refused_three_are_searched(self):
        cases = [("8.1", "ordinary", "Определение", ["Контрагенты / Наименование"]),
                 ("8.2", "ordinary", "Определение", [["Контрагенты", "", "Наименование"]]),
                 ("8.2", "managed", "ОпределениеТонкая", [["Контрагенты", "", "Наименование"]])]
        for build, client, form, found in cases:
            with self.subTest(build=build, client=client):
                transcript, fields = self.search(build, "Ро", form, client)
                self.assertEqual(texts(transcript, "warning"), [SHORT_WORD])
                self.assertEqual(fields["НайденныеСправочники"], [])
                transcript, fields = self.search(build, "Ром", form, client)
                self.assertEqual(texts(transcript, "warning"), [])
                self.assertEqual(fields["НайденныеСправочники"], found)

    def test_81_search_opens_without_waiting_and_hands_nothing_back(self):
        transcript, fields, _ = run_dialog("8.1", [
            setting("ТелВРегСвед", True),
            command("Определить справочник / регистр"),
            setting("ИскомоеСлово", "+7916"), press("Найти"),
            {"step": "chooseRow", "element": "НайденныеСправочники", "row": {"index": 0}},
        ])
        opened = [(e["title"], e["modal"]) for e in S.events(transcript, "form-opened")]
        self.assertEqual(opened, [("Настройки", False), ("Определение справочника", False)])
        self.assertEqual(S.events(transcript, "form-closed"), [])
        self.assertEqual(fields["НайденныеСправочники"], ["Клиенты / Телефон"])

    def test_81_dialog_keeps_its_choice_after_a_search(self):
        transcript, end = run_alone("8.1", "Настройки", [
            setting("ТелВРегСвед", True),
            command("Определить справочник / регистр"),
            setting("ИскомоеСлово", "+7916"), press("Найти"),
            {"step": "chooseRow", "element": "НайденныеСправочники", "row": {"index": 0}},
        ])
        dialog = form_titled(end, "Настройки")["fields"]
        self.assertEqual(dialog["ТелВРегСвед"], "Да")
        self.assertEqual(dialog["ВыборТелефон"], "")

    def test_82_ordinary_double_click_becomes_the_dialogs_source(self):
        transcript, fields, lists = run_dialog("8.2", [
            setting("ТелВРегСвед", True),
            command("Определить справочник / регистр"),
            setting("ИскомоеСлово", "+7495"), press("Найти"),
            {"step": "chooseRow", "element": "НайденныеСправочники", "row": {"index": 0}},
        ])
        opened = [(e["title"], e["modal"]) for e in S.events(transcript, "form-opened")]
        self.assertEqual(opened, [("Настройки", False), ("Определение справочника", True)])
        self.assertEqual(fields["ВыборСправочник"], "Контрагенты")
        self.assertEqual(fields["ТелВРегСвед"], "Нет")
        self.assertEqual(fields["Флажок_ТелефонВТабличке"], "Да")
        self.assertEqual(fields["ВыборТаблицы"], "КонтактнаяИнформация")
        self.assertEqual(fields["ВыборТелефон"], "Телефон")
        self.assertEqual(lists["ВыборТелефон"], ["Вид", "Телефон"])


class ManagedDialog82(unittest.TestCase):
    """"НастройкиТонки" of 8.2 opened on its own: the managed reactions, its
    warnings in modal boxes."""

    def run_managed(self, steps):
        return run_dialog("8.2", steps, form="НастройкиТонки", client="managed")

    def test_the_two_flags_exclude_each_other(self):
        cases = [("register after section", "РеквизитТелВтабл", "ТелефонВРегистре"),
                 ("section after register", "ТелефонВРегистре", "РеквизитТелВтабл")]
        for name, first, second in cases:
            with self.subTest(name):
                transcript, fields, _ = self.run_managed([setting(first, True),
                                                          setting(second, True)])
                self.assertEqual(texts(transcript, "message"), [EXCLUSION_MANAGED])
                self.assertEqual(fields[first], "Да")
                self.assertEqual(fields[second], "Нет")

    def test_link_field_is_the_first_dimension_of_the_catalogs_type(self):
        cases = [
            ("two dimensions of the person's type", "ФизическиеЛица", "РодственныеСвязи",
             "Лицо", []),
            ("none of the catalog's type: a warning box", "Клиенты", "РодственныеСвязи", "",
             [NO_LINK]),
        ]
        for name, catalog, register, link, said in cases:
            with self.subTest(name):
                transcript, fields, _ = self.run_managed([
                    setting("ТелефонВРегистре", True), setting("РеквизитСправочник", catalog),
                    setting("РеквизитРегСв", register)])
                self.assertEqual(fields["СвязьПоПолю"], link)
                self.assertEqual(texts(transcript, "warning"), said)

    def test_a_search_hit_chosen_in_the_managed_search(self):
        transcript, fields, lists = self.run_managed([
            setting("ТелефонВРегистре", True), press("ФормаОпределить"),
            setting("ИскомоеСлово", "Волков"), press("Найти"),
            {"step": "chooseRow", "element": "НайденныеСправочники", "row": 1},
        ])
        closed = [e["title"] for e in S.events(transcript, "form-closed")]
        self.assertEqual(closed, ["Определение справочника"])
        self.assertEqual(fields["РеквизитСправочник"], "Контрагенты")
        self.assertEqual(fields["ТелефонВРегистре"], "Нет")
        self.assertEqual(fields["РеквизитТелВтабл"], "Нет")
        self.assertEqual(fields["РеквизитТелефон"], "ОсновноеКонтактноеЛицо")
        self.assertEqual(lists["РеквизитТелефон"], ["Наименование", "ИНН", "ОсновноеКонтактноеЛицо"])

    def test_refusals_and_duplicates(self):
        cases = [
            ("no phone field", [], ["Не правильно выбрано поле с номером телефона"], 0),
            ("a section flag without a section",
             [setting("РеквизитТелефон", "Телефон"), setting("РеквизитТелВтабл", True)],
             ["Не выбрана табличная часть"], 0),
            ("the same catalog and phone twice",
             [setting("РеквизитТелефон", "Телефон"), press("Добавить")], [DUPLICATE], 1),
            ("another phone of the same catalog",
             [setting("РеквизитТелефон", "Телефон"), press("Добавить"),
              setting("РеквизитТелефон", "Регион")], [], 2),
        ]
        for name, steps, said, rows in cases:
            with self.subTest(name):
                transcript, fields, _ = self.run_managed(steps + [press("Добавить")])
                self.assertEqual(texts(transcript, "message"), said)
                self.assertEqual(len(fields["ТзСправочник"]), rows)


def decoded(value):
    """A saved value in its internal form, strings and flags decoded."""
    text = value["internal"] if isinstance(value, dict) else value
    if isinstance(text, str) and text.startswith('{"S","') and text.endswith('"}'):
        return text[6:-2].replace('""', '"')
    if text in ('{"B",0}', '{"B",1}'):
        return text == '{"B",1}'
    return text


class OrdinaryThroughMainForm(unittest.TestCase):
    """The main form's "Настройки" with the add-in loaded, in both builds."""

    def setUp(self):
        gateway.reset()

    def run_main(self, build, steps, answers=(), **values):
        base = {"РеквизитСправочник": "ФизическиеЛица", "РеквизитТелефон": "ТелефонРодственника",
                "ТелефонВРегистре": True, "РеквизитРегСв": "РодственныеСвязи",
                "СвязьПоПолю": "Лицо", "РеквизитФИО": "Наименование", "РеквизитПол": "Пол"}
        base.update(values)
        transcript, end = S.run_session(build, [command("Настройки")] + steps,
                                        answers=answers, saved=S.ordinary_saved(gateway, **base),
                                        with_addin=True)
        no_script_errors(transcript)
        saved = {k: decoded(v) for k, v in end["saved"]["Оператор"]["values"].items()}
        return transcript, saved

    def test_dialog_opens_modally_on_the_processings_settings(self):
        # The restored register source: its flag enables the link selector,
        # whose list is the register's dimensions, and the phone field is
        # already chosen, so one link makes a source the dialog accepts.
        for build in ORDINARY_BUILDS:
            with self.subTest(build):
                transcript, saved = self.run_main(build, [
                    setting("ВыборСвязь", "Родственник"), press("Добавить"),
                    command("Сохранить"), {"step": "close"}])
                opened = [(e["title"], e["modal"]) for e in S.events(transcript, "form-opened")]
                self.assertEqual(opened[1:], [("Настройки", True)])
                self.assertEqual(texts(transcript, "message"), [])
                self.assertEqual(saved["СвязьПоПолю"], "Родственник")
                for cell in ("ФизическиеЛица", "ТелефонРодственника", "РодственныеСвязи",
                             "Родственник"):
                    self.assertIn('{"S","%s"}' % cell, saved["ТзСправ"])

    def test_close_keeps_login_and_password_and_drops_the_rest(self):
        cases = [("Закрыть", False), ("Сохранить", True)]
        for build in ORDINARY_BUILDS:
            for button, kept in cases:
                with self.subTest(build=build, button=button):
                    transcript, saved = self.run_main(build, [
                        setting("Поле_Логин", "other"), setting("Поле_Пароль", "secret"),
                        setting("ВыборСправочник", "Клиенты"), setting("ТелВРегСвед", False),
                        setting("ВыборТелефон", "Телефон"), press("Добавить"),
                        setting("ВыборСерверОтправки", "127.0.0.1:1"),
                        command(button), {"step": "close"}])
                    self.assertEqual(saved["Поле_Логин"], "other")
                    self.assertTrue(saved["Поле_Пароль"].startswith("ЗАЩ1:"))
                    self.assertNotIn("secret", saved["Поле_Пароль"])
                    self.assertEqual(saved["РеквизитСправочник"],
                                     "Клиенты" if kept else "ФизическиеЛица")
                    self.assertEqual(saved["РеквизитТелефон"],
                                     "Телефон" if kept else "ТелефонРодственника")
                    self.assertEqual(saved["ТелефонВРегистре"], not kept)
                    self.assertEqual(saved.get("РеквизитСерверОтправки"),
                                     "127.0.0.1:1" if kept else gateway.transport_host)
                    self.assertEqual("Клиенты" in saved.get("ТзСправ", ""), kept)
                    statuses = S.status_lines(transcript, "СтатусСтрока")
                    self.assertEqual((SAVED_STATUS, S.GREEN) in statuses, kept, statuses)

    def test_the_saved_proxy_reaches_the_add_in(self):
        # Nothing listens at the proxy: once the dialog hands it to the add-in
        # the balance fails there and the gateway hears nothing; switched off
        # again, the balance goes straight to the gateway.
        closed = S.closed_port_host()
        host, port = closed.split(":")
        proxy_on = [setting("ВыборИспользоватьПрокси", True), setting("ВыборСервер", host),
                    setting("ВыборПорт", int(port)), setting("ВыборПользователь", "agent"),
                    setting("ВыборПароль", "proxy-secret"), command("Сохранить")]
        proxy_off = [command("Настройки"), setting("ВыборИспользоватьПрокси", False),
                     command("Сохранить")]
        balance = [command("Баланс"), {"step": "close"}]
        cases = [
            ("proxy on", proxy_on + balance, (TRANSPORT_FAILURE, S.RED), 0),
            ("proxy off again", proxy_on + proxy_off + balance, ("Ваш баланс = 1500.00", S.BLUE),
             1),
        ]
        for build in ORDINARY_BUILDS:
            for name, steps, status, heard in cases:
                with self.subTest(build=build, case=name):
                    gateway.reset()
                    transcript, saved = self.run_main(build, steps)
                    self.assertEqual(S.last_status(transcript, "СтатусСтрока")[1], status[1])
                    if status[1] == S.RED:
                        self.assertIn(TRANSPORT_FAILURE, texts(transcript, "message"))
                    else:
                        self.assertEqual(S.last_status(transcript, "СтатусСтрока"), status)
                    self.assertEqual(len(gateway.journal()), heard)
                    self.assertEqual(saved["РеквизитСервер"], host)
                    self.assertTrue(saved["РеквизитПароль"].startswith("ЗАЩ1:"))

    def test_sex_filter_after_the_enumeration_changed(self):
        # The filter held a value of the old enumeration; after the dialog it
        # is "Любой", and the send goes without a sex condition.
        clients = {"ИмяСправочника": "Клиенты", "ПолеСФИО": "Наименование",
                   "ПолеСНомеромТелефона": "Телефон", "ПолеСПолом": "Пол", "Активный": True}
        for build in ORDINARY_BUILDS:
            with self.subTest(build):
                gateway.reset()
                columns = S.SOURCE_COLUMNS_81 if build == "8.1" else S.SOURCE_COLUMNS
                values = S.ordinary_saved(gateway, ТзСправ=S.sources_text([clients], columns),
                                          РеквизитФИО="Наименование", РеквизитПол="Пол")
                transcript, end = S.run_session(build, [
                    setting("ТекстСМС", "Акция"), setting("ВыборПодпись", "INFO"),
                    setting("ПолФизЛиц", "Мужской"), command("Настройки"),
                    setting("ВыборПол", "ВидыКонтактов"), command("Сохранить"),
                    command("Отправить")], answers=["Да"], saved=values, with_addin=True)
                no_script_errors(transcript)
                main = st.form_named(end, "ВнешняяОбработка.ОтправкаСМС.Форма.Основная")
                self.assertEqual(main["fields"]["ПолФизЛиц"], "Любой")
                self.assertEqual(main["choiceLists"]["ПолФизЛиц"], ["Любой", "Телефон", "Почта"])
                self.assertEqual(S.last_status(transcript, "СтатусСтрока"),
                                 ("СМС успешно отправлены", S.GREEN))
                sends = [r for r in gateway.journal() if r.target == "/send.xml"]
                self.assertEqual(len(sends), 2)
                self.assertEqual(len(sends[0].recipients()), 7)

    def test_82_search_hit_becomes_the_saved_section_source(self):
        transcript, saved = self.run_main("8.2", [
            command("Определить справочник / регистр"),
            setting("ИскомоеСлово", "+7495"), press("Найти"),
            {"step": "chooseRow", "element": "НайденныеСправочники", "row": {"index": 0}},
            press("Добавить"), setting("ИспользоватьССЛ23", True),
            command("Сохранить"), {"step": "close"}])
        opened = [(e["title"], e["modal"]) for e in S.events(transcript, "form-opened")]
        self.assertEqual(opened[1:], [("Настройки", True), ("Определение справочника", True)])
        self.assertEqual(saved["РеквизитСправочник"], "Контрагенты")
        self.assertEqual(saved["ТелефонВРегистре"], False)
        self.assertEqual(saved["ТелефонВТаблице"], True)
        self.assertEqual(saved["РеквизитТаблица"], "КонтактнаяИнформация")
        self.assertEqual(saved["РеквизитТелефон"], "Телефон")
        self.assertEqual(saved["ИспользоватьSSL23"], True)
        self.assertIn('{"S","Контрагенты"}', saved["ТзСправ"])


class ManagedThroughMainForm82(unittest.TestCase):
    """ФормаТонкая of 8.2: the enumeration of sexes neither comes into the
    settings form nor goes back; the rest does."""

    def setUp(self):
        gateway.reset()

    def run_main(self, steps):
        saved = S.managed_saved(gateway, РеквизитСправочник="Клиенты",
                                РеквизитТелефон="Телефон", РеквизитПол="Пол")
        transcript, end = S.run_session("8.2", [press("ФормаНастройки")] + steps,
                                        client="managed", saved=saved)
        no_script_errors(transcript)
        return transcript, end

    def test_enumeration_selector_starts_empty(self):
        _, end = self.run_main([])
        dialog = form_titled(end, "Настройки")
        self.assertEqual(dialog["fields"]["ПолеСПолами"], "")
        self.assertEqual(dialog["choiceLists"]["ПолеСПолами"], ENUMERATIONS)
        self.assertEqual(dialog["fields"]["РеквизитСправочник"], "Клиенты")
        self.assertEqual(dialog["fields"]["РеквизитТелефон"], "Телефон")

    def test_saved_result_leaves_the_enumeration_as_it_was(self):
        transcript, end = self.run_main([
            setting("ПолеСПолами", "ВидыКонтактов"), setting("Логин", "other"),
            press("Добавить"), press("ФормаСохранить"), {"step": "close"}])
        self.assertEqual(texts(transcript, "message"), [])
        stored = end["saved"]["Оператор"]["common"][0]["value"]["internal"]
        self.assertIn('{"Логин",{"S","other"}}', stored)
        self.assertIn('{"РеквизитПол",{"S","Пол"}}', stored)
        self.assertNotIn("ВидыКонтактов", stored)


if __name__ == "__main__":
    unittest.main()
