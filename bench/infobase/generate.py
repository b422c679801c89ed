#!/usr/bin/env python3
"""Writes the description (docs/infobase.md) of a large infobase for the query
benchmark: N customers over G groups nested in three levels, each with a phone
and a sex, R records of a phone register keyed by the customer and T rows of
the customers' phone tabular section.

Usage: generate.py N G R T out.json
"""
import json
import sys

FIRST = ["Иванов", "Петрова", "Сидоров", "Кузнецова", "Смирнов", "Орлова", "Волков", "Зайцева"]
SECOND = ["Иван", "Мария", "Олег", "Анна", "Пётр", "Ольга"]
THIRD = ["Иванович", "Петровна", "Олегович", "Сергеевна"]


def full_name(k):
    """One to four words, as names in a customer list come."""
    words = [FIRST[k % len(FIRST)], SECOND[k % len(SECOND)], THIRD[k % len(THIRD)], "мл."]
    return " ".join(words[: 1 + k % 4])


def phone(k):
    return "+79%09d" % k


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    n, g, r, t = (int(a) for a in sys.argv[1:5])
    out = sys.argv[5]
    top = max(1, g // 100)
    middle = max(1, g // 10 - top)
    bottom = g - top - middle
    if bottom < 1:
        sys.exit("G must be at least 3")
    groups = []
    for j in range(g):
        groups.append({"ref": "g%d" % j, "group": True, "code": "G%08d" % j,
                       "description": "Группа %d" % j, "items": []})
    # Level 1: groups 0..top-1; level 2 under level 1; level 3 under level 2.
    roots = groups[:top]
    for j in range(top, top + middle):
        groups[(j - top) % top]["items"].append(groups[j])
    for j in range(top + middle, g):
        groups[top + (j - top - middle) % middle]["items"].append(groups[j])
    sections = {}
    for row in range(t):
        sections.setdefault(row % n, []).append({"Номер": phone(10**8 + row)})
    for k in range(n):
        item = {"ref": "c%d" % k, "code": "%09d" % (k + 1), "description": full_name(k),
                "values": {"Пол": "Мужской" if (k // 3) % 2 else "Женский"}}
        if k % 50 != 0:  # a few customers have no phone
            item["values"]["Телефон"] = phone(k)
        if k in sections:
            item["tabular"] = {"Телефоны": sections[k]}
        groups[k % g]["items"].append(item)
    description = {
        "configuration": "Нагрузка",
        "enumerations": [{"name": "Пол", "synonym": "Пол", "values": ["Мужской", "Женский"]}],
        "catalogs": [{
            "name": "Клиенты", "synonym": "Клиенты", "hierarchical": True,
            "codeLength": 9, "descriptionLength": 100,
            "attributes": [{"name": "Телефон", "type": "Строка(20)"},
                           {"name": "Пол", "type": "ПеречислениеСсылка.Пол"}],
            "tabularSections": [{"name": "Телефоны",
                                 "attributes": [{"name": "Номер", "type": "Строка(20)"}]}],
            "data": roots,
        }],
        "registers": [{
            "name": "Телефоны", "synonym": "Телефоны",
            "dimensions": [{"name": "Объект", "type": "СправочникСсылка.Клиенты"}],
            "resources": [{"name": "Телефон", "type": "Строка(50)"}],
            "attributes": [],
            "records": [{"Объект": "c%d" % ((k * 7) % n), "Телефон": phone(2 * 10**8 + k)}
                        for k in range(r)],
        }],
    }
    with open(out, "w", encoding="utf-8") as f:
        json.dump(description, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
