#!/usr/bin/env python3
"""The demo's feed server: serves the sample feeds of demo/feeds and their pictures on 127.0.0.1,
so that Tidelark shows articles with no internet at all.

  server.py --port 8642                 serve until stopped (or for --lifetime seconds)
  server.py --port 8642 --prepare DIR   write the demo's service settings ("tidelark.ini") into
                                        DIR, the program's folder, unless it has some, and add
                                        the demo's first favourite to "favorite.rsssite" unless
                                        the favourites hold it; make the demo's media files in
                                        DIR/demo-media with ffmpeg and the FLIC writer unless
                                        they are there; then exit
  server.py --port 8642 --media DIR     serve the media files of DIR as well, under /media/, and
                                        its radio.mp3 as a SHOUTcast stream under /radio/

"{{BASE}}" in a feed becomes the server's own address. A feed declared as Shift_JIS is sent in
Shift-JIS, the others in UTF-8."""

import argparse
import email.utils
import http.server
import os
import re
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flicwriter  # noqa: E402
import pictures  # noqa: E402

FEEDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "feeds")
HOST = "127.0.0.1"
STARTED = email.utils.formatdate(time.time(), usegmt=True)

# The favourite that the demo starts with; the new-arrivals sites join it at every start.
FIRST_FAVORITE = ("潮見町ニュース", "/feeds/tidemachi.xml")

# The media that the first favourite's articles link to: a short video with sound and a sound,
# made with ffmpeg's test sources so that nothing binary is kept in the tree.
MEDIA_FOLDER = "demo-media"
MEDIA_FILES = {
    "harbor.avi": ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=15", "-f", "lavfi",
                   "-i", "sine=frequency=330:sample_rate=22050", "-t", "8",
                   "-c:v", "msvideo1", "-pix_fmt", "rgb555le", "-c:a", "pcm_s16le"],
    "whistle.wav": ["-f", "lavfi", "-i", "sine=frequency=660:sample_rate=22050", "-t", "3",
                    "-c:a", "pcm_s16le"],
    # The radio's programme: frames only (no tag, no Xing frame), as a radio server sends them.
    "radio.mp3": ["-f", "lavfi", "-i", "sine=frequency=392:sample_rate=44100:beep_factor=2", "-t", "20",
                  "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0",
                  "-id3v2_version", "0", "-f", "mp3"],
}
# An animation written by our FLIC writer, which our FLIC source plays.
WRITTEN_MEDIA = {
    "gulls.flc": lambda path: flicwriter.write(path, width=160, height=120, frames=60, key=20, speed=66),
}
MEDIA_TYPES = {".avi": "video/x-msvideo", ".wav": "audio/wav", ".flc": "video/x-flc", ".mp3": "audio/mpeg"}
# The radio: ICY metadata every RADIO_METAINT bytes, a new title every RADIO_TITLE_BLOCKS blocks
# (about 5 s at 128 kbit/s), one listener's stream ends after RADIO_LISTEN_SECONDS.
RADIO_PATH = "/radio/tidemachi.mp3"
RADIO_METAINT = 8192
RADIO_TITLE_BLOCKS = 10
RADIO_LISTEN_SECONDS = 600
RADIO_TITLES = ["潮見町ラジオ - 朝の汽笛", "潮見町ラジオ - 港の天気", "潮見町ラジオ - 市場だより"]


def base_address(port):
    return "http://%s:%d" % (HOST, port)


def feed_bytes(name, port):
    path = os.path.join(FEEDS, name)
    if os.path.dirname(os.path.normpath(path)) != FEEDS or not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as f:
        text = f.read().replace("{{BASE}}", base_address(port))
    declared = re.search(r'encoding="([^"]+)"', text[:100])
    encoding = "cp932" if declared and declared.group(1).lower() == "shift_jis" else "utf-8"
    return text.encode(encoding)


def media_bytes(folder, name):
    """Only the demo's own media files, by name."""
    if folder is None or (name not in MEDIA_FILES and name not in WRITTEN_MEDIA):
        return None, None
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        return None, None
    with open(path, "rb") as f:
        return f.read(), MEDIA_TYPES[os.path.splitext(name)[1]]


def make_missing(folder, name, make):
    """Makes folder/name through a part file unless it is there; make(part) says whether it wrote."""
    path = os.path.join(folder, name)
    if os.path.exists(path):
        return
    part = path + ".part" + os.path.splitext(name)[1]
    if make(part):
        os.replace(part, path)
        print("made %s" % path)


def make_media(folder):
    os.makedirs(folder, exist_ok=True)
    for name, write in WRITTEN_MEDIA.items():
        make_missing(folder, name, lambda part: write(part) or True)
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        print("no ffmpeg: the demo's media links will not play", file=sys.stderr)
        return
    for name, arguments in MEDIA_FILES.items():
        make_missing(folder, name, lambda part: subprocess.call(
            [ffmpeg, "-nostdin", "-v", "error", "-y"] + arguments + [part]) == 0)


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "TidelarkDemo/1.0"

    def answer(self, with_body):
        path = self.path.split("?", 1)[0]
        body, kind = None, None
        if path == "/newarrivals.xml":
            body, kind = feed_bytes("newarrivals.xml", self.server.server_port), "text/xml"
        elif path.startswith("/feeds/"):
            body, kind = feed_bytes(path[len("/feeds/"):], self.server.server_port), "text/xml"
        elif path.startswith("/pictures/") and path.endswith(".bmp"):
            body, kind = pictures.render(path[len("/pictures/"):-len(".bmp")]), "image/bmp"
        elif path.startswith("/media/"):
            body, kind = media_bytes(self.server.media, path[len("/media/"):])
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", STARTED)
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def radio(self):
        """The radio as a SHOUTcast server sends it, paced at its bit rate and 2 s ahead."""
        audio, _ = media_bytes(self.server.media, "radio.mp3")
        if audio is None:
            self.send_error(404)
            return
        self.wfile.write(("ICY 200 OK\r\nicy-name:Tidemachi Radio\r\nicy-br:128\r\n"
                          "icy-metaint:%d\r\n\r\n" % RADIO_METAINT).encode("ascii"))
        started = time.time()
        sent = blocks = 0
        while time.time() - started < RADIO_LISTEN_SECONDS:
            for offset in range(0, len(audio), RADIO_METAINT):
                piece = audio[offset:offset + RADIO_METAINT]
                if len(piece) < RADIO_METAINT:  # the programme starts again within the interval
                    piece += audio[:RADIO_METAINT - len(piece)]
                title = RADIO_TITLES[(blocks // RADIO_TITLE_BLOCKS) % len(RADIO_TITLES)]
                text = ("StreamTitle='%s';" % title).encode("cp932")
                length = (len(text) + 15) // 16
                self.wfile.write(piece + bytes([length]) + text.ljust(length * 16, b"\0"))
                sent += len(piece)
                blocks += 1
                ahead = sent * 8 / 128000 - (time.time() - started) - 2
                if ahead > 0:
                    time.sleep(ahead)

    def do_GET(self):
        if self.path.split("?", 1)[0] == RADIO_PATH:
            try:
                self.radio()
            except OSError:
                pass  # the listener went
            return
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)

    def log_message(self, format, *args):
        if self.server.verbose:
            sys.stderr.write("[demo server] %s\n" % (format % args))


def allow_demo_media(ini_path):
    """Settings of an earlier demo run point at the demo server but lack the media setting."""
    with open(ini_path, "rb") as f:
        text = f.read()
    if b"LoopbackMedia=" in text or not re.search(rb"NewArrivalsFeed=http://127\.0\.0\.1:", text):
        return
    text = re.sub(rb"\[Services\]\r?\n", lambda m: m.group(0) + b"LoopbackMedia=1\r\n", text, count=1)
    with open(ini_path, "wb") as f:
        f.write(text)
    print("allowed the demo's media in %s" % ini_path)


def prepare(folder, port):
    """The program reads its service settings and its favourites from its own folder."""
    ini_path = os.path.join(folder, "tidelark.ini")
    if not os.path.exists(ini_path):
        # The demo's media are served on this machine, which feeds may not point at otherwise.
        with open(ini_path, "wb") as f:
            f.write(("[Services]\r\nNewArrivalsFeed=%s/newarrivals.xml\r\nLoopbackMedia=1\r\n"
                     % base_address(port)).encode("ascii"))
        print("wrote %s" % ini_path)
    else:
        allow_demo_media(ini_path)
    make_media(os.path.join(folder, MEDIA_FOLDER))
    name, feed = FIRST_FAVORITE
    url = base_address(port) + feed
    favorites_path = os.path.join(folder, "favorite.rsssite")
    held = b""
    if os.path.exists(favorites_path):
        with open(favorites_path, "rb") as f:
            held = f.read()
    if ("\t%s\t" % url).encode("ascii") in held:
        return
    epoch = "1970/01/01 00:00:00"
    # The site-list line: 13 TAB-separated fields, Shift-JIS, CR LF.
    fields = ["0", name, url, name + ".rssitem", epoch, epoch, "808080", "-1", "0", "0", "0", "", "0"]
    with open(favorites_path, "ab") as f:
        if held and not held.endswith(b"\n"):
            f.write(b"\r\n")
        f.write(("\t".join(fields) + "\r\n").encode("cp932"))
    print("added the demo favourite to %s" % favorites_path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8642)
    parser.add_argument("--prepare", metavar="DIR")
    parser.add_argument("--media", metavar="DIR", help="serve the media files of DIR under /media/")
    parser.add_argument("--lifetime", type=float, help="stop after this many seconds")
    parser.add_argument("--verbose", action="store_true", help="log every request")
    args = parser.parse_args()
    if args.prepare:
        prepare(args.prepare, args.port)
        return
    server = http.server.ThreadingHTTPServer((HOST, args.port), Handler)
    server.daemon_threads = True
    server.verbose = args.verbose
    server.media = args.media
    if args.lifetime:
        threading.Timer(args.lifetime, server.shutdown).start()
    print("demo feeds on %s/newarrivals.xml" % base_address(server.server_port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    server.server_close()


if __name__ == "__main__":
    main()
