#!/usr/bin/env python3
"""Turns the send requests a processing posted (the gateway's journal files)
into element lists that nomvex-mailing-bench --replay builds again through
the add-in's members: the root's name on the first line, then one line per
child element, four tab-separated fields (name, text, attribute name,
attribute value) with \\, \\t, \\n and \\r escaped. Prints each request's body
size in bytes, one a line.

Usage: request_elements.py JOURNAL_DIR OUT_PREFIX
Writes OUT_PREFIX1.txt, OUT_PREFIX2.txt, ... for the POSTs to /send.xml in
the order the gateway received them.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree


def escape(field):
    return (field.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def body(path):
    with open(path, "rb") as f:
        raw = f.read()
    head, separator, rest = raw.partition(b"\r\n\r\n")
    if not separator:
        sys.exit("%s: no blank line after the headers" % path)
    return rest


def lines(document, where):
    root = ElementTree.fromstring(document)
    yield escape(root.tag)
    for child in root:
        if len(child):
            sys.exit("%s: element %s has elements inside; the request must be flat"
                     % (where, child.tag))
        if len(child.attrib) > 1:
            sys.exit("%s: element %s has more than one attribute" % (where, child.tag))
        attribute, value = next(iter(child.attrib.items()), ("", ""))
        yield "\t".join(escape(f) for f in (child.tag, child.text or "", attribute, value))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    journal, prefix = sys.argv[1:]
    # The journal names a request NNNNNN-METHOD-path.http, the path's "/" as "_".
    requests = sorted(name for name in os.listdir(journal)
                      if name.endswith("-POST-_send.xml.http"))
    if not requests:
        sys.exit("%s: no request to /send.xml in the journal" % journal)
    for number, name in enumerate(requests, 1):
        path = os.path.join(journal, name)
        document = body(path)
        with open("%s%d.txt" % (prefix, number), "w", encoding="utf-8", newline="\n") as out:
            for line in lines(document, path):
                out.write(line + "\n")
        print(len(document))


if __name__ == "__main__":
    main()
