#!/usr/bin/env python3
"""Writes the description (docs/infobase.md) of a large infobase for the 7.7
recipient query benchmark: N items in two catalogs, nine tenths of them
customers over G groups nested in three levels (each with a phone and a sex),
one tenth employees in a flat catalog (a phone and a sex of their own names).

Usage: generate.py N G out.json
"""
import json
import sys


def phone(k):
    return "+79%09d" % k


def sex(k):
    return "Мужской" if (k // 3) % 2 else "Женский"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    n, g = int(sys.argv[1]), int(sys.argv[2])
    out = sys.argv[3]
    customers, employees = n - n // 10, n // 10
    top = max(1, g // 100)
    middle = max(1, g // 10 - top)
    if g - top - middle < 1:
        sys.exit("G must be at least 3")
    groups = [{"ref": "g%d" % j, "group": True, "code": "G%08d" % j,
               "description": "Группа %d" % j, "items": []} for j in range(g)]
    # Level 1: groups 0..top-1; level 2 under level 1; level 3 under level 2.
    for j in range(top, top + middle):
        groups[(j - top) % top]["items"].append(groups[j])
    for j in range(top + middle, g):
        groups[top + (j - top - middle) % middle]["items"].append(groups[j])
    for k in range(customers):
        item = {"ref": "c%d" % k, "code": "%09d" % (k + 1), "description": "Клиент %d" % k,
                "values": {"Пол": sex(k)}}
        if k % 50 != 0:  # a few customers have no phone
            item["values"]["Телефон"] = phone(k)
        groups[k % g]["items"].append(item)
    staff = [{"ref": "e%d" % k, "code": "%06d" % (k + 1), "description": "Сотрудник %d" % k,
              "values": {"Тел": phone(5 * 10**8 + k), "ПолСотрудника": sex(k)}}
             for k in range(employees)]
    description = {
        "configuration": "Нагрузка77",
        "enumerations": [{"name": "Пол", "synonym": "Пол", "values": ["Мужской", "Женский"]}],
        "catalogs": [
            {"name": "Клиенты", "synonym": "Клиенты", "hierarchical": True,
             "codeLength": 9, "descriptionLength": 100,
             "attributes": [{"name": "Телефон", "type": "Строка(20)"},
                            {"name": "Пол", "type": "ПеречислениеСсылка.Пол"}],
             "data": groups[:top]},
            {"name": "Сотрудники", "synonym": "Сотрудники", "codeLength": 6,
             "descriptionLength": 50,
             "attributes": [{"name": "Тел", "type": "Строка(20)"},
                            {"name": "ПолСотрудника", "type": "ПеречислениеСсылка.Пол"}],
             "data": staff},
        ],
    }
    with open(out, "w", encoding="utf-8") as f:
        json.dump(description, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
