#!/usr/bin/env python3
"""Procedures that the builds of the processing share must stay the same.

A procedure or function whose `Процедура`/`Функция` line comes directly after
the comment

    // Одинакова в сборках: 8.1, 8.2, 8.3

must exist under the same name in the same module (same path below the build
folder) of every build the comment lists, carry the same comment there, and
read the same from the comment to its `КонецПроцедуры`/`КонецФункции`, line
for line (line endings aside).

A procedure that sibling forms of one build share is marked the same way,
directly above its `Процедура`/`Функция` (below the builds' comment when it
has one):

    // Одинакова в формах: ФормаТаблички, ФормаТаблички2, ФормаТаблички3

and must read the same, from its first marker on, in the module of each form
listed, within the same build.

The 7.7 build is one report with one module (report77.py): a procedure it
shares is compared with its twin in whichever module of an 8.x build holds
it, and each 8.x line is read as the 7.7 language must spell it.

Usage: builds_agree.py [FOLDER]   (default: the onec/ folder this file is in)
Prints every drift found and exits with 1 when there is any.
"""

import os
import re
import sys
from dataclasses import dataclass, field

import report77

MARKER = re.compile(r"^\s*//\s*Одинакова в сборках:\s*(.*?)\s*$")
FORMS_MARKER = re.compile(r"^\s*//\s*Одинакова в формах:\s*(.*?)\s*$")
FORM_MODULE = re.compile(r"^(.*?)Forms[/\\]([^/\\]+)[/\\]Ext[/\\]Form[/\\]Module\.bsl$")
START = re.compile(r"^\s*(?:Процедура|Функция|Procedure|Function)\s+([^\s(]+)\s*\(", re.IGNORECASE)
END = re.compile(r"^\s*(?:КонецПроцедуры|КонецФункции|EndProcedure|EndFunction)\b", re.IGNORECASE)
BUILD_FOLDER = re.compile(r"^\d+\.\d+$")


@dataclass
class Method:
    name: str
    path: str           # the module's path relative to its build folder
    start: int          # line number (from 1) of the `Процедура`/`Функция` line
    marker: str = None  # the marker's list of builds as written, None: unmarked
    builds: list = field(default_factory=list)
    forms_marker: str = None  # the forms' marker as written, None: unmarked
    forms: list = field(default_factory=list)
    lines: list = field(default_factory=list)  # from the marker (or start) to the end
    first: int = 0      # line number of lines[0]
    ended: bool = True


def read_lines(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return f.read().splitlines()


def parse_module(text_lines, path):
    """Every method of a module by (folded) name; the first of a repeated name wins."""
    methods = {}
    i = 0
    while i < len(text_lines):
        m = START.match(text_lines[i])
        if not m:
            i += 1
            continue
        method = Method(name=m.group(1), path=path, start=i + 1)
        first = i
        if first > 0:
            mark = FORMS_MARKER.match(text_lines[first - 1])
            if mark:
                method.forms_marker = mark.group(1)
                method.forms = split_list(mark.group(1))
                first -= 1
        if first > 0:
            mark = MARKER.match(text_lines[first - 1])
            if mark:
                method.marker = mark.group(1)
                method.builds = split_list(mark.group(1))
                first -= 1
        j = i
        while j < len(text_lines) and not END.match(text_lines[j]):
            j += 1
        method.ended = j < len(text_lines)
        method.first = first + 1
        method.lines = text_lines[first:j + 1]
        methods.setdefault(method.name.casefold(), method)
        i = j + 1
    return methods


def split_list(text):
    return [b.strip() for b in text.split(",") if b.strip()]


def modules_of(build_folder):
    """Relative paths of the build's modules (a 7.7 report's Module.txt too)."""
    found = []
    for folder, _, files in os.walk(build_folder):
        for name in files:
            path = os.path.relpath(os.path.join(folder, name), build_folder)
            if name.endswith(".bsl") or report77.is_report_module(build_folder, path):
                found.append(path)
    return sorted(found)


def check(root):
    """The list of drifts under `root` (the folder holding the build folders)."""
    builds = sorted(b for b in os.listdir(root)
                    if BUILD_FOLDER.match(b) and os.path.isdir(os.path.join(root, b)))
    parsed = {}  # (build, path) -> methods, or None when the module is absent

    def methods(build, path):
        key = (build, path)
        if key not in parsed:
            full = os.path.join(root, build, path)
            parsed[key] = parse_module(read_lines(full), path) if os.path.isfile(full) else None
        return parsed[key]

    def where(build, path, line):
        return f"{build}/{path}:{line}"

    problems = []
    compared = set()
    for build in builds:
        for path in modules_of(os.path.join(root, build)):
            for method in methods(build, path).values():
                if method.forms_marker is not None:
                    problems.extend(compare_forms(build, method, methods, where))
                if method.marker is None:
                    continue
                here = where(build, path, method.start)
                if not method.ended:
                    problems.append(f"{here}: {method.name} has no end")
                    continue
                if build not in method.builds:
                    problems.append(f"{here}: {method.name} is marked for {method.marker}, "
                                    f"which does not name its own build {build}")
                for other in method.builds:
                    if other == build:
                        continue
                    module = twin_module(root, build, method, other, methods)
                    twin = module.get(method.name.casefold()) if module else None
                    # Each pair of modules once, whichever side is walked first.
                    pair = tuple(sorted([(build, path), (other, twin.path if twin else path)]))
                    if pair + (method.name.casefold(),) in compared:
                        continue
                    compared.add(pair + (method.name.casefold(),))
                    problems.extend(compare(root, build, method, other, module, where))
    return problems


def compare_forms(build, method, methods, where):
    """A procedure marked for sibling forms against each of them, in its build."""
    here = where(build, method.path, method.start)
    own = FORM_MODULE.match(method.path)
    if own is None:
        return [f"{here}: {method.name} is marked for forms, but is not in a form's module"]
    if not method.ended:
        return [f"{here}: {method.name} has no end"]
    problems = []
    prefix, own_form = own.group(1), own.group(2)
    if own_form not in method.forms:
        problems.append(f"{here}: {method.name} is marked for forms {method.forms_marker}, "
                        f"which do not name its own form {own_form}")
    for form in method.forms:
        if form == own_form:
            continue
        path = prefix + os.path.join("Forms", form, "Ext", "Form", "Module.bsl")
        others = methods(build, path)
        if others is None:
            problems.append(f"{here}: {method.name} is marked for form {form}, "
                            f"which has no module {build}/{path}")
            continue
        twin = others.get(method.name.casefold())
        if twin is None:
            problems.append(f"{here}: {method.name} is marked for form {form}, "
                            f"which has no {method.name} in {build}/{path}")
        elif twin.forms_marker is None:
            problems.append(f"{here}: {method.name} is marked for forms {method.forms_marker}, "
                            f"but {where(build, path, twin.start)} has no marker")
        elif twin.ended:
            problems.extend(differences(method, build, twin, build, where))
    return problems


def differences(method, build, twin, other, where):
    for k in range(max(len(method.lines), len(twin.lines))):
        mine = method.lines[k] if k < len(method.lines) else None
        theirs = twin.lines[k] if k < len(twin.lines) else None
        if spelled(build, other, mine) != spelled(other, build, theirs):
            # Lines that differ only in trailing blanks are shown quoted.
            quoted = mine is not None and theirs is not None and mine.rstrip() == theirs.rstrip()
            return [f"{method.name} differs: {where(build, method.path, method.first + k)} "
                    f"and {where(other, twin.path, twin.first + k)}\n"
                    f"    {method.path if build == other else build}: {show(mine, quoted)}\n"
                    f"    {twin.path if build == other else other}: {show(theirs, quoted)}"]
    return []


def twin_module(root, build, method, other, methods):
    """The methods of the module in `other` that must hold `method`'s twin:
    the same path, or, when one side is the 7.7 report, the other build's
    module that holds a method of that name marked for `build` (else any
    that holds one, else the report's module or None)."""
    if not (report77.is_77(build) or report77.is_77(other)):
        return methods(other, method.path)
    candidates = []
    other_folder = os.path.join(root, other)
    if os.path.isdir(other_folder):
        candidates = [methods(other, path) for path in modules_of(other_folder)]
    named = [m for m in candidates if method.name.casefold() in m]
    for module in named:
        if build in module[method.name.casefold()].builds:
            return module
    if named:
        return named[0]
    return candidates[0] if len(candidates) == 1 else None


def compare(root, build, method, other, other_methods, where):
    here = where(build, method.path, method.start)
    if not os.path.isdir(os.path.join(root, other)):
        return [f"{here}: {method.name} is marked for build {other}, which has no folder"]
    if other_methods is None and (report77.is_77(build) or report77.is_77(other)):
        return [f"{here}: {method.name} is marked for build {other}, "
                f"which has no {method.name} in any module"]
    if other_methods is None:
        return [f"{here}: {method.name} is marked for build {other}, "
                f"which has no module {other}/{method.path}"]
    twin = other_methods.get(method.name.casefold())
    if twin is None:
        some = next(iter(other_methods.values()), None)
        module = some.path if some is not None else method.path
        return [f"{here}: {method.name} is marked for build {other}, "
                f"which has no {method.name} in {other}/{module}"]
    there = where(other, twin.path, twin.start)
    if twin.marker is None:
        return [f"{here}: {method.name} is marked for {method.marker}, "
                f"but {there} has no marker"]
    if not twin.ended:
        return []  # reported when its own build is walked
    return differences(method, build, twin, other, where)


def spelled(build, other, line):
    """A line of `build` as compared with `other`: an 8.x line facing the
    7.7 build in its 7.7 spelling, any other as written."""
    if report77.is_77(other) and not report77.is_77(build):
        return report77.spelled_for_77(line)
    return line


def show(line, quoted):
    if line is None:
        return "(the procedure has ended)"
    return repr(line) if quoted else line


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"builds drift apart under {root}")
        return 1
    print(f"builds agree under {root}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
