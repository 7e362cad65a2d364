#!/usr/bin/env python3
"""The loopback ICY server read by ffmpeg's own ICY client, as a cross-check of what the source's
tests take from it: ffmpeg must get back the MP3 file byte for byte and see the titles change.

  icy_ffmpeg_check.py SERVER FIXTURES"""
import os
import re
import subprocess
import sys
import tempfile
import time


def main():
    server_script, fixtures = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as work:
        port_file = os.path.join(work, "port")
        server = subprocess.Popen([sys.executable, server_script, "--folder", fixtures, "--mp3", "stereo128.mp3",
                                   "--port-file", port_file, "--lifetime", "60", "--connections", "4"],
                                  stdout=subprocess.DEVNULL)
        try:
            for _ in range(200):
                if os.path.exists(port_file):
                    break
                time.sleep(0.05)
            port = int(open(port_file).read())
            out = os.path.join(work, "copy.mp3")
            run = subprocess.run(["ffmpeg", "-nostdin", "-v", "verbose", "-icy", "1", "-i",
                                  "http://127.0.0.1:%d/stream/radio" % port, "-c", "copy", "-f", "mp3",
                                  "-id3v2_version", "0", "-write_xing", "0", out],
                                 capture_output=True, text=True, timeout=60)
            titles = re.findall(r"Metadata update for StreamTitle: (.*)", run.stderr)
            with open(out, "rb") as f, open(os.path.join(fixtures, "stereo128.mp3"), "rb") as g:
                same = f.read() == g.read()
        finally:
            server.terminate()
            server.wait()
    print("ffmpeg read %s; titles seen: %s ... %s (%d)" % ("the file unchanged" if same else "OTHER BYTES",
                                                        titles[:1], titles[-1:], len(titles)))
    expected = ["Song %d" % i for i in range(1, len(titles) + 1)]
    return 0 if same and len(titles) >= 30 and titles == expected else 1


if __name__ == "__main__":
    sys.exit(main())
