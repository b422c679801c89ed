#!/usr/bin/env python3
"""Checks a built Install.exe from its PE headers: machine, GUI subsystem,
imports from system DLLs only, the manifest, the version block, the icon
group and the payload resources (language 1049, byte-identical to the files
they were built from).

usage: inspect_pe.py <exe> <i386|amd64> <payload list> [--lacking TYPE/NAME]
The payload list holds lines TYPE/NAME=<file>."""
import struct
import sys

MACHINES = {'i386': 0x014C, 'amd64': 0x8664}
SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'advapi32.dll', 'shell32.dll',
               'ole32.dll', 'oleaut32.dll', 'comctl32.dll', 'comdlg32.dll', 'shlwapi.dll',
               'version.dll', 'msvcrt.dll'}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SUPPORTED_OS = ['{e2011457-1546-43c5-a5fe-008deee3d3f0}', '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}',
                '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}', '{1f676c76-80e1-4239-95bb-83d0f6d0da78}',
                '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}']

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


class Pe:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from('<I', data, 0x3C)[0]
        if data[pe:pe + 4] != b'PE\0\0':
            raise SystemExit('not a PE file')
        self.machine, sections, _, _, _, opt_size, _ = struct.unpack_from('<HHIIIHH', data, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from('<H', data, opt)[0]
        self.subsystem = struct.unpack_from('<H', data, opt + 68)[0]
        dirs = opt + (96 if magic == 0x10B else 112)
        self.dirs = [struct.unpack_from('<II', data, dirs + 8 * i) for i in range(16)]
        self.sections = []
        table = opt + opt_size
        for i in range(sections):
            _, vsize, va, rsize, rptr = struct.unpack_from('<8sIIII', data, table + 40 * i)
            self.sections.append((va, max(vsize, rsize), rptr))

    def offset(self, rva):
        for va, size, ptr in self.sections:
            if va <= rva < va + size:
                return rva - va + ptr
        raise ValueError('RVA %#x outside every section' % rva)

    def cstring(self, rva):
        o = self.offset(rva)
        return self.data[o:self.data.index(b'\0', o)].decode('ascii')

    def imports(self):
        rva, _ = self.dirs[1]
        names = []
        o = self.offset(rva)
        while True:
            entry = struct.unpack_from('<IIIII', self.data, o)
            if not any(entry):
                return names
            names.append(self.cstring(entry[3]))
            o += 20

    def resources(self):
        """{(type, name): [(language, bytes)]}, names as int or str."""
        base_rva, _ = self.dirs[2]
        base = self.offset(base_rva)
        out = {}

        def entries(o):
            named, ids = struct.unpack_from('<HH', self.data, o + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from('<II', self.data, o + 16 + 8 * i)
                if name & 0x80000000:
                    so = base + (name & 0x7FFFFFFF)
                    length = struct.unpack_from('<H', self.data, so)[0]
                    name = self.data[so + 2:so + 2 + 2 * length].decode('utf-16-le')
                yield name, target

        for type_, t in entries(base):
            for name, n in entries(base + (t & 0x7FFFFFFF)):
                for lang, leaf in entries(base + (n & 0x7FFFFFFF)):
                    rva, size = struct.unpack_from('<II', self.data, base + leaf)
                    o = self.offset(rva)
                    out.setdefault((type_, name), []).append((lang, self.data[o:o + size]))
        return out


def version_strings(block):
    text = block.decode('utf-16-le', errors='replace')
    return text


def main():
    args = sys.argv[1:]
    lacking = None
    if '--lacking' in args:
        i = args.index('--lacking')
        lacking = args[i + 1]
        del args[i:i + 2]
    exe, machine, payload_list = args
    pe = Pe(open(exe, 'rb').read())

    check(pe.machine == MACHINES[machine], 'machine %#x, expected %s' % (pe.machine, machine))
    check(pe.subsystem == 2, 'subsystem %d, expected 2 (GUI)' % pe.subsystem)
    for dll in pe.imports():
        check(dll.lower() in SYSTEM_DLLS, 'imports %s, which is not a system DLL' % dll)

    res = pe.resources()
    manifest = res.get((RT_MANIFEST, 1))
    check(manifest is not None, 'no manifest resource 1')
    if manifest:
        text = manifest[0][1].decode('utf-8')
        check('level="asInvoker"' in text, 'manifest lacks asInvoker')
        check('Microsoft.Windows.Common-Controls' in text and 'version="6.0.0.0"' in text,
              'manifest lacks the common controls 6 dependency')
        for guid in SUPPORTED_OS:
            check(guid in text, 'manifest lacks supportedOS %s' % guid)

    version = [v for (t, _), v in res.items() if t == RT_VERSION]
    check(len(version) == 1, 'expected one version block')
    if version:
        block = version[0][0][1]
        fixed = block.find(struct.pack('<I', 0xFEEF04BD))
        check(fixed >= 0, 'version block without fixed file info')
        if fixed >= 0:
            fv_ms, fv_ls, pv_ms, pv_ls = struct.unpack_from('<IIII', block, fixed + 8)
            check((fv_ms, fv_ls, pv_ms, pv_ls) == (0x10000, 0, 0x10000, 0),
                  'file or product version is not 1.0.0.0')
        text = version_strings(block)
        check('040904E4' in text.upper(), 'version strings not under 0409/1252')
        check('FileVersion' in text and 'ProductVersion' in text, 'version strings missing')
        for unwanted in ('CompanyName', 'ProductName', 'FileDescription'):
            check(unwanted not in text, 'version block has %s' % unwanted)
        check(struct.pack('<HH', 0x0409, 1252) in block, 'translation is not 0409, 1252')

    group = res.get((RT_GROUP_ICON, 'MAINICON'))
    check(group is not None, 'no icon group MAINICON')
    if group:
        data = group[0][1]
        count = struct.unpack_from('<H', data, 4)[0]
        sizes = []
        for i in range(count):
            w, h, _, _, _, bits, _, _ = struct.unpack_from('<BBBBHHIH', data, 6 + 14 * i)
            sizes.append((w or 256, bits))
        check(sorted(sizes) == sorted([(s, 32) for s in (64, 48, 32, 24, 16)]),
              'MAINICON images are %s' % sizes)

    for line in open(payload_list, encoding='utf-8'):
        line = line.strip()
        if not line:
            continue
        key, path = line.split('=', 1)
        type_, name = key.split('/')
        found = res.get((type_, name))
        if key == lacking:
            check(found is None, '%s should be missing' % key)
            continue
        check(found is not None and len(found) == 1, '%s: expected exactly one resource' % key)
        if found:
            lang, content = found[0]
            check(lang == 1049, '%s: language %d, expected 1049' % (key, lang))
            check(content == open(path, 'rb').read(), '%s: bytes differ from %s' % (key, path))

    if failures:
        print('\n'.join('FAIL: ' + f for f in failures))
        return 1
    print('ok: %s' % exe)
    return 0


if __name__ == '__main__':
    sys.exit(main())
