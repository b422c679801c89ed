#!/usr/bin/env python3
"""The structure a platform-made processing file (.epf) shows, checked on any
file: the container's header, table and blocks, the entries' order, names,
times and compression, the fixed entries and the nested containers. The
same checks pass on the public platform-made files this project compared its
writer with, and must pass on every Pelorin.epf it writes (docs/formats.md).

    python3 formats/tools/epf_shape.py FILE.epf...    prints each file's faults; exit 1 if any
"""
import re
import struct
import sys
import zlib

END = 0x7FFFFFFF
GUID = r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"
ENTRY_NAME = re.compile(r"^(%s(\.0)?|copyinfo|root|version|versions)$" % GUID)
VERSIONS = ("{{106,0}}", "{{216,0}}")
VERSION_83 = re.compile(r"^\{\{216,0,\{803\d\d,0\}\}\}$")
BOM = b"\xef\xbb\xbf"


class Shape:
    def __init__(self, name):
        self.name, self.faults, self.used = name, [], []

    def fault(self, text):
        self.faults.append("%s: %s" % (self.name, text))

    def block(self, data, address, base=0):
        """A document from its chain; records the bytes each block takes."""
        out, size, first = b"", 0, True
        while True:
            head = data[address:address + 31]
            if len(head) < 31 or head[:2] != b"\r\n" or head[29:31] != b"\r\n" or \
                    not re.match(rb"^[0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} $", head[2:29]):
                raise ValueError("no block header at %d" % address)
            docsize, page, nxt = (int(head[2 + 9 * i:10 + 9 * i], 16) for i in range(3))
            if first:
                size, first = docsize, False
            elif docsize != 0:
                self.fault("a continuation block at %d carries a size" % address)
            if address + 31 + page > len(data):
                raise ValueError("the block at %d runs past the end" % address)
            self.used.append((base + address, base + address + 31 + page))
            out += data[address + 31:address + 31 + page]
            if nxt == END or len(out) >= size:
                return out[:size], page
            address = nxt

    def container(self, data, top):
        magic, page, count, zero = struct.unpack("<4I", data[:16])
        if magic != END or page != 512 or zero != 0:
            self.fault("header words %x %d %d %d" % (magic, page, count, zero))
        table, _ = self.block(data, 16)
        entries = []
        for i in range(0, len(table), 12):
            header_at, data_at, end = struct.unpack("<3I", table[i:i + 12])
            if end != END:
                self.fault("table record %d does not end in 7fffffff" % (i // 12))
            header, page = self.block(data, header_at)
            if page != len(header):
                self.fault("an entry header's page %d is not its length %d" % (page, len(header)))
            created, modified = struct.unpack("<QQ", header[:16])
            if header[16:20] != b"\0\0\0\0" or header[-4:] != b"\0\0\0\0":
                self.fault("an entry header without its zero words")
            name = header[20:-4].decode("utf-16-le")
            for stamp in (created, modified):
                if stamp % 10000:
                    self.fault("%s is not stamped in whole seconds" % name)
            body, _ = self.block(data, data_at)
            entries.append((name, body))
        return count, entries


def check(path):
    s = Shape(path)
    data = open(path, "rb").read()
    try:
        count, entries = s.container(data, True)
    except ValueError as e:
        s.fault(str(e))
        return s.faults
    names = [n for n, _ in entries]
    if count != len(entries):
        s.fault("the header counts %d entries of %d" % (count, len(entries)))
    if names != sorted(names, key=lambda n: n.encode()):
        s.fault("entries are not sorted by name")
    inflated = {}
    for name, body in entries:
        if not ENTRY_NAME.match(name):
            s.fault("entry name %s" % name)
        d = zlib.decompressobj(-15)
        try:
            raw = d.decompress(body)
        except zlib.error:
            s.fault("%s is not raw deflate" % name)
            continue
        if not d.eof or d.unused_data:
            s.fault("%s: the deflate stream does not end with the body" % name)
        inflated[name] = raw
    used = sorted(s.used)
    for (a0, a1), (b0, _) in zip(used, used[1:]):
        if b0 < a1:
            s.fault("blocks overlap at %d" % b0)
    for fixed in ("root", "version", "versions", "copyinfo"):
        if fixed not in inflated:
            s.fault("no %s entry" % fixed)
    text = {n: inflated[n] for n in ("root", "version", "versions") if n in inflated}
    for n, raw in text.items():
        if not raw.startswith(BOM):
            s.fault("%s has no byte-order mark" % n)
    flat = {n: re.sub(rb"[\r\n]", b"", raw[3:]).decode("utf-8") for n, raw in text.items()}
    if "root" in flat and not re.match(r"^\{2,%s,\}$" % GUID, flat["root"]):
        s.fault("root is %s" % flat["root"])
    if "version" in flat and flat["version"] not in VERSIONS and not VERSION_83.match(flat["version"]):
        s.fault("version is %s" % flat["version"])
    if "versions" in flat:
        listed = re.findall(r'"([^"]*)"', flat["versions"])
        counted = int(flat["versions"].split(",")[1])
        if counted != len(entries) + 1 or set(listed) != set(names) | {""}:
            s.fault("versions lists %d names for %d entries" % (counted, len(entries)))
    for name, raw in inflated.items():
        if raw[:4] != b"\xff\xff\xff\x7f":
            continue
        inner = Shape(path + "/" + name)
        try:
            inner_count, inner_entries = inner.container(raw, False)
        except ValueError as e:
            s.fault("%s: %s" % (name, e))
            continue
        s.faults += inner.faults
        inner_names = [n for n, _ in inner_entries]
        if inner_names == ["info", "text"]:
            if inner_count != 1:
                s.fault("%s: a module container whose header says %d" % (name, inner_count))
            if struct.unpack("<I", raw[47:51])[0] != 71:
                s.fault("%s: a module container whose first entry is not at 71" % name)
        elif inner_names == ["form", "module"]:
            if inner_count != 2:
                s.fault("%s: a form container whose header says %d" % (name, inner_count))
        else:
            s.fault("%s: a nested container of %s" % (name, inner_names))
    return s.faults


def main(paths):
    faults = []
    for p in paths:
        faults += check(p)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
