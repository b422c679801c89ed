#!/usr/bin/env python3
"""Checks a built Nomvex.dll by inspection, for the targets this machine
cannot run: PE machine, the four exports by name, the export directory's
name, the version block 1.0.0.0 and imports of system DLLs only.

usage: inspect_dll.py <Nomvex.dll> <i386|amd64> <objdump>"""
import struct
import subprocess
import sys

MACHINES = {'i386': 0x014C, 'amd64': 0x8664}
EXPORTS = ['DllCanUnloadNow', 'DllGetClassObject', 'DllRegisterServer', 'DllUnregisterServer']
SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'advapi32.dll', 'ole32.dll', 'oleaut32.dll',
               'msvcrt.dll', 'ws2_32.dll', 'crypt32.dll', 'secur32.dll', 'shell32.dll',
               'bcrypt.dll', 'gdi32.dll'}


def main():
    path, machine, objdump = sys.argv[1:4]
    data = open(path, 'rb').read()
    failures = []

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
    print(f'{path}: machine {machine}, exports {names}, imports {imports}')
    sys.exit(1 if failures else 0)


main()
