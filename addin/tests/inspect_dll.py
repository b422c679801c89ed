#!/usr/bin/env python3
"""Checks a built Nomvex.dll by inspection, for the targets this machine
cannot run: PE machine, the four exports by name, the export directory's
name, the version block 1.0.0.0 and imports of system DLLs only. For the
shipped file also its size and that it carries no DWARF (.debug_* sections).

usage: inspect_dll.py <Nomvex.dll> <i386|amd64> <objdump>
                      [--max-bytes N] [--no-debug-sections]"""
import argparse
import struct
import subprocess
import sys

MACHINES = {'i386': 0x014C, 'amd64': 0x8664}
EXPORTS = ['DllCanUnloadNow', 'DllGetClassObject', 'DllRegisterServer', 'DllUnregisterServer']
SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'advapi32.dll', 'ole32.dll', 'oleaut32.dll',
               'msvcrt.dll', 'ws2_32.dll', 'crypt32.dll', 'secur32.dll', 'shell32.dll',
               'bcrypt.dll', 'gdi32.dll'}


def section_names(objdump, path):
    """Section names as objdump -h gives them (long names resolved)."""
    dump = subprocess.run([objdump, '-h', path], capture_output=True, text=True, check=True).stdout
    return [line.split()[1] for line in dump.splitlines()
            if line.split() and line.split()[0].isdigit()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('path')
    parser.add_argument('machine', choices=sorted(MACHINES))
    parser.add_argument('objdump')
    parser.add_argument('--max-bytes', type=int, help='the largest size the file may have')
    parser.add_argument('--no-debug-sections', action='store_true',
                        help='the file must carry no .debug_* section')
    args = parser.parse_args()
    path, machine, objdump = args.path, args.machine, args.objdump
    data = open(path, 'rb').read()
    failures = []

    if args.max_bytes is not None and len(data) > args.max_bytes:
        failures.append(f'{len(data)} bytes, more than {args.max_bytes}')
    sections = section_names(objdump, path)
    if '.text' not in sections:
        failures.append(f'no .text among the sections {sections}: objdump -h not understood')
    debug = [name for name in sections if name.startswith('.debug')]
    if args.no_debug_sections and debug:
        failures.append(f'debugging sections {debug} (the shipped file is stripped)')

    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        sys.exit(f'{path}: not a PE file')
    found_machine, = struct.unpack_from('<H', data, pe + 4)
    if found_machine != MACHINES[machine]:
        failures.append(f'machine {found_machine:#x}, expected {machine}')
    characteristics, = struct.unpack_from('<H', data, pe + 22)
    if not characteristics & 0x2000:
        failures.append('not a DLL')

    dump = subprocess.run([objdump, '-p', path], capture_output=True, text=True, check=True).stdout
    lines = dump.splitlines()
    names = []
    in_table = False
    for line in lines:
        if line.strip() == '[Ordinal/Name Pointer] Table':
            in_table = True
            continue
        if in_table:
            part = line.strip()
            if not part.startswith('['):
                break
            names.append(part.split(']', 1)[1].strip())
    if names != EXPORTS:
        failures.append(f'exports {names}, expected {EXPORTS}')
    export_name = [l.split()[-1] for l in lines if l.startswith('Name ') and l.split()[-1].endswith('.dll')]
    if export_name != ['Nomvex.dll']:
        failures.append(f'export directory name {export_name}')
    imports = sorted({l.split(':', 1)[1].strip().lower() for l in lines if 'DLL Name:' in l})
    foreign = [d for d in imports if d not in SYSTEM_DLLS]
    if foreign:
        failures.append(f'non-system imports {foreign}')

    # VS_FIXEDFILEINFO: signature, struct version, file version MS/LS, product MS/LS.
    at = data.find(struct.pack('<I', 0xFEEF04BD))
    if at < 0:
        failures.append('no version block')
    else:
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from('<IIII', data, at + 8)
        version = (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF)
        product = (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF)
        if version != (1, 0, 0, 0) or product != (1, 0, 0, 0):
            failures.append(f'version {version}, product version {product}')

    for failure in failures:
        print(f'{path}: {failure}')
    print(f'{path}: machine {machine}, {len(data)} bytes, exports {names}, imports {imports}')
    sys.exit(1 if failures else 0)


main()
