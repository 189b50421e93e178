#!/usr/bin/env python3
"""The service's speech worker: recognises English speech with a Whisper model (faster-whisper,
CTranslate2 int8 on the CPU) and answers the words with their times.

It speaks JSON lines. Standard input takes one request a line:
    {"pcm": "/path/audio.s16", "sampleRate": 16000}
(the audio as raw signed 16-bit little-endian mono samples). Standard output gives, once the
model is loaded, {"ready": true, "model": "..."}; then per request any number of
{"progressMs": N} lines and one {"words": [{"text", "startMs", "endMs", "probability"}]} or
{"error": "..."} line. Messages for people go to standard error.

The decoding settings keep it from making text up: the voice activity filter drops what is not
speech before the model sees it, no window is conditioned on the one before (a loop cannot carry
on), a window whose words are unlikely is decoded again at a higher temperature, and what is left
is checked for windows of only unlikely words, for more words than the speech under them can
hold, and for phrases that repeat again and again without speech of their own.

Speech may repeat itself for real (lesson audio says each sentence several times): a window whose
text repeats itself (high compression ratio) is therefore kept when each repeat lies over speech
of its own, and otherwise decoded again one stretch of speech (as the voice activity filter finds
them) at a time, so that each stretch is judged on its own text; only a stretch whose own text
still repeats itself is dropped.
"""

import argparse
import json
import os
import sys

# Threads that wait for work sleep rather than spin: OpenMP's (CTranslate2) and ONNX Runtime's
# (the voice activity filter) spin by default, and on a machine busy with other work the spinning
# threads took the cores the decoding needed (a 5 s clip: 3 s on an idle machine, 45 s on a loaded
# one). Set before the engines load.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")


def say(message):
    sys.stdout.write(json.dumps(message, ensure_ascii=False) + "\n")
    sys.stdout.flush()


# A run of the same phrase (1 to 8 words) more often than this in a row is a decoding loop, unless
# each further time has speech of its own: the run is cut to its first occurrence and the ones so
# backed.
MOST_REPEATS = 3
# A window whose words have this mean probability or less is taken as made up (music, noise).
LEAST_MEAN_PROBABILITY = 0.35
# A window's text compressing better than this repeats itself (the model's own threshold).
MOST_COMPRESSION = 2.4
# The most words a second of speech holds (fast speech is 4 to 5), and the few words a short
# stretch may carry beyond that (one word's times can lie just outside the speech found).
MOST_WORDS_PER_SECOND = 6.0
SPARE_WORDS = 2
# A repeat backed by speech of its own has at least this much speech a word under it.
LEAST_SPEECH_MS_PER_WORD = 100
# The voice activity filter's settings, for the decoding and for the stretches of speech.
VAD_PARAMETERS = {"min_silence_duration_ms": 500, "speech_pad_ms": 200}


def _key(word):
    return "".join(ch for ch in word.lower() if ch.isalnum() or ch == "'")


def _loop_at(keys, i):
    """The length of a phrase starting at i that repeats more than MOST_REPEATS times in a row,
    and how often it does; None when none does."""
    for size in range(1, 9):
        phrase = keys[i:i + size]
        if len(phrase) < size:
            return None
        repeats = 1
        while keys[i + size * repeats:i + size * (repeats + 1)] == phrase:
            repeats += 1
        if repeats > MOST_REPEATS:
            return size, repeats
    return None


def speech_ms(start_ms, end_ms, stretches):
    """How many milliseconds of start_ms..end_ms lie in the stretches of speech."""
    return sum(max(0, min(end_ms, b) - max(start_ms, a)) for a, b in stretches)


def _stretches_under(start_ms, end_ms, stretches):
    return {n for n, (a, b) in enumerate(stretches) if min(end_ms, b) > max(start_ms, a)}


def _kept_repeats(run, stretches):
    """Of the occurrences of one phrase in a row (each a list of words), the first and each
    later one backed by speech of its own: after the one kept before it, over a stretch of
    speech no kept one lies over, with enough speech under it for its words."""
    kept = [run[0]]
    used = _stretches_under(run[0][0]["startMs"], run[0][-1]["endMs"], stretches)
    for occurrence in run[1:]:
        start, end = occurrence[0]["startMs"], occurrence[-1]["endMs"]
        under = _stretches_under(start, end, stretches)
        if (start >= kept[-1][-1]["endMs"] and under - used
                and speech_ms(start, end, stretches) >= LEAST_SPEECH_MS_PER_WORD * len(occurrence)):
            kept.append(occurrence)
            used |= under
    return kept


def without_loops(words, stretches=()):
    """Cuts each run of a phrase repeated more than MOST_REPEATS times in a row down to the
    first and the repeats that have speech of their own (stretches: (startMs, endMs) of the
    speech found in the audio)."""
    keys = [_key(w["text"]) for w in words]
    out = []
    i = 0
    while i < len(words):
        loop = _loop_at(keys, i)
        if loop:
            size, repeats = loop
            run = [words[i + size * n:i + size * (n + 1)] for n in range(repeats)]
            for occurrence in _kept_repeats(run, stretches):
                out.extend(occurrence)
            i += size * repeats
        else:
            out.append(words[i])
            i += 1
    return out


def too_many_words(words, stretches):
    """Whether the speech under these words is too short to have said them all (or there is
    none: text made up over silence)."""
    if not words:
        return False
    voiced = speech_ms(words[0]["startMs"], words[-1]["endMs"], stretches)
    return voiced <= 0 or len(words) > MOST_WORDS_PER_SECOND * voiced / 1000.0 + SPARE_WORDS


def speech_stretches(samples):
    """The stretches of speech the voice activity filter finds, as (startMs, endMs)."""
    from faster_whisper.vad import VadOptions, get_speech_timestamps

    return [(int(c["start"] * 1000 // 16000), int(c["end"] * 1000 // 16000))
            for c in get_speech_timestamps(samples, VadOptions(**VAD_PARAMETERS))]


def _timed_words(segment):
    """A segment's words in milliseconds, a piece without a space before it joined to the word
    before ("o" "'clock")."""
    words = []
    pieces = [w for w in (segment.words or []) if w.word.strip()]
    for n, w in enumerate(pieces):
        if words and n > 0 and not w.word.startswith(" "):
            words[-1]["text"] += w.word.strip()
            words[-1]["endMs"] = int(round(w.end * 1000))
            words[-1]["probability"] = min(words[-1]["probability"], round(float(w.probability), 3))
            continue
        words.append({
            "text": w.word.strip(),
            "startMs": int(round(w.start * 1000)),
            "endMs": int(round(w.end * 1000)),
            "probability": round(float(w.probability), 3),
        })
    return words


def _believable(words, stretches):
    """A segment's words, unless they are only unlikely ones or more than its speech holds."""
    if not words:
        return False
    if sum(w["probability"] for w in words) / len(words) <= LEAST_MEAN_PROBABILITY:
        return False
    return not too_many_words(words, stretches)


def _repeating(segment):
    # The text of the window the segment comes from compresses too well.
    return segment.compression_ratio > MOST_COMPRESSION


def backed_by_speech(words, stretches):
    """Whether words that repeat themselves were each said: their times advance, each lies over
    speech, no stretch of speech carries more words than it can hold, and no phrase repeats
    again and again without speech of its own."""
    if any(b["startMs"] < a["startMs"] for a, b in zip(words, words[1:])):
        return False
    held = [0] * len(stretches)
    for w in words:
        under = _stretches_under(w["startMs"], max(w["endMs"], w["startMs"] + 1), stretches)
        if not under:
            return False
        held[min(under)] += 1
    if any(n > MOST_WORDS_PER_SECOND * (b - a) / 1000.0 + SPARE_WORDS for n, (a, b) in zip(held, stretches)):
        return False
    return len(without_loops(words, stretches)) == len(words)


def skipped_stretches(words, stretches):
    """The stretches of speech where the model skipped what was said: those without words, and
    those under a word drawn out over the silence between two stretches."""
    def over(w, stretch):
        return w["endMs"] > stretch[0] and w["startMs"] < stretch[1]

    skipped = {stretch for stretch in stretches if not any(over(w, stretch) for w in words)}
    for w in words:
        under = [stretch for stretch in stretches if over(w, stretch)]
        if len(under) > 1:
            skipped.update(under)
    return sorted(skipped)


def _each_alone(model, samples, clips, settings):
    """The segments of each stretch of speech (startMs, endMs) decoded on its own, at
    temperature 0 only: a stretch of one sentence the beam cannot make out is not made out
    better by sampling."""
    if not clips:
        return []
    bounds = [t / 1000.0 for clip in clips for t in clip]
    segments, _info = model.transcribe(samples, vad_filter=False, clip_timestamps=bounds, temperature=0.0,
                                       compression_ratio_threshold=None, **settings)
    return segments


def recognise(model, request):
    import numpy as np

    rate = int(request.get("sampleRate", 16000))
    if rate != 16000:
        raise ValueError("the audio must be 16 kHz")
    samples = np.fromfile(request["pcm"], dtype="<i2").astype(np.float32) / 32768.0
    audio_ms = len(samples) * 1000 // 16000
    settings = dict(
        language="en",
        task="transcribe",
        beam_size=5,
        condition_on_previous_text=False,
        word_timestamps=True,
        log_prob_threshold=-1.0,
        no_speech_threshold=0.6,
        hallucination_silence_threshold=2.0,
        no_repeat_ngram_size=0,
    )
    stretches = speech_stretches(samples)
    # A window whose text repeats itself is not decoded again at higher temperatures here (that
    # gave random text for real repeats, and took five decodings more): it is looked at again below.
    segments, _info = model.transcribe(samples, vad_filter=True, vad_parameters=VAD_PARAMETERS,
                                       compression_ratio_threshold=None, **settings)

    # The windows in order (a window's segments share its seek), each with its segments.
    windows = []
    progress = 0
    for segment in segments:
        progress = max(progress, int(segment.end * 1000))
        say({"progressMs": progress})
        if windows and windows[-1][0] == segment.seek:
            windows[-1][1].append(segment)
        else:
            windows.append((segment.seek, [segment]))

    # A window whose text repeats itself is kept when each repeat was said (real repetition),
    # but for the stretches of speech where the model skipped a repeat, which are decoded on
    # their own; otherwise each of its stretches is, from where the window before it ends to
    # where the next one starts.
    found = []
    for n, (_seek, window) in enumerate(windows):
        kept = []
        for segment in window:
            words = _timed_words(segment)
            if _believable(words, stretches):
                kept.extend(words)
        if not any(_repeating(segment) for segment in window):
            found.extend(kept)
            continue
        after = int(windows[n - 1][1][-1].end * 1000) if n > 0 else 0
        before = int(windows[n + 1][1][0].start * 1000) if n + 1 < len(windows) else audio_ms
        within = [(max(a, after), min(b, before)) for a, b in stretches if min(b, before) > max(a, after)]
        if backed_by_speech(kept, stretches):
            # Stretches without words, or under a word drawn out over the silence after it (the
            # model skipped what was said there), are decoded again; the rest of the window stays.
            within = skipped_stretches(kept, within)
            found.extend(w for w in kept if not any(w["endMs"] > a and w["startMs"] < b for a, b in within))
        for segment in _each_alone(model, samples, within, settings):
            say({"progressMs": progress})
            if segment.compression_ratio > MOST_COMPRESSION:
                continue  # one stretch of speech whose own text repeats itself
            words = _timed_words(segment)
            if _believable(words, stretches):
                found.extend(words)
    found.sort(key=lambda w: (w["startMs"], w["endMs"]))
    return without_loops(found, stretches)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--model", required=True, help="a converted model folder, or a model name")
    parser.add_argument("--threads", type=int, default=0, help="CPU threads (0: all)")
    args = parser.parse_args()

    # Loaded after the arguments so that a wrong call is answered at once.
    from faster_whisper import WhisperModel

    try:
        model = WhisperModel(args.model, device="cpu", compute_type="int8", cpu_threads=args.threads)
    except Exception as error:  # the service shows why the worker cannot start
        say({"error": "cannot load the model %s: %s" % (args.model, error)})
        return 1
    say({"ready": True, "model": os.path.basename(os.path.normpath(args.model))})
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            request = json.loads(line)
            say({"words": recognise(model, request)})
        except Exception as error:
            say({"error": str(error)})
    return 0


if __name__ == "__main__":
    sys.exit(main())
