#!/usr/bin/env python3
"""The service's voice: speaks words with a piper voice, loaded once and kept.

It speaks JSON lines. Standard input takes one request a line:
    {"text": "weather", "wav": "/path/out.wav"}
Standard output gives {"ready": true} once the voice is loaded, then per request {"done": true}
when the WAV file is written, or {"error": "..."}. Messages for people go to standard error.
"""

import argparse
import json
import sys
import wave


def say(message):
    sys.stdout.write(json.dumps(message, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--voice", required=True, help="the voice's .onnx file (its .onnx.json beside it)")
    args = parser.parse_args()

    from piper import PiperVoice

    try:
        voice = PiperVoice.load(args.voice)
    except Exception as error:
        say({"error": "cannot load the voice %s: %s" % (args.voice, error)})
        return 1
    say({"ready": True})
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            request = json.loads(line)
            with wave.open(request["wav"], "wb") as out:
                voice.synthesize_wav(str(request["text"]), out)
            say({"done": True})
        except Exception as error:
            say({"error": str(error)})
    return 0


if __name__ == "__main__":
    sys.exit(main())
