#!/usr/bin/env python3
"""Checks that each shipped Windows module imports nothing that the oldest
Windows it is meant for lacks (lists in later_windows.py), and that those
lists do catch a module importing one of their functions.

usage: generations_test.py --objdump OBJDUMP --control PROBE.dll
                           FILE=server2003|vista ..."""
import argparse
import sys
import unittest

from later_windows import lacking_on
from pe import Dump

ARGS = None


class ShippedModulesTest(unittest.TestCase):
    def test_imports_only_what_their_oldest_windows_has(self):
        for module, generation in ARGS.modules:
            with self.subTest(module=module, windows=generation):
                self.assertEqual(lacking_on(Dump(ARGS.objdump, module).imports, generation), [])


class ControlTest(unittest.TestCase):
    """The probe imports GetTickCount64 (Vista) and TryAcquireSRWLockExclusive
    (Windows 7): each list must name what its generation lacks."""

    def test_lists_catch_a_module_that_imports_a_later_function(self):
        imports = Dump(ARGS.objdump, ARGS.control).imports
        self.assertIn("kernel32.dll!GetTickCount64", lacking_on(imports, "server2003"))
        self.assertIn("kernel32.dll!TryAcquireSRWLockExclusive", lacking_on(imports, "server2003"))
        self.assertEqual(lacking_on(imports, "vista"), ["kernel32.dll!TryAcquireSRWLockExclusive"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--control", required=True)
    parser.add_argument("modules", nargs="+", metavar="FILE=GENERATION")
    ARGS, rest = parser.parse_known_args()
    ARGS.modules = [tuple(entry.rsplit("=", 1)) for entry in ARGS.modules]
    for module, generation in ARGS.modules:
        if generation not in ("server2003", "vista"):
            parser.error("unknown Windows generation %r for %s" % (generation, module))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
