"""Reads a WebVTT file with webvtt-py's parser, which rejects a malformed file
whole, and prints one JSON list of its captions (start, end, raw text).
With --check it only tells whether the parser can be imported."""
import json
import sys

try:
    import webvtt
except ImportError:
    sys.exit(3)

if sys.argv[1] == "--check":
    sys.exit(0)
try:
    captions = webvtt.read(sys.argv[1])
except Exception as error:  # the parser's own errors and a file it cannot decode
    print(type(error).__name__ + ": " + str(error), file=sys.stderr)
    sys.exit(2)
print(json.dumps([{"start": c.start, "end": c.end, "raw": c.raw_text} for c in captions]))
