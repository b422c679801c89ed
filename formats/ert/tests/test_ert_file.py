"""The report file ert-build writes, read back by an independent reader
(Debian's python3-olefile): the seven streams, each decoded and compared
with the sources."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib
from pathlib import Path

import olefile

ERT_BUILD = os.environ["ERT_BUILD"]
FIXTURE = Path(__file__).parent / "fixture" / "Проба"
# Platform-made reports to check the checksum rule on, when at hand.
SAMPLES = Path(os.environ.get("NOMVEX_FORMAT_SAMPLES") or "/nonexistent")
NS = "{urn:nomvex:dialog-77}"

STREAMS = {"Container.Contents", "Container.Profile", "Main MetaData Stream",
           "Dialog Stream", "MD Programm text", "Inplace description", "Page.1"}

CLASS_OF = {"Надпись": "STATIC", "Кнопка": "BUTTON", "Флажок": "CHECKBOX",
            "ПолеСоСписком": "COMBOBOX", "Список": "LISTBOX", "ТаблицаЗначений": "TABLE",
            "РамкаГруппы": "1CGROUPBOX"}


def parse_list(text):
    """The designer's list text: quoted items and nested lists, CR LF only
    before a nested list. Returns nested Python lists of str."""
    pos = 0

    def item():
        nonlocal pos
        if text.startswith("\r\n{", pos):
            pos += 2
        if text[pos] == "{":
            pos += 1
            items = []
            if text[pos] == "}":
                pos += 1
                return items
            while True:
                items.append(item())
                if text[pos] == "}":
                    pos += 1
                    return items
                if text[pos] != ",":
                    raise ValueError(f"',' expected at {pos}: {text[pos:pos + 20]!r}")
                pos += 1
        if text[pos] != '"':
            raise ValueError(f"an item expected at {pos}: {text[pos:pos + 20]!r}")
        end = pos + 1
        value = []
        while True:
            quote = text.index('"', end)
            value.append(text[end:quote])
            if text.startswith('""', quote):
                value.append('"')
                end = quote + 2
                continue
            pos = quote + 1
            return "".join(value)

    result = item()
    return result, text[pos:]


def unprefix(data):
    """Splits the MFC length prefix off; returns (text bytes, rest)."""
    if data[0] < 0xFF:
        n, head = data[0], 1
    elif data[1:3] != b"\xff\xff":
        n, head = int.from_bytes(data[1:3], "little"), 3
        assert n >= 0xFF
    else:
        n, head = int.from_bytes(data[3:7], "little"), 7
        assert n >= 0xFFFE
    return data[head:head + n], data[head + n:]


def c_rem(a, b):
    r = abs(a) % b
    return -r if a < 0 else r


def signed(x):
    x &= 0xFF
    return x - 256 if x > 127 else x


def checksum(text):
    kept, quoted = bytearray(), False
    for b in text:
        if b == 0x22:
            quoted = not quoted
        if not quoted and b in (13, 10):
            continue
        kept.append(b)
    b0 = b1 = b2 = b3 = 0
    for i, u in enumerate(kept):
        c = signed(u)
        b3 = (b3 + c) & 0xFF
        b1 = (b1 ^ c_rem(c, 3)) & 0xFF
        b2 = (b2 ^ c_rem(c, 7)) & 0xFF
        b0 = (b0 ^ c_rem(signed(i + c), 11)) & 0xFF
    return b0 | b1 << 8 | b2 << 16 | b3 << 24


def split_crc(text):
    """The metadata text without its CRC record, and the recorded value."""
    record = re.search(rb',(\r\n)?\{"CRC","(\d+)"\}', text)
    assert record, "no CRC record"
    return text[:record.start()] + text[record.end():], int(record.group(2))


def run_build(source, output):
    return subprocess.run([ERT_BUILD, str(source), str(output)], capture_output=True, text=True)


class BuiltFixture:
    """The fixture's report, built once per test class."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp())
        cls.path = cls.tmp / "Проба.ert"
        result = run_build(FIXTURE, cls.path)
        assert result.returncode == 0, result.stderr
        cls.ole = olefile.OleFileIO(str(cls.path))

    @classmethod
    def tearDownClass(cls):
        cls.ole.close()
        shutil.rmtree(cls.tmp)

    def stream(self, name):
        return self.ole.openstream(name).read()


class BuiltReport(BuiltFixture, unittest.TestCase):

    def test_root_holds_exactly_the_seven_streams(self):
        entries = self.ole.listdir(streams=True, storages=True)
        self.assertTrue(all(len(e) == 1 for e in entries), entries)
        self.assertEqual({e[0] for e in entries}, STREAMS)
        self.assertEqual(self.ole.sectorsize, 512)
        self.assertEqual(self.ole.minisectorsize, 64)
        self.assertIsNone(self.ole.root.clsid or None)

    def test_same_sources_give_the_same_bytes(self):
        again = self.tmp / "again.ert"
        result = run_build(FIXTURE, again)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(again.read_bytes(), self.path.read_bytes())

    def test_directory_tree_is_ordered_as_windows_looks_names_up(self):
        # Windows finds a stream by walking the tree: shorter names first,
        # then by the upper-cased name; olefile reads a list and would not notice.
        entries, none = self.ole.direntries, 0xFFFFFFFF

        def walk(sid, low, high):
            if sid == none:
                return []
            entry = entries[sid]
            key = (len(entry.name), entry.name.upper())
            self.assertTrue((low is None or low < key) and (high is None or key < high), entry.name)
            return walk(entry.sid_left, low, key) + [entry.name] + walk(entry.sid_right, key, high)

        self.assertEqual(set(walk(entries[0].sid_child, None, None)), STREAMS)

    def test_contents_and_profile(self):
        contents = self.stream("Container.Contents")
        self.assertTrue(contents.endswith(b"}}\n") and not contents.endswith(b"\n\n"))
        table, rest = parse_list(contents.decode("cp1251"))
        self.assertEqual(rest, "\n")
        self.assertEqual(table[0], "Container.Contents")
        self.assertEqual([row[1] for row in table[1:]],
                         ["Main MetaData Stream", "Dialog Stream", "MD Programm text",
                          "Inplace description", "Page.1"])
        self.assertEqual(table[4][2], "Описание")
        profile = self.stream("Container.Profile").decode("cp1251")
        self.assertFalse(profile.endswith("\n"))
        keys = [row[0] for row in parse_list(profile.replace("\n", "\r\n"))[0]]
        self.assertEqual(keys, ["MoxelName", "MoxelPos", "UUID", "Entry", "MoxelNextMode"])

    def test_metadata_has_the_version_and_a_right_checksum(self):
        text, rest = unprefix(self.stream("Main MetaData Stream"))
        self.assertEqual(rest, b"\0")
        self.assertTrue(text.endswith(b"}\r\n"))
        tree, tail = parse_list(text.decode("cp1251"))
        self.assertEqual(tail, "\r\n")
        self.assertEqual(tree[0][0:1] + tree[0][2:], ["MainDataContDef", "10011", "7120"])
        self.assertEqual(tree[1][1][1], "Проба")
        self.assertEqual(tree[-1][0], "CRC")
        without, recorded = split_crc(text)
        self.assertEqual(checksum(without), recorded)

    def test_module_equals_the_source(self):
        module = zlib.decompressobj(-15)
        text = module.decompress(self.stream("MD Programm text"))
        self.assertTrue(module.eof)
        self.assertEqual(module.unused_data, b"")
        source = (FIXTURE / "Module.txt").read_text("utf-8")
        self.assertEqual(text.decode("cp1251"), source.replace("\n", "\r\n"))

    def test_description_is_empty_and_the_sheet_blank(self):
        description = self.stream("Inplace description")
        self.assertEqual(description, b"\x03\x00")
        self.assertEqual(zlib.decompress(description, -15), b"")
        sheet = self.stream("Page.1")
        self.assertEqual(len(sheet), 147)
        self.assertEqual(sheet[:6], b"MOXCEL")
        marks = {i: b for i, b in enumerate(sheet) if i >= 6 and b}
        self.assertEqual(marks, {11: 6, 26: 8, 31: 0x48})

    def test_dialog_holds_every_control_on_its_layer(self):
        text, rest = unprefix(self.stream("Dialog Stream"))
        self.assertEqual(rest, b"")
        tree, tail = parse_list(text.decode("cp1251"))
        self.assertEqual(tail, "  ")
        self.assertEqual(tree[0], "Dialogs")
        self.assertEqual(tree[-1], ["Cnt_Ver", "10001"])
        frame = tree[1][1]
        self.assertEqual(tree[1][0], "Frame")
        self.assertEqual(len(frame), 31)

        described = ET.parse(FIXTURE / "Dialog.xml").getroot()
        layers = [e.get("Имя") for e in described if e.tag == NS + "Слой"]
        self.assertEqual(frame[0], described.get("ВысотаШрифта"))
        self.assertEqual(frame[8], described.get("НаборСимволов"))
        self.assertEqual(frame[13], described.get("Шрифт"))
        self.assertEqual(frame[14:17], [described.get("Ширина"), described.get("Высота"),
                                        described.get("Заголовок")])
        self.assertEqual(frame[28], ["0"] + [[name, "1" if i == 0 else "0"]
                                             for i, name in enumerate(layers)])

        controls = tree[2]
        self.assertEqual(controls[0], "Controls")
        expected = [e for e in described if e.tag != NS + "Слой"]
        self.assertEqual(len(controls) - 1, len(expected))
        for record, element in zip(controls[1:], expected):
            kind = element.tag[len(NS):]
            with self.subTest(control=element.get("Имя") or element.get("Заголовок")):
                self.assertEqual(len(record), 43)
                wanted_class = CLASS_OF.get(kind) or (
                    "BMASKED" if element.get("Тип") == "Дата" else "1CEDIT")
                self.assertEqual(record[1], wanted_class)
                self.assertEqual(record[0], element.get("Заголовок", ""))
                self.assertEqual(record[3:7], [element.get(a) for a in
                                               ("Лево", "Верх", "Ширина", "Высота")])
                self.assertEqual(record[11], element.get("Формула") or element.get("ПриИзменении", ""))
                self.assertEqual(record[12], element.get("Имя", ""))
                self.assertEqual(record[41], element.get("Слой", layers[0]))
                self.assertIn(record[41], layers)
                self.assertEqual(record[42], '{"0","0"}')
                style = int(record[2])
                self.assertEqual(style & 0x50000000, 0x50000000)  # a visible child window
                letter = {"Строка": "S", "Число": "N", "Дата": "D"}.get(element.get("Тип"), "U")
                if kind == "Флажок":
                    self.assertEqual(record[14:17], ["N", "1", "0"])
                elif kind in ("Поле", "Надпись"):
                    self.assertEqual(record[14], letter)
                    if letter in "SN":
                        self.assertEqual(record[15], element.get("Длина"))
                    self.assertEqual(record[16], element.get("Точность", "0"))
                else:
                    self.assertEqual(record[14], "U")
                self.assertEqual(bool(int(record[19]) & 0x1000), element.get("Многострочное") == "1")
                self.assertEqual(bool(style & 0x20) and wanted_class == "1CEDIT",
                                 element.get("МаскаВвода") == "1")
        ids = [int(r[9]) for r in controls[1:]]
        self.assertEqual(ids, list(range(ids[0], ids[0] + len(ids))))


STORAGE_CHECK = os.environ.get("ERT_STORAGE_CHECK", "")
WINE_RUN = os.environ.get("ERT_WINE_RUN", "")


@unittest.skipUnless(os.path.isfile(STORAGE_CHECK) and shutil.which("wine"),
                     "no cross-built storage checker or no wine")
class WindowsStorage(BuiltFixture, unittest.TestCase):
    """Windows' structured storage (wine's ole32) lists the seven streams
    and opens each by its name, reading as many bytes as olefile does."""

    def test_windows_opens_every_stream_by_name(self):
        windows_path = "Z:" + str(self.path).replace("/", "\\")
        result = subprocess.run([WINE_RUN, STORAGE_CHECK, windows_path],
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        listed = dict(line.split("\t") for line in result.stdout.splitlines())
        self.assertEqual(listed, {name: str(len(self.stream(name))) for name in STREAMS})


class RefusedSources(unittest.TestCase):
    """What the sources cannot carry stops the build at the file and line,
    and leaves no file."""

    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp())
        self.source = self.tmp / "Проба"
        shutil.copytree(FIXTURE, self.source)
        self.output = self.tmp / "out.ert"

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def edit(self, name, old, new):
        path = self.source / name
        text = path.read_text("utf-8")
        self.assertIn(old, text)
        path.write_text(text.replace(old, new, 1), "utf-8")

    def test_refusals_name_the_file_and_line(self):
        cases = [
            ("Module.txt", "Перем Номвекс;", "Перем Номвекс; // ✓",
             "Module.txt(2): the character U+2713"),
            ("Module.txt", "КонецПроцедуры\n\nПроцедура Переключить",
             "КонецПроцедуры\n\nПроцедура Переключить() // 漢\nКонецПроцедуры\nПроцедура Другая",
             "Module.txt(8): the character U+6F22"),
            ("Dialog.xml", 'Заголовок="Получатели"', 'Заголовок="Получатели ✉"',
             "Dialog.xml(14): the character U+2709"),
            ("Dialog.xml", 'Слой="Настройки" Лево="8"', 'Слой="Прочее" Лево="8"',
             "Dialog.xml(22): the control's layer \"Прочее\""),
            ("Dialog.xml", 'Формула="Переключить()"', 'Формула="Переключить()" ПриИзменении="Другое()"',
             "Dialog.xml(12): the control \"Отложенная\" has both"),
            ("Dialog.xml", 'Проба «отчета»', 'Проба ✓', "Dialog.xml(3): the character U+2713"),
            ("Dialog.xml", 'Тип="Строка" Длина="0"', 'Тип="Текст" Длина="0"',
             "Dialog.xml(8): Тип=\"Текст\" is not Строка, Число or Дата"),
            ("Dialog.xml", 'Тип="Дата"', 'Тип="Время"', "Dialog.xml(11): Тип=\"Время\""),
            ("Dialog.xml", '<Список Имя', '<Дерево Имя', "Dialog.xml(15): <Дерево> is not a control kind"),
            ("Dialog.xml", 'Ширина="60" Высота="12"/>', 'Ширина="60" Высота="12">',
             "Dialog.xml(24): not a readable XML file"),
            ("Dialog.xml", 'Лево="8" Верх="8"', 'Лево="восемь" Верх="8"', "Dialog.xml(7): Лево="),
        ]
        for name, old, new, message in cases:
            with self.subTest(message=message):
                shutil.rmtree(self.source)
                shutil.copytree(FIXTURE, self.source)
                self.edit(name, old, new)
                result = run_build(self.source, self.output)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(self.output.exists())


class ToolErrors(unittest.TestCase):
    def test_usage_and_unwritable_output(self):
        self.assertEqual(subprocess.run([ERT_BUILD], capture_output=True).returncode, 2)
        with tempfile.TemporaryDirectory() as tmp:
            result = run_build(FIXTURE, Path(tmp) / "missing" / "out.ert")
            self.assertEqual(result.returncode, 1)
            self.assertIn("cannot create", result.stderr)
            result = run_build(Path(tmp), Path(tmp) / "out.ert")
            self.assertEqual(result.returncode, 1)
            self.assertIn("Dialog.xml", result.stderr)
            self.assertFalse((Path(tmp) / "out.ert").exists())


@unittest.skipUnless(SAMPLES.is_dir(), "no platform-made reports at hand")
class ChecksumRule(unittest.TestCase):
    """The checksum rule reproduces what the 7.7 configurator recorded."""

    def test_platform_made_reports(self):
        samples = sorted(SAMPLES.glob("*.ert"))
        self.assertTrue(samples)
        for sample in samples:
            with self.subTest(sample=sample.name), olefile.OleFileIO(str(sample)) as ole:
                text, _ = unprefix(ole.openstream("Main MetaData Stream").read())
                without, recorded = split_crc(text)
                self.assertEqual(checksum(without), recorded)


if __name__ == "__main__":
    unittest.main()
