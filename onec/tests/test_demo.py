"""The main job's demo sessions (onec/demo/) run to their end against the
simulator and do what the main job says they do; the transcript formatter
prints each kind of event as the person saw it."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import onec_session as s
import onec_steps as st

HERE = os.path.dirname(os.path.abspath(__file__))
ONEC = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ONEC, "tools"))

import demo_session  # noqa: E402
import show_transcript  # noqa: E402

# Север of Клиенты: its own item and the items of its group VIP, then the extra
# number. A full name of two words is read as surname and patronymic, so
# "Петрова Анна" has no first name for %i%.
NORTH = [("+79160000001", "Здравствуйте, Иван! Скидка 10% до пятницы."),
         ("+79160000002", "Здравствуйте, ! Скидка 10% до пятницы."),
         ("+79160000003", "Здравствуйте, Пётр! Скидка 10% до пятницы."),
         ("+70000000001", "")]

gateway = st.ModuleGateway()
setUpModule, tearDownModule = gateway.start, gateway.stop


def layouts_complete(build):
    forms = os.path.join(ONEC, build, s.PROCESSING_NAME, "Forms")
    for name in os.listdir(forms):
        if name.endswith(".xml"):
            ext = os.path.join(forms, name[:-4], "Ext")
            if not any(os.path.isfile(os.path.join(ext, f))
                       for f in ("Form.xml", "OrdinaryForm.xml")):
                return False
    return True


def run_demo(name):
    with tempfile.TemporaryDirectory() as work:
        package = os.path.join(work, "package")
        os.mkdir(package)
        with open(os.path.join(package, "Nomvex.dll"), "wb") as out, \
                open(os.environ["NOMVEX_ADDIN"], "rb") as addin:
            out.write(addin.read())
        session = demo_session.fill(os.path.join(ONEC, "demo", name + ".json"),
                                    gateway.transport_host, gateway.account_host,
                                    os.path.join(s.test_certificates(), "ca.pem"), package)
        path = os.path.join(work, "session.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(session, f, ensure_ascii=False)
        result = subprocess.run([os.environ["BSL_RUN"], "session", path], capture_output=True,
                                text=True, timeout=900)
    return result


class DemoSessions(unittest.TestCase):
    def setUp(self):
        gateway.reset()

    def test_each_demo_runs_its_road(self):
        # name, build, status line
        cases = [("mailing_83", "8.3", "ДекорацияСтатус"), ("mailing_81", "8.1", "СтатусСтрока")]
        for name, build, status in cases:
            with self.subTest(name):
                if not layouts_complete(build):
                    self.skipTest("onec/%s has forms without a layout yet" % build)
                gateway.reset()
                result = run_demo(name)
                self.assertEqual(result.returncode, 0, result.stderr)
                transcript = json.loads(result.stdout)
                self.assertEqual(s.events(transcript, "error"), [])
                lines = [line for line in s.status_lines(transcript, status) if line[0]]
                self.assertEqual(lines[0], ("Ваш баланс = 1500.00", s.BLUE))
                self.assertIn(("СМС успешно отправлены", s.GREEN), lines)
                sends = [r for r in gateway.journal() if r.target == "/send.xml"]
                self.assertEqual([r.value("action") for r in sends], ["check", "send"])
                for request in sends:
                    self.assertEqual(request.recipients(), NORTH)
                question, = s.events(transcript, "question")
                self.assertEqual(question["answer"], "Да")
                self.assertIn("Всего получателей: 4", question["text"])
                shown = show_transcript.lines_of(transcript)
                self.assertIn("[статус, зелёный] СМС успешно отправлены", shown)


class Formatter(unittest.TestCase):
    def test_each_event_as_the_person_saw_it(self):
        cases = [
            ({"event": "label", "element": "СтатусСтрока", "text": "Отправляем СМС",
              "color": [0, 128, 0]}, ["[статус, зелёный] Отправляем СМС"]),
            ({"event": "label", "element": "ДекорацияСтатус", "text": "Ошибка",
              "color": [255, 0, 0]}, ["[статус, красный] Ошибка"]),
            ({"event": "label", "element": "ДекорацияСтатус", "text": "", "color": None}, []),
            ({"event": "label", "element": "Надпись1", "text": "41", "color": [1, 2, 3]},
             ["[надпись Надпись1, RGB 1,2,3] 41"]),
            ({"event": "question", "text": "Всего получателей: 4\rЦена рассылки: 6.00",
              "buttons": ["Да", "Нет"], "answer": "Нет"},
             ["[вопрос] Всего получателей: 4 / Цена рассылки: 6.00 → Нет"]),
            ({"event": "warning", "text": "Выберте подпись"}, ["[предупреждение] Выберте подпись"]),
            ({"event": "choice", "dialog": "ВыбратьИзМеню", "title": "", "items": ["Все", "За период"],
              "answer": None}, ["[выбор] Все | За период → отмена"]),
            ({"event": "choice", "dialog": "ВыбратьСтроку", "title": "Отчет о доставке",
              "items": ["Доставлено:", "    - +79001110001"], "answer": None},
             ["[выбор «Отчет о доставке»]", "    Доставлено:", "        - +79001110001",
              "    → отмена"]),
            ({"event": "period", "dialog": "Редактировать",
              "answer": {"begin": "2026-01-01T00:00:00", "end": "2026-01-31T23:59:59"}},
             ["[период] → 2026-01-01T00:00:00 — 2026-01-31T23:59:59"]),
            ({"event": "table", "form": "Ф", "element": "Т", "columns": ["А", "Б"],
              "rows": [["1", "2"]]}, ["[таблица Т] А | Б", "    1 | 2"]),
            ({"event": "query", "text": "ВЫБРАТЬ 1", "parameters": {}}, []),
            ({"event": "error", "text": "{Модуль(1)}: Ошибка"}, ["[ошибка] {Модуль(1)}: Ошибка"]),
        ]
        for event, expected in cases:
            with self.subTest(event["event"], text=event.get("text")):
                self.assertEqual(show_transcript.lines_of([event]), expected)

    def test_a_table_is_named_by_its_form_title(self):
        transcript = [{"event": "form-opened", "form": "Ф3", "title": "Отчет о доставке",
                       "modal": False},
                      {"event": "table", "form": "Ф3", "element": "Таблица",
                       "columns": ["Результат / номер"], "rows": []}]
        self.assertEqual(show_transcript.lines_of(transcript),
                         ["[открыта форма] Отчет о доставке",
                          "[таблица Отчет о доставке] Результат / номер (пусто)"])


if __name__ == "__main__":
    unittest.main()
