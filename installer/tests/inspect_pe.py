#!/usr/bin/env python3
"""Checks a built Install.exe from its PE headers: machine, GUI subsystem,
imports from system DLLs only, the manifest, the version block, the icon
group and the payload resources (language 1049, byte-identical to the files
they were built from). The headers and resources are read by
tests/windows/pe.py.

usage: inspect_pe.py <exe> <i386|amd64> <payload list> [--lacking TYPE/NAME]
The payload list holds lines TYPE/NAME=<file>."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests',
                                'windows'))
import pe  # noqa: E402

SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'advapi32.dll', 'shell32.dll',
               'ole32.dll', 'oleaut32.dll', 'comctl32.dll', 'comdlg32.dll', 'shlwapi.dll',
               'version.dll', 'msvcrt.dll'}
SUPPORTED_OS = ['{e2011457-1546-43c5-a5fe-008deee3d3f0}', '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}',
                '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}', '{1f676c76-80e1-4239-95bb-83d0f6d0da78}',
                '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}']

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def main():
    args = sys.argv[1:]
    lacking = None
    if '--lacking' in args:
        i = args.index('--lacking')
        lacking = args[i + 1]
        del args[i:i + 2]
    exe, machine, payload_list = args
    try:
        image = pe.Image(exe)
        imports = image.imported_dlls()
        res = image.resources
    except pe.PeError as e:
        sys.exit(str(e))

    check(image.machine == pe.MACHINES[machine],
          'machine %#x, expected %s' % (image.machine, machine))
    check(image.subsystem == pe.SUBSYSTEM_WINDOWS_GUI,
          'subsystem %d, expected 2 (GUI)' % image.subsystem)
    for dll in imports:
        check(dll.lower() in SYSTEM_DLLS, 'imports %s, which is not a system DLL' % dll)

    manifest = res.get((pe.RT_MANIFEST, 1))
    check(manifest is not None, 'no manifest resource 1')
    if manifest:
        text = manifest[0][1].decode('utf-8')
        check('level="asInvoker"' in text, 'manifest lacks asInvoker')
        check('Microsoft.Windows.Common-Controls' in text and 'version="6.0.0.0"' in text,
              'manifest lacks the common controls 6 dependency')
        for guid in SUPPORTED_OS:
            check(guid in text, 'manifest lacks supportedOS %s' % guid)

    blocks = image.version_blocks()
    check(len(blocks) == 1, 'expected one version block')
    if blocks:
        block = blocks[0]
        versions = pe.fixed_versions(block)
        check(versions is not None, 'version block without fixed file info')
        if versions is not None:
            check(versions == ((1, 0, 0, 0), (1, 0, 0, 0)),
                  'file or product version is not 1.0.0.0')
        text = block.decode('utf-16-le', errors='replace')
        check('040904E4' in text.upper(), 'version strings not under 0409/1252')
        check('FileVersion' in text and 'ProductVersion' in text, 'version strings missing')
        for unwanted in ('CompanyName', 'ProductName', 'FileDescription'):
            check(unwanted not in text, 'version block has %s' % unwanted)
        check(struct.pack('<HH', 0x0409, 1252) in block, 'translation is not 0409, 1252')

    group = res.get((pe.RT_GROUP_ICON, 'MAINICON'))
    check(group is not None, 'no icon group MAINICON')
    if group:
        sizes = pe.icon_group_images(group[0][1])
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
