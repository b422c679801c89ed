"""What the scenario tests share beyond the session itself: the module's
simulator, the person's steps, the saved settings an earlier run left, the
run that splits the script's errors out, and readers of the end state and the
transcript.

A test module starts one simulator for all its cases:

    gateway = steps.ModuleGateway()
    setUpModule, tearDownModule = gateway.start, gateway.stop
"""
import json
import unittest

from onec_session import (SOURCE_COLUMNS, Gateway, events, managed_saved, ordinary_saved,
                          run_session, status_lines, value_table_internal)

PREFIX = "ВнешняяОбработка.ОтправкаСМС.Форма."
BAR = "ОсновныеДействияФормы"

# Every item of Клиенты with a phone, in the catalog's order: groups and the
# item without a phone are no recipients.
CLIENTS = [("+79160000001", "Иванов Иван Иванович"), ("+79160000002", "Петрова Анна"),
           ("+79160000003", "Сидоров Пётр Павлович Оглы"), ("+79160000004", "Смирнова"),
           ("+79210000005", "Кузнецов Алексей"), ("+79210000006", "Удалённый Клиент"),
           ("+79030000007", "Орлова Мария Сергеевна")]


class ModuleGateway:
    """The simulator of one test module: started by setUpModule, stopped by
    tearDownModule; in between it stands for the running Gateway."""

    def __init__(self, *extra_args):
        self._args = extra_args
        self._running = None

    def start(self):
        self._running = Gateway(*self._args)

    def stop(self):
        if self._running is not None:
            self._running.stop()
            self._running = None

    def __getattr__(self, name):
        running = self.__dict__.get("_running")
        if running is None:
            raise RuntimeError("the module's gateway is not running (setUpModule)")
        return getattr(running, name)


# --- the person's steps -------------------------------------------------------

def press(element):
    return {"step": "press", "element": element}


def setting(element, value):
    return {"step": "set", "element": element, "value": value}


def command(*path):
    """A command of the ordinary form's command bar, by its menu path."""
    return {"step": "command", "element": BAR, "path": list(path)}


def pick(*items):
    """Items marked in an open choice form and handed over."""
    return {"step": "pick", "items": list(items)}


def select_row(element, row):
    return {"step": "selectRow", "element": element, "row": row}


def choose_row(element, row):
    return {"step": "chooseRow", "element": element, "row": row}


CLOSE = {"step": "close"}


def compose(text, signature="Магазин", *more, sender="ПолеПодпись", message="ПолеТекстСМС"):
    """The sender name and the text, then any further steps (the managed
    form's elements unless others are named)."""
    return [setting(sender, signature), setting(message, text)] + list(more)


# --- settings an earlier run left -------------------------------------------

def source(catalog="Клиенты", phone="Телефон", fio="Наименование", sex="Пол", active=True,
           register="", link="", table=""):
    """One row of ТзСправочник (8.2, 8.3) in the order of SOURCE_COLUMNS: the
    phone in the catalog itself unless a register or a tabular section is
    named."""
    return [catalog, fio, bool(register), register, phone, "", sex, active, link, bool(table),
            table]


def managed_preset(gateway, **defaults):
    """saved(*sources, **values) of the managed forms: the demo account, the
    simulator's addresses, these defaults, the given sources in л_Настройки."""
    def saved(*sources, **values):
        merged = dict(defaults, **values)
        if sources:
            merged["л_Настройки"] = value_table_internal(SOURCE_COLUMNS, list(sources))
        return managed_saved(gateway, **merged)
    return saved


def ordinary_preset(gateway, **defaults):
    """saved(*sources, **values) of the ordinary forms (8.2, 8.3): the demo
    account, the simulator's addresses, these defaults, the sources in ТзСправ."""
    def saved(*sources, **values):
        merged = dict(defaults, **values)
        if sources:
            merged["ТзСправ"] = value_table_internal(SOURCE_COLUMNS, list(sources))
        return ordinary_saved(gateway, **merged)
    return saved


# --- running a session ----------------------------------------------------------

def runner(build, client="ordinary"):
    """run(steps, answers, saved_values, **options) -> (transcript, end, the
    script's errors) for one build and client."""
    def run(steps, answers=(), saved_values=None, **options):
        transcript, end = run_session(build, steps, answers, client=client, saved=saved_values,
                                      **options)
        return transcript, end, events(transcript, "error")
    return run


def texts(transcript, kind):
    return [e["text"] for e in events(transcript, kind)]


def warnings(transcript):
    return texts(transcript, "warning")


def messages(transcript):
    return texts(transcript, "message")


def no_script_errors(transcript):
    errors = texts(transcript, "error")
    if errors:
        raise AssertionError("script errors: %r" % errors)


def run_alone(build, form, steps, client="ordinary", infobase=None, answers=()):
    """The form opened on its own (no main form); fails on a script error.
    Returns the transcript and the end event."""
    transcript, end = run_session(build, [{"step": "open", "form": form}] + list(steps),
                                  answers=answers, client=client, infobase=infobase,
                                  extra={"openMainForm": False})
    no_script_errors(transcript)
    return transcript, end


# --- the end state and the transcript -------------------------------------------

def form_named(end, name):
    for form in end["forms"]:
        if form["form"] == name:
            return form
    raise AssertionError("form %s is not open" % name)


def form_titled(end, title):
    for form in end["forms"]:
        if form["title"] == title:
            return form
    raise AssertionError("no open form %r: %r" % (title, [f["title"] for f in end["forms"]]))


def open_forms(end):
    return [f["form"] for f in end["forms"]]


def tables(transcript, form):
    return [e for e in events(transcript, "table") if e["form"] == form]


def shown_statuses(transcript, element):
    """The status line's non-empty texts with their colours, in order."""
    return [s for s in status_lines(transcript, element) if s[0]]


def name_parts(fio):
    """What "%f% %i% %o%" becomes for a full name: first, second, the rest."""
    words = fio.split(" ")
    if len(words) == 1:
        return "  " + words[0]
    if len(words) == 2:
        return words[0] + "  " + words[1]
    return " ".join([words[0], words[1], " ".join(words[2:])])


def answer(body):
    """An armed answer of the gateway with this body (status 200)."""
    return dict(kind="status", status=200, body=body)


class GatewayCase(unittest.TestCase):
    """Cases against the module's simulator (the class attribute gateway):
    reset before each case."""

    gateway = None

    def setUp(self):
        self.gateway.reset()

    def assertNoErrors(self, errors):
        self.assertEqual(errors, [], json.dumps(errors, ensure_ascii=False))

    def sends(self):
        return [r for r in self.gateway.journal() if r.target == "/send.xml"]

    def numbers_sent(self):
        return [n for n, _ in self.sends()[0].recipients()]
