#!/usr/bin/env python3
"""Prints a session's transcript (the JSON array `bsl-run session` writes) as
the lines a person saw: status lines with their colours, warnings,
questions with the button pressed, choices, tables and forms opened.

Usage: show_transcript.py [TRANSCRIPT.json]   (default: standard input)
       show_transcript.py --queries ...        also lists the queries run
"""
import json
import sys

COLOURS = {(0, 128, 0): "зелёный", (255, 0, 0): "красный", (0, 0, 255): "синий",
           (0, 0, 0): "чёрный"}
# The labels the processing's forms use as their status line.
STATUS_LABELS = {"СтатусСтрока", "ДекорацияСтатус", "Статус", "НадписьСтатус"}


def colour_name(colour):
    if not colour:
        return None
    return COLOURS.get(tuple(colour), "RGB %d,%d,%d" % tuple(colour))


def one_line(text):
    """Line breaks of a dialog's text as the person reads them: one after another."""
    parts = [p for p in str(text).replace("\r\n", "\n").replace("\r", "\n").split("\n")]
    return " / ".join(parts)


def answer_text(answer):
    if answer is None:
        return "отмена"
    if isinstance(answer, list):
        return ", ".join(answer_text(a) for a in answer)
    if isinstance(answer, dict):
        if "begin" in answer:
            return "%s — %s" % (answer.get("begin"), answer.get("end"))
        return json.dumps(answer, ensure_ascii=False)
    return str(answer)


def lines_of(transcript, queries=False):
    titles = {}
    out = []
    for e in transcript:
        kind = e.get("event")
        if kind == "label":
            if not e.get("text"):
                continue  # a status line cleared shows nothing
            element = e.get("element", "")
            what = "статус" if element in STATUS_LABELS else "надпись " + element
            colour = colour_name(e.get("color"))
            out.append("[%s%s] %s" % (what, ", " + colour if colour else "", one_line(e["text"])))
        elif kind == "message":
            out.append("[сообщение] %s" % e["text"])
        elif kind == "state":
            if e.get("text"):
                out.append("[состояние] %s" % e["text"])
        elif kind == "warning":
            title = e.get("title")
            out.append("[предупреждение%s] %s" % (" «%s»" % title if title else "",
                                                  one_line(e["text"])))
        elif kind == "question":
            out.append("[вопрос] %s → %s" % (one_line(e["text"]),
                                             answer_text(e.get("answer")) if e.get("answer")
                                             else "нет ответа"))
        elif kind == "choice":
            title = e.get("title")
            head = "[выбор%s]" % (" «%s»" % title if title else "")
            items = e.get("items", [])
            # A row choice shows a table: one row a line, as the person reads it.
            if (e.get("dialog") != "ВыбратьСтроку" and len(items) <= 6
                    and all(len(str(i)) < 30 for i in items)):
                out.append("%s %s → %s" % (head, " | ".join(map(str, items)),
                                            answer_text(e.get("answer"))))
            else:
                out.append(head)
                out.extend("    " + str(i) for i in items)
                out.append("    → %s" % answer_text(e.get("answer")))
        elif kind == "input":
            out.append("[ввод%s] → %s" % (" «%s»" % e["title"] if e.get("title") else "",
                                          answer_text(e.get("answer"))))
        elif kind == "period":
            out.append("[период] → %s" % answer_text(e.get("answer")))
        elif kind == "form-opened":
            titles[e.get("form")] = e.get("title") or e.get("form")
            out.append("[открыта форма%s] %s" % (", модально" if e.get("modal") else "",
                                                 titles[e.get("form")]))
        elif kind == "form-closed":
            out.append("[закрыта форма] %s" % (e.get("title") or e.get("form")))
        elif kind == "table":
            title = titles.get(e.get("form")) or e.get("element")
            rows = e.get("rows", [])
            out.append("[таблица %s] %s%s" % (title, " | ".join(e.get("columns", [])),
                                              "" if rows else " (пусто)"))
            out.extend("    " + " | ".join(str(c) for c in row) for row in rows)
        elif kind == "error":
            out.append("[ошибка] %s" % one_line(e["text"]))
        elif kind == "query" and queries:
            out.append("[запрос] %s" % " ".join(e["text"].split()))
    return out


def main(argv):
    queries = "--queries" in argv
    files = [a for a in argv[1:] if a != "--queries"]
    if files:
        with open(files[0], encoding="utf-8") as f:
            text = f.read()
    else:
        text = sys.stdin.read()
    transcript = json.loads(text) if text.strip() else []
    for line in lines_of(transcript, queries):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
