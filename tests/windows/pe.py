"""Reads Windows PE files for the inspection tests: the 32-bit files that ship
cannot run on this machine, so their checks read them instead. Every reading
lives here; the test scripts keep only their checks and messages.

- Image parses the headers itself: machine, characteristics, subsystem,
  sections, the DLL names of the import directory, the resource tree, the
  fixed file information of a version block and the images an icon group
  lists.
- Dump reads what `objdump -p` and `objdump -h` print: the file format, the
  export directory's name and names, the imports per DLL with their
  functions, the section names with long names resolved.

Users: addin/tests/inspect_dll.py, installer/tests/inspect_pe.py,
tests/openssl/pe_imports_test.py and tests/windows/generations_test.py.
A script outside this folder puts it on sys.path from its own location, so
it runs the same from ctest and by hand.

A file that cannot be read as a PE raises PeError naming the file and what
was wrong; the scripts let that end them with a non-zero status."""
import functools
import re
import struct
import subprocess
from collections import namedtuple

# The machine names of the inspection scripts' command lines.
MACHINES = {"i386": 0x014C, "amd64": 0x8664}

IMAGE_FILE_DLL = 0x2000
SUBSYSTEM_WINDOWS_GUI = 2
RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 14, 16, 24
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD

Section = namedtuple("Section", "name va size offset raw_size")


class PeError(Exception):
    """A file that is not the PE it should be, or that objdump could not read."""


class Image:
    """The headers and resources of one PE file, parsed from its bytes."""

    def __init__(self, path):
        self.path = path
        try:
            with open(path, "rb") as f:
                self.data = f.read()
        except OSError as e:
            raise PeError("%s: cannot be read (%s)" % (path, e.strerror)) from None
        self.size = len(self.data)
        try:
            self._read_headers()
        except struct.error as e:
            raise PeError("%s: truncated headers (%s)" % (path, e)) from None

    def _read_headers(self):
        data = self.data
        if data[:2] != b"MZ":
            raise PeError("%s: not a PE file (no MZ header)" % self.path)
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise PeError("%s: not a PE file (no PE signature at %#x)" % (self.path, pe))
        (self.machine, count, _, _, _, opt_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", data, opt)[0]
        if magic not in (0x10B, 0x20B):
            raise PeError("%s: optional header magic %#x, neither PE32 nor PE32+"
                          % (self.path, magic))
        # Subsystem lies at the same offset in PE32 and PE32+; the data
        # directories follow the image-specific fields, 16 bytes longer in PE32+.
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        dirs = opt + (96 if magic == 0x10B else 112)
        dir_count = min(struct.unpack_from("<I", data, dirs - 4)[0], 16)
        self.dirs = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(dir_count)]
        self.dirs += [(0, 0)] * (16 - dir_count)
        self.sections = []
        table = opt + opt_size
        for i in range(count):
            name, vsize, va, rsize, rptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append(Section(name.rstrip(b"\0").decode("ascii", "replace"), va,
                                         max(vsize, rsize), rptr, rsize))

    @property
    def is_dll(self):
        return bool(self.characteristics & IMAGE_FILE_DLL)

    def offset(self, rva):
        """The file offset of a relative virtual address."""
        for section in self.sections:
            if section.va <= rva < section.va + section.size:
                if rva - section.va >= section.raw_size:
                    # A file with the headers only (the split-off debug
                    # information) has no bytes behind its sections.
                    raise PeError("%s: RVA %#x lies in section %s beyond its %d bytes in the file"
                                  % (self.path, rva, section.name, section.raw_size))
                return rva - section.va + section.offset
        raise PeError("%s: RVA %#x outside every section" % (self.path, rva))

    def cstring(self, rva):
        o = self.offset(rva)
        end = self.data.find(b"\0", o)
        if end < 0:
            raise PeError("%s: unterminated string at RVA %#x" % (self.path, rva))
        return self.data[o:end].decode("ascii")

    def imported_dlls(self):
        """The DLL names of the import directory, as written, in its order."""
        rva, _ = self.dirs[1]
        if not rva:
            return []
        names = []
        o = self.offset(rva)
        while True:
            entry = struct.unpack_from("<IIIII", self.data, o)
            if not any(entry):
                return names
            names.append(self.cstring(entry[3]))
            o += 20

    @functools.cached_property
    def resources(self):
        """{(type, name): [(language, bytes)]}, types and names as int or str."""
        base_rva, _ = self.dirs[2]
        if not base_rva:
            return {}
        base = self.offset(base_rva)
        data = self.data
        out = {}

        def entries(o):
            named, ids = struct.unpack_from("<HH", data, o + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", data, o + 16 + 8 * i)
                if name & 0x80000000:
                    so = base + (name & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", data, so)[0]
                    name = data[so + 2:so + 2 + 2 * length].decode("utf-16-le")
                yield name, target

        try:
            for type_, t in entries(base):
                for name, n in entries(base + (t & 0x7FFFFFFF)):
                    for lang, leaf in entries(base + (n & 0x7FFFFFFF)):
                        rva, size = struct.unpack_from("<II", data, base + leaf)
                        o = self.offset(rva)
                        out.setdefault((type_, name), []).append((lang, data[o:o + size]))
        except struct.error as e:
            raise PeError("%s: truncated resource directory (%s)" % (self.path, e)) from None
        return out

    def version_blocks(self):
        """The bytes of every version resource, of any name and language."""
        return [content for (type_, _), found in self.resources.items() if type_ == RT_VERSION
                for _, content in found]


def fixed_versions(block):
    """(file version, product version) of a version block's VS_FIXEDFILEINFO,
    each as four numbers, or None when the block has none."""
    at = block.find(struct.pack("<I", VS_FIXEDFILEINFO_SIGNATURE))
    if at < 0 or at + 24 > len(block):
        return None
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", block, at + 8)

    def split(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    return split(file_ms, file_ls), split(product_ms, product_ls)


def icon_group_images(group):
    """(width, bits per pixel) of each image an icon group resource lists;
    width 0 in the directory stands for 256."""
    try:
        count = struct.unpack_from("<H", group, 4)[0]
        images = []
        for i in range(count):
            width, _, _, _, _, bits, _, _ = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            images.append((width or 256, bits))
    except struct.error as e:
        raise PeError("truncated icon group (%s)" % e) from None
    return images


def _objdump(objdump, option, path):
    result = subprocess.run([objdump, option, path], capture_output=True, text=True)
    if result.returncode != 0:
        raise PeError("%s: %s %s failed with status %d%s"
                      % (path, objdump, option, result.returncode,
                         ": " + result.stderr.strip() if result.stderr.strip() else ""))
    return result.stdout


class Dump:
    """A PE file as `objdump -p` (and, for the section names, `-h`) prints it."""

    def __init__(self, objdump, path):
        self.objdump = objdump
        self.path = path
        text = _objdump(objdump, "-p", path)
        match = re.search(r"file format (\S+)", text)
        self.format = match.group(1) if match else ""
        # The export directory's own name; a file without exports has none.
        self.export_names = re.findall(r"^Name\s+[0-9a-fA-F]+\s+(\S+)\s*$", text, re.MULTILINE)
        self.exports = []
        self.imports = {}
        current = None
        in_names = False
        for line in text.splitlines():
            if line.strip() == "[Ordinal/Name Pointer] Table":
                in_names = True
                continue
            if in_names:
                # Lines "[   0] Name"; binutils versions differ in the columns
                # between, the name is always last.
                if line.strip().startswith("["):
                    self.exports.append(line.split()[-1])
                    continue
                in_names = False
            dll = re.match(r"^\s*DLL Name:\s*(\S+)", line)
            if dll:
                current = self.imports.setdefault(dll.group(1).lower(), set())
                continue
            if current is None:
                continue
            if not line.strip() or line.startswith("The ") or line.startswith("PE File"):
                current = None
                continue
            entry = re.match(r"^\s*[0-9a-fA-F]+\s+(\d+)\s+(\S+)", line)
            if entry:
                current.add(entry.group(2))

    @property
    def export_name(self):
        """The export directory's name when there is exactly one, else None."""
        return self.export_names[0] if len(self.export_names) == 1 else None

    @functools.cached_property
    def section_names(self):
        """The section names in table order, long names resolved by objdump."""
        text = _objdump(self.objdump, "-h", self.path)
        return [line.split()[1] for line in text.splitlines()
                if line.split() and line.split()[0].isdigit()]
