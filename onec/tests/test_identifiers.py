"""The sources' identifiers are the generator's (onec/tools/identifiers.py):
what is committed equals what it writes, every identifier is unique across
the three builds, and a renamed object gets a new one."""
import os
import re
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ONEC = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ONEC, "tools"))
import identifiers  # noqa: E402

FOLDERS = [os.path.join(ONEC, b) for b in ("8.1", "8.2", "8.3")]
UUID = re.compile(r'uuid="([0-9a-f-]{36})"|<xr:(?:ObjectId|TypeId|ValueId)>([0-9a-f-]{36})<')


class Identifiers(unittest.TestCase):
    def test_committed_sources_carry_the_generated_identifiers(self):
        self.assertEqual(identifiers.main(["--check"] + FOLDERS), 0)

    def test_every_identifier_is_unique_across_the_builds(self):
        seen = {}
        for folder in FOLDERS:
            for path, _ in identifiers.files_and_identifiers(folder):
                with open(path, encoding="utf-8-sig") as f:
                    for m in UUID.finditer(f.read()):
                        value = m.group(1) or m.group(2)
                        self.assertNotIn(value, seen, "%s and %s" % (path, seen.get(value)))
                        seen[value] = path
        self.assertGreater(len(seen), 100)

    def test_a_renamed_attribute_gets_its_own_identifier(self):
        work = tempfile.mkdtemp()
        try:
            folder = os.path.join(work, "8.3")
            shutil.copytree(FOLDERS[2], folder)
            root = os.path.join(folder, "ОтправкаСМС.xml")
            with open(root, encoding="utf-8-sig", newline="") as f:
                text = f.read()
            before = identifiers.ident("8.3", "ExternalDataProcessor.ОтправкаСМС.Attribute.СимволыВсего")
            self.assertIn(before, text)
            with open(root, "w", encoding="utf-8-sig", newline="") as f:
                f.write(text.replace("<Name>СимволыВсего</Name>", "<Name>ВсегоСимволов</Name>"))
            self.assertEqual(identifiers.main(["--check", folder]), 1)
            self.assertEqual(identifiers.main([folder]), 0)
            with open(root, encoding="utf-8-sig") as f:
                after = f.read()
            self.assertNotIn(before, after)
            self.assertIn(identifiers.ident("8.3", "ExternalDataProcessor.ОтправкаСМС.Attribute.ВсегоСимволов"), after)
            self.assertEqual(identifiers.main(["--check", folder]), 0)
        finally:
            shutil.rmtree(work)


if __name__ == "__main__":
    unittest.main()
