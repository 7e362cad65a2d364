#!/usr/bin/env python3
"""Plays the AC-3 of an AVI through our AVI source and the repacker into DVD packs (the test
program's pack test writes them to a file), then asks ffprobe what the file holds: one AC-3
stream in private stream 1, substream 0x80.

usage: ffprobe_packs.py EMULATOR TEST_PROGRAM FIXTURE_FOLDER
"""
import os
import subprocess
import sys


def main():
    emulator, program, folder = sys.argv[1:4]
    packs = os.path.join(folder, "ac3.avi.packs.mpg")
    if os.path.exists(packs):
        os.remove(packs)
    subprocess.run([emulator, program, "--gtest_filter=Ac3DtsRepackerGraph.AviAc3LeavesAsPacksThatFfprobeReads"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    streams = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=id,codec_name", "-of", "csv=p=0",
                              packs], check=True, capture_output=True, text=True).stdout.split()
    if streams != ["ac3,0x80"]:
        print("ffprobe reads %r in the packs, not one AC-3 private stream 0x80" % streams)
        return 1
    print("ffprobe reads the packs as AC-3 in private stream 1, substream 0x80")
    return 0


if __name__ == "__main__":
    sys.exit(main())
