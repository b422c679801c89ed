"""The processing as users install it: a full mailing of each build and form
kind run again from the built Pelorin.epf instead of the source folder, so a
fault of the file's writer or reader that loses or changes anything fails
here. Each case is the source-folder test of its own module, run with the
processing opened from its file (onec_session.OPEN_PACKED); the modules'
own gateways start and stop around their cases."""
import unittest

import onec_session
import test_81
import test_82_managed
import test_82_ordinary
import test_83_managed
import test_83_ordinary

CASES = [
    (test_81.Send, "test_two_phases_carry_the_two_channel_flags"),
    (test_82_ordinary.Send, "test_channel_goes_as_one_element_in_both_phases"),
    (test_82_managed.SendTests, "test_two_phases_personalised"),
    (test_83_ordinary.SendTests, "test_two_phases_personalised"),
    (test_83_managed.SendTests, "test_two_phases_personalised"),
]


def load_tests(loader, standard_tests, pattern):
    onec_session.OPEN_PACKED = True
    suite = unittest.TestSuite()
    for case, name in CASES:
        suite.addTest(case(name))
    return suite


if __name__ == "__main__":
    unittest.main()
