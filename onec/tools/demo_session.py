#!/usr/bin/env python3
"""Fills in a demo session (onec/demo/*.json) for one run against a gateway
simulator: the endpoints' host:port, the test CA, the package folder the
processing file lies in (the add-in beside it), absolute paths; and turns the
readable "settings" into the saved settings the forms restore.

Usage: demo_session.py TEMPLATE OUT --transport HOST:PORT --account HOST:PORT
                       --ca CA.pem --package FOLDER
"""
import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))

from onec_session import (SOURCE_COLUMNS, SOURCE_COLUMNS_81, internal_form,  # noqa: E402
                          sources_text)


def substitute(value, names):
    if isinstance(value, str):
        for name, text in names.items():
            value = value.replace("${%s}" % name, text)
        return value
    if isinstance(value, list):
        return [substitute(v, names) for v in value]
    if isinstance(value, dict):
        return {k: substitute(v, names) for k, v in value.items()}
    return value


def saved_settings(settings, user, generation):
    """The settings an earlier run saved, as the stand-in's preset."""
    columns = SOURCE_COLUMNS_81 if generation == "8.1" else SOURCE_COLUMNS
    sources = sources_text(settings.get("sources", []), columns)
    values = dict(settings["values"])
    if settings["kind"] == "ordinary":
        # Ordinary forms keep each value under its own key; the sources as a table.
        values["ТзСправ"] = sources
        return {user: {"values": values}}
    values["л_Настройки"] = sources
    return {user: {"common": [{"object": "Pelorin", "settings": "НастройкиОтправки",
                               "value": {"internal": internal_form(values)}}]}}


def fill(template_path, transport, account, ca, package):
    with open(template_path, encoding="utf-8") as f:
        session = json.load(f)
    session.pop("about", None)
    session = substitute(session, {"TRANSPORT": transport, "ACCOUNT": account})
    folder = os.path.dirname(os.path.abspath(template_path))
    for key in ("processing", "infobase"):
        session[key] = os.path.normpath(os.path.join(folder, session[key]))
    session["trustedCaFiles"] = [os.path.abspath(ca)]
    # As on Windows: the scripts find the add-in beside the processing file.
    session["processingFile"] = os.path.abspath(package).replace("/", "\\") + "\\Pelorin.epf"
    settings = session.pop("settings", None)
    if settings:
        session["saved"] = saved_settings(settings, session.get("user", ""),
                                          session.get("generation", "8.3"))
    return session


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("template")
    parser.add_argument("out")
    parser.add_argument("--transport", required=True)
    parser.add_argument("--account", required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--package", required=True)
    args = parser.parse_args(argv[1:])
    session = fill(args.template, args.transport, args.account, args.ca, args.package)
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump(session, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
