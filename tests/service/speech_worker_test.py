#!/usr/bin/env python3
"""The speech worker's guards against decoding loops and made-up text, on tables of words."""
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


def spoken(*parts):
    """Words said one after another: each part (text, startMs, msPerWord) from its start."""
    out = []
    for text, start, step in parts:
        out += [{"text": w, "startMs": start + i * step, "endMs": start + i * step + step - 20}
                for i, w in enumerate(text.split())]
    return out


# Stretches of speech (startMs, endMs) as the voice activity filter finds them, and what a lesson
# says in each.
LESSON = [(0, 1500), (2500, 4000), (5000, 6500), (7500, 9000), (10000, 11500)]
SAID = "Open the window, please."


class RepeatsWithSpeechOfTheirOwnTest(unittest.TestCase):
    CASES = [
        ("a sentence said five times, each over its own speech, stays five times",
         spoken(*[(SAID, a, 300) for a, _ in LESSON]), LESSON, " ".join([SAID] * 5)),
        ("a repeat over silence between the stretches is a loop",
         spoken((SAID, 0, 300), (SAID, 1550, 200), (SAID, 2500, 300), (SAID, 5000, 300), (SAID, 7500, 300)),
         LESSON, " ".join([SAID] * 4)),
        ("repeats crammed into one stretch are a loop",
         spoken(*[(SAID, 10000 + n * 280, 70) for n in range(5)]), LESSON, SAID),
        ("a word looping within one stretch is cut to one",
         spoken(("thank you you you you you you", 0, 200)), LESSON, "thank you"),
        ("repeats whose times go back are a loop",
         spoken((SAID, 2500, 300), (SAID, 0, 300), (SAID, 5000, 300), (SAID, 7500, 300)), LESSON,
         " ".join([SAID] * 3)),
        ("without stretches of speech no repeat is backed", spoken(*[(SAID, a, 300) for a, _ in LESSON]), [], SAID),
    ]

    def test_cases(self):
        for name, given, stretches, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(texts(speech_worker.without_loops(given, stretches)), expected)


class TooManyWordsTest(unittest.TestCase):
    CASES = [
        ("ordinary speech", spoken(("one two three four five six", 0, 300)), [(0, 1800)], False),
        ("text over silence", spoken(("thank you", 3000, 300)), [(0, 1800)], True),
        ("twenty words in half a second of speech", spoken((" ".join(["so"] * 20), 0, 100)), [(1500, 2000)], True),
        ("a short word just outside its speech", spoken(("yes", 0, 300)), [(250, 400)], False),
        ("no words", [], [], False),
    ]

    def test_cases(self):
        for name, given, stretches, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(speech_worker.too_many_words(given, stretches), expected)


class SkippedStretchesTest(unittest.TestCase):
    CASES = [
        ("each stretch has its words", spoken(*[(SAID, a, 300) for a, _ in LESSON]), []),
        ("a repeat left out", spoken(*[(SAID, a, 300) for a, _ in LESSON if a != 5000]), [(5000, 6500)]),
        ("a word drawn out over the silence into the next stretch",
         spoken((SAID, 0, 300), (SAID, 2500, 300), ("Open the", 5000, 300),
                ("window,", 5600, 2600), ("please.", 8300, 300), (SAID, 10000, 300)),
         [(5000, 6500), (7500, 9000)]),
        ("nothing said", [], LESSON),
    ]

    def test_cases(self):
        for name, given, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(speech_worker.skipped_stretches(given, LESSON), expected)

if __name__ == "__main__":
    unittest.main()
