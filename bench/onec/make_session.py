#!/usr/bin/env python3
"""Writes the session file of one benchmark mailing: the processing's main
form on a generated infobase, one active source (the customers' phone
attribute, their full names in Наименование), a personalised text, the send
confirmed with "Да".

Usage: make_session.py BUILD INFOBASE_SQLITE TRANSPORT_HOST CA_PEM PACKAGE_DIR OUT.json
BUILD is 8.3 (platform binding) or 8.1 (the add-in, which must lie in PACKAGE_DIR).
"""
import json
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "onec", "tests"))
from onec_session import value_table_internal  # noqa: E402


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    build, infobase, host, ca, package, out = sys.argv[1:]
    columns = ["ИмяСправочника", "ПолеСФИО", "ТелефонВРегистре", "ИмяРегистрСведений",
               "ПолеСНомеромТелефона", "ПолеСДатойРождения", "ПолеСПолом", "Активный",
               "СвязьПоПолю"]
    row = ["Клиенты", "Наименование", False, "", "Телефон", "", "Пол", True, ""]
    if build != "8.1":
        columns += ["ТелефонВТаблице", "ИмяТаблицы"]
        row += [False, ""]
    sources = value_table_internal(columns, [row])
    session = {
        "processing": os.path.join(ROOT, "onec", build),
        "generation": build,
        "client": "ordinary",
        "infobaseFile": os.path.abspath(infobase),
        "user": "Оператор",
        "processingFile": os.path.abspath(package).replace("/", "\\") + "\\Pelorin.epf",
        "trustedCaFiles": [os.path.abspath(ca)],
        "saved": {"Оператор": {"values": {
            "Поле_Логин": "bench", "Поле_Пароль": "bench-password", "РеквизитФИО": "Наименование",
            "РеквизитСерверОтправки": host, "ТзСправ": sources}}},
        "answers": ["Да"],
        "steps": [
            {"step": "set", "element": "ТекстСМС", "value": "%f% %i%, скидка для вас"},
            {"step": "set", "element": "ВыборПодпись", "value": "Nomvex"},
            {"step": "command", "element": "ОсновныеДействияФормы", "path": ["Отправить"]},
        ],
    }
    with open(out, "w", encoding="utf-8") as f:
        json.dump(session, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
