#!/usr/bin/env python3
"""The speech worker's guard against decoding loops, on tables of words."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(sys.argv.pop(1), "service", "speech_worker"))
import speech_worker  # noqa: E402


def words(text):
    return [{"text": w, "startMs": i * 100, "endMs": i * 100 + 90} for i, w in enumerate(text.split())]


def texts(found):
    return " ".join(w["text"] for w in found)


class WithoutLoopsTest(unittest.TestCase):
    CASES = [
        ("nothing", "", ""),
        ("ordinary speech stays", "I think I think so, yes.", "I think I think so, yes."),
        ("three repeats are speech", "no no no", "no no no"),
        ("a word looping is cut to one", "thank you you you you you you", "thank you"),
        ("a phrase looping is cut to one", "so I said " + "go home. " * 7 + "then", "so I said go home. then"),
        ("case and punctuation do not hide a loop", "Yes, yes. YES yes! yes", "Yes,"),
        ("a loop of eight words", "a " + "one two three four five six seven eight " * 5, "a one two three four five six seven eight"),
    ]

    def test_cases(self):
        for name, given, expected in self.CASES:
            with self.subTest(name):
                found = speech_worker.without_loops(words(given))
                self.assertEqual(texts(found), expected)
                # The words kept keep their times.
                by_text = {(w["text"], w["startMs"]) for w in words(given)}
                self.assertTrue(all((w["text"], w["startMs"]) in by_text for w in found))


if __name__ == "__main__":
    unittest.main()
