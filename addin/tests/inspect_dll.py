#!/usr/bin/env python3
"""Checks a built Nomvex.dll by inspection, for the targets this machine
cannot run: PE machine, the four exports by name, the export directory's
name, the version block 1.0.0.0 and imports of system DLLs only. For the
shipped file also its size and that it carries no DWARF (.debug_* sections).
The file is read by tests/windows/pe.py (headers, and objdump -p/-h).

usage: inspect_dll.py <Nomvex.dll> <i386|amd64> <objdump>
                      [--max-bytes N] [--no-debug-sections]"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests',
                                'windows'))
import pe  # noqa: E402

EXPORTS = ['DllCanUnloadNow', 'DllGetClassObject', 'DllRegisterServer', 'DllUnregisterServer']
SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'advapi32.dll', 'ole32.dll', 'oleaut32.dll',
               'msvcrt.dll', 'ws2_32.dll', 'crypt32.dll', 'secur32.dll', 'shell32.dll',
               'bcrypt.dll', 'gdi32.dll'}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('path')
    parser.add_argument('machine', choices=sorted(pe.MACHINES))
    parser.add_argument('objdump')
    parser.add_argument('--max-bytes', type=int, help='the largest size the file may have')
    parser.add_argument('--no-debug-sections', action='store_true',
                        help='the file must carry no .debug_* section')
    args = parser.parse_args()
    path, machine = args.path, args.machine
    try:
        image = pe.Image(path)
        dump = pe.Dump(args.objdump, path)
        sections = dump.section_names
    except pe.PeError as e:
        sys.exit(str(e))
    failures = []

    if args.max_bytes is not None and image.size > args.max_bytes:
        failures.append(f'{image.size} bytes, more than {args.max_bytes}')
    if '.text' not in sections:
        failures.append(f'no .text among the sections {sections}: objdump -h not understood')
    debug = [name for name in sections if name.startswith('.debug')]
    if args.no_debug_sections and debug:
        failures.append(f'debugging sections {debug} (the shipped file is stripped)')

    if image.machine != pe.MACHINES[machine]:
        failures.append(f'machine {image.machine:#x}, expected {machine}')
    if not image.is_dll:
        failures.append('not a DLL')

    if dump.exports != EXPORTS:
        failures.append(f'exports {dump.exports}, expected {EXPORTS}')
    if dump.export_names != ['Nomvex.dll']:
        failures.append(f'export directory name {dump.export_names}')
    imports = sorted(dump.imports)
    foreign = [d for d in imports if d not in SYSTEM_DLLS]
    if foreign:
        failures.append(f'non-system imports {foreign}')

    try:
        versions = [pe.fixed_versions(block) for block in image.version_blocks()]
    except pe.PeError as e:
        # Only the resources are unreadable: the other checks still report.
        failures.append(f'no readable version resource: {e}')
    else:
        if len(versions) != 1 or versions[0] is None:
            failures.append(f'{len(versions)} version blocks, expected one with fixed file info')
        elif versions[0] != ((1, 0, 0, 0), (1, 0, 0, 0)):
            failures.append('version {}, product version {}'.format(*versions[0]))

    for failure in failures:
        print(f'{path}: {failure}')
    print(f'{path}: machine {machine}, {image.size} bytes, exports {dump.exports}, '
          f'imports {imports}')
    sys.exit(1 if failures else 0)


main()
