#!/usr/bin/env python3
"""The native Nomvex.dll exports exactly what the Windows DLL does.

  module_exports.py MODULE NM
"""
import subprocess
import sys

EXPECTED = {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}


def main():
    module, nm = sys.argv[1], sys.argv[2]
    listing = subprocess.run([nm, "-D", "--defined-only", module], check=True,
                             capture_output=True, text=True).stdout
    exported = {line.split()[-1] for line in listing.splitlines() if line.strip()}
    if exported != EXPECTED:
        sys.exit("exports of %s: extra %s, missing %s" % (
            module, sorted(exported - EXPECTED), sorted(EXPECTED - exported)))


if __name__ == "__main__":
    main()
