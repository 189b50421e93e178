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
on), a window whose text repeats itself (high compression ratio) or whose words are unlikely is
decoded again at a higher temperature and dropped when it stays so, and what is left is checked
for phrases that repeat again and again and for windows of only unlikely words.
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


# A run of the same phrase (1 to 8 words) more often than this in a row is a decoding loop: the
# run is cut to its first occurrence.
MOST_REPEATS = 3
# A window whose words have this mean probability or less is taken as made up (music, noise).
LEAST_MEAN_PROBABILITY = 0.35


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


def without_loops(words):
    """Cuts each run of a phrase repeated more than MOST_REPEATS times in a row down to one."""
    keys = [_key(w["text"]) for w in words]
    out = []
    i = 0
    while i < len(words):
        loop = _loop_at(keys, i)
        if loop:
            size, repeats = loop
            out.extend(words[i:i + size])
            i += size * repeats
        else:
            out.append(words[i])
            i += 1
    return out


def recognise(model, request):
    import numpy as np

    rate = int(request.get("sampleRate", 16000))
    if rate != 16000:
        raise ValueError("the audio must be 16 kHz")
    samples = np.fromfile(request["pcm"], dtype="<i2").astype(np.float32) / 32768.0
    segments, _info = model.transcribe(
        samples,
        language="en",
        task="transcribe",
        beam_size=5,
        vad_filter=True,
        vad_parameters={"min_silence_duration_ms": 500, "speech_pad_ms": 200},
        condition_on_previous_text=False,
        word_timestamps=True,
        compression_ratio_threshold=2.4,
        log_prob_threshold=-1.0,
        no_speech_threshold=0.6,
        hallucination_silence_threshold=2.0,
        no_repeat_ngram_size=0,
    )
    words = []
    for segment in segments:
        say({"progressMs": int(segment.end * 1000)})
        seg_words = [w for w in (segment.words or []) if w.word.strip()]
        if not seg_words:
            continue
        if segment.compression_ratio > 2.4:
            continue
        mean = sum(w.probability for w in seg_words) / len(seg_words)
        if mean <= LEAST_MEAN_PROBABILITY:
            continue
        for w in seg_words:
            # A piece without a space before it belongs to the word before ("o" "'clock").
            if words and not w.word.startswith(" ") and w is not seg_words[0]:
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
    return without_loops(words)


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
