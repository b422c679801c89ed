#!/usr/bin/env python3
"""Checks the Windows OpenSSL pairs by their PE tables (objdump -p):

- each DLL is for the expected machine and names itself libeay32.dll or
  ssleay32.dll in its export directory;
- it imports only system DLLs (ssleay32.dll also libeay32.dll by that name),
  with msvcrt.dll as its C runtime and no other runtime;
- the TLS library exports the TLS 1.2 client methods;
- the Server 2003 pair imports no DLL and no function that Windows Server
  2003 lacks.

usage: pe_imports_test.py --objdump OBJDUMP --machine i386|x86-64
                          --other DIR [--server2003 DIR]
"""
import argparse
import os
import re
import subprocess
import sys
import unittest

ARGS = None

# DLLs of every Windows from Server 2003 on that OpenSSL may use.
SYSTEM_DLLS = {"kernel32.dll", "advapi32.dll", "user32.dll", "gdi32.dll", "ws2_32.dll",
               "crypt32.dll", "msvcrt.dll"}

# C runtimes other than the system's msvcrt.dll: none of them may appear.
OTHER_RUNTIME = re.compile(r"^(msvcr\d+|msvcp\d+|ucrtbase|vcruntime\d+|api-ms-win-crt-.*|"
                           r"libgcc_s_.*|libstdc\+\+-.*|libwinpthread-.*)\.dll$")

# Whole DLLs that came with Windows Vista or later.
VISTA_DLLS = {"bcrypt.dll", "ncrypt.dll"}

# Functions of the system DLLs above that Windows Server 2003 does not have
# (they came with Vista or later).
VISTA_FUNCTIONS = {
    "kernel32.dll": {
        "InitOnceExecuteOnce", "InitOnceBeginInitialize", "InitOnceComplete",
        "InitOnceInitialize", "GetTickCount64", "CreateEventExA", "CreateEventExW",
        "CreateMutexExA", "CreateMutexExW", "CreateSemaphoreExA", "CreateSemaphoreExW",
        "InitializeConditionVariable", "SleepConditionVariableCS", "SleepConditionVariableSRW",
        "WakeConditionVariable", "WakeAllConditionVariable", "InitializeSRWLock",
        "AcquireSRWLockExclusive", "AcquireSRWLockShared", "ReleaseSRWLockExclusive",
        "ReleaseSRWLockShared", "TryAcquireSRWLockExclusive", "TryAcquireSRWLockShared",
        "GetFinalPathNameByHandleA", "GetFinalPathNameByHandleW", "InitializeCriticalSectionEx",
        "GetLocaleInfoEx", "LCMapStringEx", "CompareStringEx", "GetUserDefaultLocaleName",
        "GetSystemTimePreciseAsFileTime", "GetFileInformationByHandleEx",
        "SetFileInformationByHandle", "CreateSymbolicLinkA", "CreateSymbolicLinkW",
        "QueryFullProcessImageNameA", "QueryFullProcessImageNameW", "GetErrorMode",
        "CancelIoEx", "GetQueuedCompletionStatusEx", "CreateThreadpoolWork",
        "SubmitThreadpoolWork", "CloseThreadpoolWork", "CreateThreadpoolTimer",
        "GetTickCount64", "FlsGetValue2", "GetOverlappedResultEx", "CreateFile2",
        "GetProductInfo", "SetThreadErrorMode", "GetThreadErrorMode",
        "WerRegisterRuntimeExceptionModule", "RaiseFailFastException",
    },
    "advapi32.dll": {
        "RegGetValueA", "RegGetValueW", "RegDeleteTreeA", "RegDeleteTreeW", "RegSetKeyValueA",
        "RegSetKeyValueW", "RegLoadMUIStringA", "RegLoadMUIStringW", "EventRegister",
        "EventUnregister", "EventWrite", "EventEnabled", "RegCopyTreeW",
    },
    "ws2_32.dll": {
        "inet_pton", "inet_ntop", "InetPtonA", "InetPtonW", "InetNtopA", "InetNtopW",
        "WSAPoll", "GetAddrInfoExA", "GetAddrInfoExW", "FreeAddrInfoEx", "FreeAddrInfoExW",
        "SetAddrInfoExA", "SetAddrInfoExW", "WSASendMsg",
    },
    "crypt32.dll": {
        "CryptHashCertificate2", "CertSelectCertificateChains", "CertFreeCertificateChainList",
        "CryptImportPublicKeyInfoEx2", "CryptExportPublicKeyInfoFromBCryptKeyHandle",
        "CryptRetrieveObjectByUrlW", "CertAddRefServerOcspResponse",
    },
}


class PeFile:
    """The parts of `objdump -p` output these checks need."""

    def __init__(self, path):
        self.path = path
        text = subprocess.run([ARGS.objdump, "-p", path], check=True, capture_output=True,
                              text=True).stdout
        match = re.search(r"file format (\S+)", text)
        self.format = match.group(1) if match else ""
        match = re.search(r"^Name\s+[0-9a-fA-F]+\s+(\S+)\s*$", text, re.MULTILINE)
        self.export_name = match.group(1) if match else ""
        self.imports = {}
        current = None
        for line in text.splitlines():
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
        names = text.partition("[Ordinal/Name Pointer] Table")[2]
        self.exports = set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", names, re.MULTILINE))


def pair(folder):
    return PeFile(os.path.join(folder, "libeay32.dll")), PeFile(os.path.join(folder, "ssleay32.dll"))


class PairShape:
    folder = None

    def test_machine(self):
        for pe in pair(self.folder):
            with self.subTest(dll=pe.path):
                self.assertEqual(pe.format, "pei-" + ARGS.machine)

    def test_each_library_names_itself(self):
        crypto, tls = pair(self.folder)
        self.assertEqual(crypto.export_name.lower(), "libeay32.dll")
        self.assertEqual(tls.export_name.lower(), "ssleay32.dll")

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


class OtherPairTest(PairShape, unittest.TestCase):
    pass


class Server2003PairTest(PairShape, unittest.TestCase):
    def test_imports_nothing_server_2003_lacks(self):
        for pe in pair(self.folder):
            with self.subTest(dll=pe.path):
                self.assertEqual(sorted(set(pe.imports) & VISTA_DLLS), [])
                missing = sorted("%s!%s" % (dll, name)
                                 for dll, names in pe.imports.items()
                                 for name in names & VISTA_FUNCTIONS.get(dll, set()))
                self.assertEqual(missing, [])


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
                for name in names & VISTA_FUNCTIONS.get(dll, set())}
        self.assertTrue(used, "no listed Vista function in " + crypto.path)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--machine", required=True, choices=["i386", "x86-64"])
    parser.add_argument("--other", required=True)
    parser.add_argument("--server2003")
    ARGS, rest = parser.parse_known_args()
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
