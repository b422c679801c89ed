"""The 7.7 report's sources (onec/7.7/ОтправкаСМС) hold together before the
7.7 platform runs them: the module text fits the code page the report file
keeps it in, it compiles in one pass (a procedure called above its text is
declared with Далее), every formula of the dialog calls a procedure the module
has, and the dialog's attributes have the kinds and types the module relies
on."""
import os
import re
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
REPORT = os.path.join(os.path.dirname(HERE), "7.7", "ОтправкаСМС")
NS = "{urn:nomvex:dialog-77}"

HEADER = re.compile(r"^(Процедура|Функция)\s+([^\s(]+)\s*\(([^)]*)\)\s*(Экспорт)?\s*(Далее)?\s*$",
                    re.IGNORECASE)
END = re.compile(r"^\s*(КонецПроцедуры|КонецФункции)\b", re.IGNORECASE)
CALL = re.compile(r"(?<![\w.])([^\W\d]\w*)\s*\(")


def module_lines():
    with open(os.path.join(REPORT, "Module.txt"), encoding="utf-8") as f:
        return f.read().split("\n")


def code_of(line):
    """The line without its comment and string literals."""
    line = re.sub(r'"[^"]*"', '""', line)
    return line.split("//")[0]


def dialog_controls():
    root = ET.parse(os.path.join(REPORT, "Dialog.xml")).getroot()
    return root, [e for e in root if e.tag != NS + "Слой"]


class ModuleText(unittest.TestCase):

    def test_fits_windows_1251(self):
        with open(os.path.join(REPORT, "Module.txt"), encoding="utf-8") as f:
            text = f.read()
        for number, line in enumerate(text.split("\n"), 1):
            with self.subTest(line=number):
                line.encode("cp1251")  # raises on a character the code page lacks

    def test_procedures_are_known_where_called(self):
        lines = module_lines()
        defined, declared = {}, {}
        for number, line in enumerate(lines, 1):
            m = HEADER.match(line)
            if m:
                (declared if m.group(5) else defined)[m.group(2).casefold()] = (number, m.group(3))
        self.assertGreater(len(defined), 50)
        for name, (number, params) in declared.items():
            with self.subTest(declared=name):
                self.assertIn(name, defined, "declared with Далее, never defined")
                self.assertEqual(params, defined[name][1], "the declaration's header differs")
        for number, line in enumerate(lines, 1):
            if HEADER.match(line):
                continue
            for call in CALL.findall(code_of(line)):
                key = call.casefold()
                if key in defined and defined[key][0] > number and key not in declared:
                    self.fail(f"Module.txt:{number}: {call} is called above its text "
                              f"(line {defined[key][0]}) without a Далее declaration")

    def test_blocks_close_within_their_procedure(self):
        opens = {"если": "конецесли", "пока": "конеццикла", "для": "конеццикла",
                 "попытка": "конецпопытки"}
        word = re.compile(r"(?<![\w.])(Если|Пока|Для|Попытка|КонецЕсли|КонецЦикла|КонецПопытки)(?!\w)",
                          re.IGNORECASE)
        stack = []
        for number, line in enumerate(module_lines(), 1):
            if END.match(line):
                self.assertEqual(stack, [], f"Module.txt:{number}: a block is left open")
                continue
            for token in word.findall(code_of(line)):
                token = token.casefold()
                if token in opens:
                    stack.append((token, number))
                else:
                    self.assertTrue(stack, f"Module.txt:{number}: {token} closes nothing")
                    opened, at = stack.pop()
                    self.assertEqual(opens[opened], token, f"Module.txt:{at}..{number}")


class Dialog(unittest.TestCase):

    def test_window(self):
        root, _ = dialog_controls()
        self.assertEqual(
            {k: root.get(k) for k in ("Заголовок", "Ширина", "Высота", "Шрифт", "ВысотаШрифта",
                                      "НаборСимволов")},
            {"Заголовок": " Отправка СМС", "Ширина": "497", "Высота": "255",
             "Шрифт": "MS Sans Serif", "ВысотаШрифта": "-11", "НаборСимволов": "204"})
        self.assertEqual([e.get("Имя") for e in root if e.tag == NS + "Слой"],
                         ["Основной", "Настройки", "ПоискСправочника"])

    def test_every_formula_calls_a_procedure_of_the_module(self):
        defined = {m.group(2).casefold(): m.group(3) for m in map(HEADER.match, module_lines())
                   if m and not m.group(5)}
        _, controls = dialog_controls()
        formulas = [(e.get("Заголовок") or e.get("Имя"), e.get(k)) for e in controls
                    for k in ("Формула", "ПриИзменении") if e.get(k)]
        self.assertGreater(len(formulas), 25)
        for control, formula in formulas:
            with self.subTest(control=control, formula=formula):
                m = re.fullmatch(r"(?:(Форма|СписокКлиентов)\.)?([^\W\d]\w*)\((.*)\)", formula)
                self.assertIsNotNone(m, "a single call")
                if m.group(1):
                    continue  # a method of the form or of a list, not of the module
                name, args = m.group(2), m.group(3)
                self.assertIn(name.casefold(), defined)
                given = len([a for a in args.split(",") if a.strip()])
                wanted = len([p for p in defined[name.casefold()].split(",") if p.strip()])
                self.assertEqual(given, wanted, "arguments")

    def test_attributes_have_the_kinds_the_module_uses(self):
        _, controls = dialog_controls()
        by_name = {e.get("Имя"): e for e in controls if e.get("Имя")}
        cases = [
            # name, kind, type, length, own flag
            ("ТекстСМС", "Поле", "Строка", "0", "Многострочное"),
            ("ДопНомера", "Поле", "Строка", "0", "Многострочное"),
            ("ВремяОтправки", "Поле", "Строка", "8", None),
            ("ДатаОтправки", "Поле", "Дата", None, None),
            ("Поле_Логин", "Поле", "Строка", "50", None),
            ("Поле_Пароль", "Поле", "Строка", "50", "МаскаВвода"),
            ("ВыборСервер", "Поле", "Строка", "30", None),
            ("ВыборПорт", "Поле", "Число", "8", None),
            ("ВыборПользователь", "Поле", "Строка", "30", None),
            ("ВыборПароль", "Поле", "Строка", "30", "МаскаВвода"),
            ("ИскомоеСлово", "Поле", "Строка", "100", None),
            ("ДатаОтправки_Флажок", "Флажок", None, None, None),
            ("ОтправлятьТолькоДоп", "Флажок", None, None, None),
            ("ИспользоватьССЛ23", "Флажок", None, None, None),
            ("ВыборИспользоватьПрокси", "Флажок", None, None, None),
            ("ТзСправ", "ТаблицаЗначений", None, None, None),
            ("СписокКлиентов", "Список", None, None, None),
            ("СпСправ", "Список", None, None, None),
        ] + [(name, "ПолеСоСписком", None, None, None) for name in (
            "ВыборПодпись", "ПолФизЛиц", "ОтправкаПоДорогомуКаналу", "ВыборСправочник",
            "ВыборТелефон", "ВыборФИО", "ВыборДатаРождения", "ВыборСправочникПол", "ВыборПол")
        ] + [(name, "Надпись", None, None, None) for name in ("СтатусСтрока", "ВсегоСимволов")]
        for name, kind, type_, length, flag in cases:
            with self.subTest(name):
                self.assertIn(name, by_name)
                e = by_name[name]
                self.assertEqual(e.tag, NS + kind)
                self.assertEqual(e.get("Тип"), type_)
                self.assertEqual(e.get("Длина"), length)
                if flag:
                    self.assertEqual(e.get(flag), "1")

    def test_the_module_reaches_only_controls_the_dialog_has(self):
        _, controls = dialog_controls()
        names = {e.get("Имя") for e in controls if e.get("Имя")}
        used = set()
        for line in module_lines():
            used.update(re.findall(r"(?<![\w.])Форма\.([^\W\d]\w*)\.", code_of(line)))
        self.assertTrue(used)
        self.assertEqual(sorted(used - names), [])


if __name__ == "__main__":
    unittest.main()
