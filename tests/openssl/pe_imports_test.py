#!/usr/bin/env python3
"""Checks the Windows OpenSSL pairs by their PE tables, as objdump -p
prints them (read by ../windows/pe.py):

- each DLL is for the expected machine and names itself libeay32.dll or
  ssleay32.dll in its export directory;
- it imports only system DLLs (ssleay32.dll also libeay32.dll by that name),
  with msvcrt.dll as its C runtime and no other runtime;
- the TLS library exports the TLS 1.2 client methods;
- the Server 2003 pair imports no DLL and no function that Windows Server
  2003 lacks (the lists are in ../windows/later_windows.py);
- with --max-bytes, each DLL is at most the size given for its name.

usage: pe_imports_test.py --objdump OBJDUMP --machine i386|x86-64
                          --other DIR [--server2003 DIR]
                          [--max-bytes libeay32.dll=N --max-bytes ssleay32.dll=N]
"""
import argparse
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from later_windows import SERVER_2003_FUNCTIONS, lacking_on  # noqa: E402
from pe import Dump  # noqa: E402

ARGS = None

# DLLs of every Windows from Server 2003 on that OpenSSL may use.
SYSTEM_DLLS = {"kernel32.dll", "advapi32.dll", "user32.dll", "gdi32.dll", "ws2_32.dll",
               "crypt32.dll", "msvcrt.dll"}

# C runtimes other than the system's msvcrt.dll: none of them may appear.
OTHER_RUNTIME = re.compile(r"^(msvcr\d+|msvcp\d+|ucrtbase|vcruntime\d+|api-ms-win-crt-.*|"
                           r"libgcc_s_.*|libstdc\+\+-.*|libwinpthread-.*)\.dll$")

def pair(folder):
    return (Dump(ARGS.objdump, os.path.join(folder, "libeay32.dll")),
            Dump(ARGS.objdump, os.path.join(folder, "ssleay32.dll")))


class PairShape:
    folder = None

    def test_machine(self):
        for pe in pair(self.folder):
            with self.subTest(dll=pe.path):
                self.assertEqual(pe.format, "pei-" + ARGS.machine)

    def test_each_library_names_itself(self):
        crypto, tls = pair(self.folder)
        self.assertEqual([name.lower() for name in crypto.export_names], ["libeay32.dll"])
        self.assertEqual([name.lower() for name in tls.export_names], ["ssleay32.dll"])

    def test_imports_only_system_dlls_and_the_crypto_library(self):
        crypto, tls = pair(self.folder)
        self.assertLessEqual(set(crypto.imports), SYSTEM_DLLS, crypto.path)
        self.assertLessEqual(set(tls.imports), SYSTEM_DLLS | {"libeay32.dll"}, tls.path)
        self.assertIn("libeay32.dll", tls.imports, "ssleay32.dll must import libeay32.dll")
        self.assertIn("SSL_CTX_new", tls.exports)

    def test_runtime_is_msvcrt(self):
        for pe in pair(self.folder):
            with self.subTest(dll=pe.path):
                self.assertIn("msvcrt.dll", pe.imports)
                self.assertEqual([d for d in pe.imports if OTHER_RUNTIME.match(d)], [])

    def test_tls_1_2_client_methods_exported(self):
        _, tls = pair(self.folder)
        self.assertIn("TLS_client_method", tls.exports)
        self.assertIn("TLSv1_2_client_method", tls.exports)

    def test_size_within_its_bound(self):
        # The bounds lie a little above what the build's options give, so a
        # pair that grows back (an option dropped, a release that adds code)
        # is noticed.
        if not ARGS.max_bytes:
            self.skipTest("no size bounds given")
        for pe in pair(self.folder):
            name = os.path.basename(pe.path).lower()
            with self.subTest(dll=pe.path):
                self.assertLessEqual(os.path.getsize(pe.path), ARGS.max_bytes[name])


class OtherPairTest(PairShape, unittest.TestCase):
    pass


class Server2003PairTest(PairShape, unittest.TestCase):
    def test_imports_nothing_server_2003_lacks(self):
        for pe in pair(self.folder):
            with self.subTest(dll=pe.path):
                self.assertEqual(lacking_on(pe.imports, "server2003"), [])


class CheckerTest(unittest.TestCase):
    """The checks must see what they look for."""

    def test_reads_imports_and_exports(self):
        crypto, tls = pair(ARGS.other)
        self.assertGreater(len(crypto.imports.get("kernel32.dll", ())), 10)
        self.assertGreater(len(tls.exports), 100)

    def test_list_of_vista_functions_catches_the_normal_build(self):
        # The pair for newer Windows does use Vista functions; were none of
        # them in the list, the Server 2003 check would prove nothing.
        crypto, _ = pair(ARGS.other)
        used = {name for dll, names in crypto.imports.items()
                for name in names & SERVER_2003_FUNCTIONS.get(dll, set())}
        self.assertTrue(used, "no listed Vista function in " + crypto.path)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--machine", required=True, choices=["i386", "x86-64"])
    parser.add_argument("--other", required=True)
    parser.add_argument("--server2003")
    parser.add_argument("--max-bytes", action="append", default=[], metavar="DLL=BYTES",
                        help="the largest size the DLL of that name may have")
    ARGS, rest = parser.parse_known_args()
    bounds = {}
    for entry in ARGS.max_bytes:
        name, _, size = entry.partition("=")
        bounds[name.lower()] = int(size)
    missing = {"libeay32.dll", "ssleay32.dll"} - set(bounds) if bounds else set()
    if missing:
        parser.error("--max-bytes lacks " + ", ".join(sorted(missing)))
    ARGS.max_bytes = bounds
    OtherPairTest.folder = ARGS.other
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    suite.addTests(loader.loadTestsFromTestCase(OtherPairTest))
    suite.addTests(loader.loadTestsFromTestCase(CheckerTest))
    if ARGS.server2003:
        Server2003PairTest.folder = ARGS.server2003
        suite.addTests(loader.loadTestsFromTestCase(Server2003PairTest))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
