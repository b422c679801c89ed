"""Pelorin.epf of every build has the structure platform-made files show
(formats/tools/epf_shape.py); the same checks pass on the public
platform-made samples when their folder is at hand (NOMVEX_FORMAT_SAMPLES),
and find the faults of a spoilt file."""
import glob
import os
import shutil
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import epf_shape  # noqa: E402

BUILT = os.environ.get("NOMVEX_EPF_DIR", "")
SAMPLES = os.environ.get("NOMVEX_FORMAT_SAMPLES", "")


class Shapes(unittest.TestCase):
    def test_every_build_has_the_platform_made_structure(self):
        for build in ("8.1", "8.2", "8.3"):
            path = os.path.join(BUILT, build, "Pelorin.epf")
            self.assertTrue(os.path.isfile(path), path)
            self.assertEqual(epf_shape.check(path), [])

    @unittest.skipUnless(glob.glob(os.path.join(SAMPLES, "*.epf")),
                         "the platform-made samples are not on this machine")
    def test_the_checks_hold_on_platform_made_files(self):
        for path in sorted(glob.glob(os.path.join(SAMPLES, "*.epf"))):
            self.assertEqual(epf_shape.check(path), [])

    def test_a_spoilt_file_is_found_out(self):
        work = tempfile.mkdtemp()
        try:
            good = open(os.path.join(BUILT, "8.3", "Pelorin.epf"), "rb").read()
            cases = {
                "a wrong entry count": good[:8] + struct.pack("<I", 99) + good[12:],
                "a cut file": good[:len(good) // 2],
                "a broken block header": good[:17] + b"x" + good[18:],
            }
            for what, data in cases.items():
                path = os.path.join(work, "spoilt.epf")
                with open(path, "wb") as f:
                    f.write(data)
                self.assertNotEqual(epf_shape.check(path), [], what)
        finally:
            shutil.rmtree(work)


if __name__ == "__main__":
    unittest.main()
