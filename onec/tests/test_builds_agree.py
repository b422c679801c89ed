"""The three builds of the processing: procedures marked as shared read the
same in every build they name, and every build folder is complete enough for
the stand-in to open.

The checker itself (onec/tools/builds_agree.py) is tested on a fixture of
two fake builds with every kind of drift it must find."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ONEC = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ONEC, "tools"))

import builds_agree  # noqa: E402

FIXTURE = os.path.join(HERE, "fixtures", "drift")
OBJECT = "Обработка/Ext/ObjectModule.bsl"
FORM = "Обработка/Forms/Форма/Ext/Form/Module.bsl"


class CheckerOnFixture(unittest.TestCase):
    """Each drift of the fixture, found once and named with both places."""

    @classmethod
    def setUpClass(cls):
        cls.findings = builds_agree.check(FIXTURE)

    def test_each_drift_is_reported(self):
        cases = [
            ("a line differs: both line numbers and both texts",
             "Разная differs: 8.1/%s:8 and 8.3/%s:12\n"
             "    8.1: \tБ = А * 2;\n"
             "    8.3: \tБ = А * 3;" % (OBJECT, OBJECT)),
            ("trailing blanks are a difference, shown quoted",
             "ХвостовыеПробелы differs: 8.1/%s:34 and 8.3/%s:25\n"
             "    8.1: '\\tА = 1;'\n"
             "    8.3: '\\tА = 1; '" % (OBJECT, OBJECT)),
            ("the marker lists other builds",
             "ДругойСписок differs: 8.1/%s:20 and 8.3/%s:19\n"
             "    8.1: // Одинакова в сборках: 8.1, 8.3\n"
             "    8.3: // Одинакова в сборках: 8.1, 8.2, 8.3" % (OBJECT, OBJECT)),
            ("missing in a listed build",
             "8.1/%s:13: ТолькоЗдесь is marked for build 8.3, which has no ТолькоЗдесь in 8.3/%s"
             % (OBJECT, OBJECT)),
            ("present but unmarked in a listed build",
             "8.1/%s:17: БезМеткиТам is marked for 8.1, 8.3, but 8.3/%s:16 has no marker"
             % (OBJECT, OBJECT)),
            ("a listed build has no folder",
             "8.1/%s:25: НетСборки is marked for build 8.2, which has no folder" % OBJECT),
            ("the same from the other side",
             "8.3/%s:20: ДругойСписок is marked for build 8.2, which has no folder" % OBJECT),
            ("the marker leaves out its own build",
             "8.1/%s:29: НеСвоя is marked for 8.3, which does not name its own build 8.1" % OBJECT),
            ("a marker with a blank line before the procedure marks nothing",
             "8.3/%s:34: МеткаОтстоит is marked for 8.1, 8.3, but 8.1/%s:44 has no marker"
             % (OBJECT, OBJECT)),
            ("a module missing in a listed build",
             "8.1/%s:2: ПриОткрытии is marked for build 8.3, which has no module 8.3/%s"
             % (FORM, FORM)),
            ("a marked procedure without its end",
             "8.3/%s:38: БезКонца has no end" % OBJECT),
        ]
        for what, finding in cases:
            with self.subTest(what):
                self.assertIn(finding, self.findings)

    def test_nothing_else_is_reported(self):
        expected_starts = [
            "Разная differs", "ХвостовыеПробелы differs", "ДругойСписок differs",
            "8.1/%s:13: ТолькоЗдесь" % OBJECT, "8.1/%s:17: БезМеткиТам" % OBJECT,
            "8.1/%s:25: НетСборки" % OBJECT, "8.3/%s:20: ДругойСписок" % OBJECT,
            "8.1/%s:29: НеСвоя is marked for 8.3, which does not" % OBJECT,
            "8.1/%s:29: НеСвоя is marked for build 8.3, which has no НеСвоя" % OBJECT,
            "8.3/%s:34: МеткаОтстоит" % OBJECT, "8.1/%s:2: ПриОткрытии" % FORM,
            "8.3/%s:38: БезКонца" % OBJECT,
        ]
        # Одинаковая (identical), Своя (unmarked, different), the byte order
        # mark and CRLF of a form module, and a compilation directive above the
        # marker (each side's own) give no finding.
        self.assertEqual(sorted(self.findings),
                         sorted(next(f for f in self.findings if f.startswith(s))
                                for s in expected_starts))
        self.assertEqual(len(set(self.findings)), len(self.findings), "each drift reported once")

    def test_command_line_lists_the_drift_and_fails(self):
        result = subprocess.run([sys.executable, os.path.join(ONEC, "tools", "builds_agree.py"),
                                 FIXTURE], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Разная differs: 8.1/%s:8 and 8.3/%s:12" % (OBJECT, OBJECT), result.stdout)
        self.assertIn("builds drift apart", result.stdout)

    def test_identical_builds_pass(self):
        with tempfile.TemporaryDirectory() as root:
            text = ("// Одинакова в сборках: 8.1, 8.2\n"
                    "Функция Общая() Экспорт\n\tВозврат 1;\nКонецФункции\n")
            for build in ("8.1", "8.2"):
                folder = os.path.join(root, build, "Обработка", "Ext")
                os.makedirs(folder)
                with open(os.path.join(folder, "ObjectModule.bsl"), "w", encoding="utf-8") as f:
                    f.write(text)
            self.assertEqual(builds_agree.check(root), [])


class SiblingForms(unittest.TestCase):
    """A procedure marked for sibling forms must read the same in each form's
    module of its build."""

    SHARED = ("// Одинакова в формах: Первая, Вторая\n"
              "Процедура Заполнить(Таблица)\n\tТаблица.Очистить();\nКонецПроцедуры\n")

    def findings(self, modules):
        """modules: form name -> module text, in one build 8.3."""
        with tempfile.TemporaryDirectory() as root:
            for form, text in modules.items():
                folder = os.path.join(root, "8.3", "Обработка", "Forms", form, "Ext", "Form")
                os.makedirs(folder)
                with open(os.path.join(folder, "Module.bsl"), "w", encoding="utf-8") as f:
                    f.write(text)
            return builds_agree.check(root)

    def test_siblings_checked_within_the_build(self):
        module = "Обработка/Forms/%s/Ext/Form/Module.bsl"
        cases = [
            ("the same in both", {"Первая": self.SHARED, "Вторая": self.SHARED}, []),
            ("a line differs", {"Первая": self.SHARED,
                                "Вторая": self.SHARED.replace("Очистить", "Свернуть")},
             ["Заполнить differs: 8.3/%s:3 and 8.3/%s:3\n"
              "    %s: \tТаблица.Очистить();\n"
              "    %s: \tТаблица.Свернуть();"
              % (module % "Первая", module % "Вторая", module % "Первая", module % "Вторая"),
              "Заполнить differs: 8.3/%s:3 and 8.3/%s:3\n"
              "    %s: \tТаблица.Свернуть();\n"
              "    %s: \tТаблица.Очистить();"
              % (module % "Вторая", module % "Первая", module % "Вторая", module % "Первая")]),
            ("missing in a sibling", {"Первая": self.SHARED, "Вторая": "// пусто\n"},
             ["8.3/%s:2: Заполнить is marked for form Вторая, which has no Заполнить in 8.3/%s"
              % (module % "Первая", module % "Вторая")]),
            ("unmarked in a sibling", {"Первая": self.SHARED,
                                       "Вторая": self.SHARED.split("\n", 1)[1]},
             ["8.3/%s:2: Заполнить is marked for forms Первая, Вторая, but 8.3/%s:1 has no marker"
              % (module % "Первая", module % "Вторая")]),
            ("a sibling without a module", {"Первая": self.SHARED},
             ["8.3/%s:2: Заполнить is marked for form Вторая, which has no module 8.3/%s"
              % (module % "Первая", module % "Вторая")]),
        ]
        for what, modules, expected in cases:
            with self.subTest(what):
                self.assertCountEqual(self.findings(modules), expected)


class Regions(unittest.TestCase):
    """The 8.3 build puts its sections in #Область blocks; 8.1 and 8.2, whose
    platforms have none, keep comment headers."""

    HEADER = ("// ----------", "// --- ")

    def modules(self, build):
        folder = os.path.join(ONEC, build)
        for path in builds_agree.modules_of(folder):
            yield path, builds_agree.read_lines(os.path.join(folder, path))

    def test_sections(self):
        regions = 0
        for path, lines in self.modules("8.3"):
            with self.subTest(path):
                self.assertEqual([l for l in lines if l.startswith(self.HEADER)], [])
                opened = sum(l.startswith("#Область ") for l in lines)
                self.assertEqual(opened, sum(l == "#КонецОбласти" for l in lines))
                regions += opened
        self.assertGreater(regions, 0)
        for build in ("8.1", "8.2"):
            for path, lines in self.modules(build):
                with self.subTest(build=build, module=path):
                    self.assertEqual([l for l in lines if l.lstrip().startswith("#Область")], [])


FIXTURE_77 = os.path.join(HERE, "fixtures", "drift77")
REPORT = "Отчет/Module.txt"
FORM_81 = "Обработка/Forms/Форма/Ext/Form/Module.bsl"


class CheckerOnReportFixture(unittest.TestCase):
    """The 7.7 report's one module against an 8.x build: the twin is found in
    whichever module holds it, and 8.x lines are compared in their 7.7
    spelling, outside string literals only."""

    @classmethod
    def setUpClass(cls):
        cls.findings = builds_agree.check(FIXTURE_77)

    def test_each_drift_is_reported_once(self):
        cases = [
            ("a line differs: both places, the 8.x line as written",
             "Разная differs: 7.7/%s:10 and 8.1/%s:3\n"
             "    7.7: \tВозврат 2;\n"
             "    8.1: \tВозврат 1;" % (REPORT, OBJECT)),
            ("a string literal keeps its 8.x text",
             "ВСтроке differs: 7.7/%s:15 and 8.1/%s:8\n"
             "    7.7: \tВозврат \"Симв(10)\";\n"
             "    8.1: \tВозврат \"Символы.ПС\";" % (REPORT, OBJECT)),
            ("missing in every module of the 8.x build",
             "7.7/%s:19: ТолькоЗдесь77 is marked for build 8.1, which has no ТолькоЗдесь77 "
             "in any module" % REPORT),
            ("present but unmarked in the 8.x build",
             "7.7/%s:24: БезМеткиТам is marked for 7.7, 8.1, but 8.1/%s:11 has no marker"
             % (REPORT, OBJECT)),
            ("marked in 8.x, missing in the report",
             "8.1/%s:16: ТолькоВ81 is marked for build 7.7, which has no ТолькоВ81 in 7.7/%s"
             % (OBJECT, REPORT)),
        ]
        for what, finding in cases:
            with self.subTest(what):
                self.assertIn(finding, self.findings)
        # Одинаковая (twin in a form's module, every 7.7 spelling, a name that
        # only contains a renamed one, a method Год of an object) and Своя
        # (unmarked) give no finding.
        self.assertEqual(len(self.findings), len(cases), "\n".join(self.findings))

    def test_spellings(self):
        import report77
        cases = [
            ("\tА = Символы.ВК + Символы.ПС;", "\tА = Симв(13) + Симв(10);"),
            ("\tА = Символ(160) + КодСимвола(Б);", "\tА = Симв(160) + КодСимвола(Б);"),
            ("\tА = Год(Д) + Месяц(Д) + День(Д);", "\tА = ДатаГод(Д) + ДатаМесяц(Д) + ДатаЧисло(Д);"),
            ("\tА = Объект.Год(Д) + НачалоДня(Д);", "\tА = Объект.Год(Д) + НачалоДня(Д);"),
            ("Процедура ДобавитьДопНомера(ДопНомера, Получатели)",
             "Процедура ДобавитьДопНомера(ТекстДопНомеров, Получатели)"),
            ("\tДобавитьПолучателя(П, Н, \"Символы.ПС ДопНомера\");",
             "\tДобавитьНомер(П, Н, \"Символы.ПС ДопНомера\");"),
        ]
        for line, spelled in cases:
            with self.subTest(line):
                self.assertEqual(report77.spelled_for_77(line), spelled)


class ProcessingBuilds(unittest.TestCase):

    def test_shared_procedures_agree(self):
        findings = builds_agree.check(ONEC)
        self.assertEqual(findings, [], "the builds drift apart:\n" + "\n".join(findings))

    def test_each_build_opens_in_the_stand_in(self):
        runner = os.environ.get("BSL_RUN")
        if not runner:
            self.skipTest("BSL_RUN is not set: run through ctest")
        for build in ("8.1", "8.2", "8.3"):
            with self.subTest(build), tempfile.TemporaryDirectory() as work:
                # Reading the folder and loading the object (its module's body
                # runs) is what a designer and a user do first.
                session = {"processing": os.path.join(ONEC, build, "ОтправкаСМС.xml"),
                           "generation": build, "openMainForm": False,
                           "infobase": os.path.join(ONEC, "..", "host", "tests", "infobase",
                                                    "demo.json")}
                path = os.path.join(work, "session.json")
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(session, f, ensure_ascii=False)
                result = subprocess.run([runner, "session", path], capture_output=True,
                                        text=True, timeout=300)
                self.assertEqual(result.returncode, 0, result.stderr + result.stdout[-2000:])
                transcript = json.loads(result.stdout)
                errors = [e for e in transcript if e.get("event") == "error"]
                self.assertEqual(errors, [])


if __name__ == "__main__":
    unittest.main()
