"""What the drift check needs to know of the 7.7 build: where its one module
lies and how an 8.x line of a shared procedure reads in the 7.7 language.

The 7.7 report is one dialog with one module (`<report>/Module.txt` beside
its `Dialog.xml`), so a procedure it shares with the 8.x builds has its twin
in whichever 8.x module holds it, not at the same path. Its text is the 8.x
text, line for line, with only the spellings below changed: names the 7.7
language spells its own way, and names that the report's one module already
gives to its dialog (a local name there may not repeat an attribute of the
form or the name of a button's procedure).
"""

import os
import re

DIALECT_77_BUILDS = {"7.7"}

REPORT_MODULE = "Module.txt"

# (pattern in an 8.x line, its 7.7 spelling), applied outside string literals.
SPELLINGS = [
    # The 7.7 language's own names.
    (re.compile(r"Символы\.ВК(?![\w])"), "Симв(13)"),
    (re.compile(r"Символы\.ПС(?![\w])"), "Симв(10)"),
    (re.compile(r"(?<![\w.])Символ\("), "Симв("),
    (re.compile(r"(?<![\w.])Год\("), "ДатаГод("),
    (re.compile(r"(?<![\w.])Месяц\("), "ДатаМесяц("),
    (re.compile(r"(?<![\w.])День\("), "ДатаЧисло("),
    # Names the report's dialog holds: the attribute ДопНомера and the
    # procedure ДобавитьПолучателя of the "+" button.
    (re.compile(r"(?<![\w.])ДопНомера(?![\w])"), "ТекстДопНомеров"),
    (re.compile(r"(?<![\w.])ДобавитьПолучателя\("), "ДобавитьНомер("),
]


def is_77(build):
    return build in DIALECT_77_BUILDS


def is_report_module(build_folder, path):
    """A report's module: Module.txt beside the report's Dialog.xml."""
    folder = os.path.dirname(os.path.join(build_folder, path))
    return (os.path.basename(path) == REPORT_MODULE
            and os.path.isfile(os.path.join(folder, "Dialog.xml")))


def spelled_for_77(line):
    """An 8.x line as the 7.7 build must write it."""
    if line is None:
        return None
    pieces = line.split('"')
    for k in range(0, len(pieces), 2):  # even pieces lie outside "..."
        for pattern, spelling in SPELLINGS:
            pieces[k] = pattern.sub(spelling, pieces[k])
    return '"'.join(pieces)
