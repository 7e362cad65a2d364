#!/usr/bin/env python3
"""Runs subdump over every subtitle file of the corpus: each file is read (exit 0, one JSON object
per entry with start, end, style and text) or refused (exit 1), and exactly the files listed below
are refused. The entries themselves are compared in the subtitle tests' corpus table.

usage: subcorpus_check.py <wine> <subdump.exe> <corpus folder>
"""
import json
import os
import subprocess
import sys

# The files that no reader takes, and why.
REFUSED = {
    "go-astisub/example-in.srt": "times without milliseconds",
    "go-astisub/missing-sequence-in.srt": "times without milliseconds, no counters",
    "go-astisub/example-in-non-utf8.srt": "example-in.srt in UTF-16",
    "go-astisub/example-in-carriage-return.ssa": "fields in an order of its own",
    "mantas-done-subtitles/ass_different_format3.ass": "fields in an order of its own",
    "pysrt/bom-utf-32-le.srt": "UTF-32",
    "pysrt/bom-utf-32-be.srt": "UTF-32",
    "pysrt/invalid.srt": "times without milliseconds",
}
SUBTITLE_EXTENSIONS = (".srt", ".sub", ".smi", ".ssa", ".ass", ".usf", ".xss")


def main():
    wine, subdump, corpus = sys.argv[1:4]
    if not os.path.isdir(corpus):
        # ctest counts this line as a skip (the tests' SKIP_REGULAR_EXPRESSION), not as a pass.
        print(f"[  SKIPPED ] no subtitle corpus at {corpus}")
        return 0
    failures = []
    files = sorted(os.path.relpath(os.path.join(folder, name), corpus).replace(os.sep, "/")
                   for folder, _, names in os.walk(corpus) for name in names
                   if name.endswith(SUBTITLE_EXTENSIONS))
    for name in files:
        path = "Z:" + os.path.join(corpus, name).replace("/", "\\")
        run = subprocess.run([wine, subdump, path], capture_output=True, timeout=60)
        refused = name in REFUSED
        if run.returncode != (1 if refused else 0):
            failures.append(f"{name}: exit {run.returncode}, expected {1 if refused else 0}")
            continue
        # Entries end at line feeds only: splitlines() would also break at U+2028 inside a text.
        lines = [line for line in run.stdout.decode("utf-8").split("\n") if line]
        if refused != (not lines):
            failures.append(f"{name}: {len(lines)} entries")
        for line in lines:
            entry = json.loads(line)
            if set(entry) != {"start", "end", "style", "text"} or entry["start"] > entry["end"]:
                failures.append(f"{name}: {line}")
        print(f"{name}: {'refused (' + REFUSED[name] + ')' if refused else str(len(lines)) + ' entries'}")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
