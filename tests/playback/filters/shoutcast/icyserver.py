#!/usr/bin/env python3
"""A loopback SHOUTcast (ICY) server for the SHOUTcast source's tests and the demo: it serves an MP3
file (made by ffmpeg) with a metadata block after every interval of audio, each block naming the
next title ("Song 1", "Song 2", ...), and it plays the hostile servers the source must survive.

  icyserver.py --folder DIR --mp3 NAME [--port N] [--port-file F] [--lifetime S] [--connections N]

The request's path chooses the behaviour: /<behaviour>[/<key>=<value>...]/<anything>
  stream      ICY 200 OK, icy-br (br=, default --bitrate), icy-metaint (mi=, default 8192; mi=0:
              none; mt=TEXT: the header as written and no blocks), the MP3 file (file=NAME of the folder, default --mp3) once; loop=1: again and
              again until the connection's time is up; pace=1: at the bit rate, 2 s ahead;
              once=1: only the path's first connection is answered, later ones hear nothing
  reset-ua    resets a request that carries a User-Agent line; serves the others as "stream" does
  http10      answers HTTP/1.0 200 OK with the ICY headers and the audio
  nobr        ICY 200 OK without icy-br
  silent      accepts and says nothing
  endless     ICY 200 OK and then header lines without end
  hugemeta    icy-metaint:2147483647
  garbage     good headers, then bytes that hold no frame
  quit        stops the server
Every connection ends after --connection-time seconds, the server after --lifetime seconds or
--connections connections, whichever comes first."""

import argparse
import os
import random
import socket
import struct
import sys
import threading
import time

HOST = "127.0.0.1"


def parse_request(conn, deadline):
    data = b""
    while b"\r\n\r\n" not in data and len(data) < 16384 and time.time() < deadline:
        try:
            chunk = conn.recv(4096)
        except socket.timeout:
            continue
        if not chunk:
            break
        data += chunk
    lines = data.decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    path = parts[1] if len(parts) > 1 else "/"
    headers = [line.split(":", 1)[0].strip().lower() for line in lines[1:] if ":" in line]
    return path, headers


def options_of(path):
    segments = [s for s in path.split("/") if s]
    behaviour = segments[0] if segments else "stream"
    options = dict(s.split("=", 1) for s in segments[1:] if "=" in s)
    return behaviour, options


def metadata_block(title):
    text = ("StreamTitle='%s';" % title).encode("latin-1")
    length = (len(text) + 15) // 16
    return bytes([length]) + text.ljust(length * 16, b"\0")


class Server:
    def __init__(self, args):
        self.files = {}
        for name in os.listdir(args.folder):
            if name.endswith(".mp3"):
                with open(os.path.join(args.folder, name), "rb") as f:
                    self.files[name] = f.read()
        self.default = args.mp3
        self.bitrate = args.bitrate
        self.seen = {}
        self.seen_lock = threading.Lock()
        self.connection_time = args.connection_time
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((HOST, args.port))
        self.listener.listen(16)
        self.listener.settimeout(0.5)
        self.stopping = threading.Event()

    def send_audio(self, conn, audio, metaint, loop, pace, bitrate, deadline):
        title = 0
        since = 0
        started = time.time()
        sent = 0
        while not self.stopping.is_set() and time.time() < deadline:
            for offset in range(0, len(audio), 4096):
                piece = audio[offset:offset + 4096]
                while piece:
                    if time.time() >= deadline or self.stopping.is_set():
                        return
                    take = len(piece) if metaint == 0 else min(len(piece), metaint - since)
                    conn.sendall(piece[:take])
                    piece = piece[take:]
                    since += take
                    sent += take
                    if metaint and since == metaint:
                        title += 1
                        conn.sendall(metadata_block("Song %d" % title))
                        since = 0
                    if pace:
                        ahead = sent * 8 / (bitrate * 1000) - (time.time() - started) - 2
                        if ahead > 0:
                            time.sleep(ahead)
            if not loop:
                return

    def hear_nothing(self, conn, deadline):
        while time.time() < deadline and not self.stopping.is_set():
            try:
                if not conn.recv(1024):
                    break
            except socket.timeout:
                pass

    def serve(self, conn):
        deadline = time.time() + self.connection_time
        conn.settimeout(1)
        try:
            path, headers = parse_request(conn, deadline)
            behaviour, options = options_of(path)
            metaint = int(options.get("mi", "8192"))
            br = options.get("br", str(self.bitrate))
            audio = self.files.get(options.get("file", self.default), b"")
            loop, pace = options.get("loop") == "1", options.get("pace") == "1"
            with self.seen_lock:
                self.seen[path] = self.seen.get(path, 0) + 1
                later = self.seen[path] > 1
            send_audio = lambda mi: self.send_audio(conn, audio, mi, loop, pace, int(br), deadline)
            icy = "ICY 200 OK\r\nicy-name:Tidelark loopback\r\nicy-br:%s\r\n" % br
            if "mt" in options:  # an interval as written, with audio that has no blocks
                icy += "icy-metaint:%s\r\n" % options["mt"]
                metaint = 0
            elif metaint:
                icy += "icy-metaint:%d\r\n" % metaint
            icy += "\r\n"
            if behaviour == "quit":
                self.stopping.set()
            elif (behaviour == "reset-ua" and "user-agent" in headers) or (options.get("once") == "1" and later):
                if behaviour != "reset-ua":
                    self.hear_nothing(conn, deadline)
                # An RST instead of a FIN: the client sees its connection reset.
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            elif behaviour in ("stream", "reset-ua"):
                conn.sendall(icy.encode("ascii"))
                send_audio(metaint)
            elif behaviour == "http10":
                conn.sendall(("HTTP/1.0 200 OK\r\n" + icy.split("\r\n", 1)[1]).encode("ascii"))
                send_audio(metaint)
            elif behaviour == "nobr":
                conn.sendall(b"ICY 200 OK\r\nicy-metaint:8192\r\n\r\n")
                send_audio(8192)
            elif behaviour == "silent":
                self.hear_nothing(conn, deadline)
            elif behaviour == "endless":
                conn.sendall(b"ICY 200 OK\r\nicy-br:128\r\n")
                while time.time() < deadline and not self.stopping.is_set():
                    conn.sendall(b"x-filler:" + b"a" * 100 + b"\r\n")
            elif behaviour == "hugemeta":
                conn.sendall(b"ICY 200 OK\r\nicy-br:128\r\nicy-metaint:2147483647\r\n\r\n")
                send_audio(0)
            elif behaviour == "garbage":
                conn.sendall(icy.encode("ascii"))
                noise = random.Random(1)
                while time.time() < deadline and not self.stopping.is_set():
                    # Bytes below 0xE0 never start a frame header's second byte after 0xFF.
                    conn.sendall(bytes(noise.randrange(0, 0xFF) for _ in range(4096)))
        except OSError:
            pass
        finally:
            conn.close()

    def run(self, lifetime, connections):
        ends = time.time() + lifetime
        served = 0
        while time.time() < ends and served < connections and not self.stopping.is_set():
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            served += 1
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()
        self.stopping.set()
        self.listener.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--folder", required=True, help="the MP3 files served")
    parser.add_argument("--mp3", required=True, help="the file served unless the path names one")
    parser.add_argument("--bitrate", type=int, default=128, help="kbit/s announced and paced at")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", help="written with the port once the server listens")
    parser.add_argument("--lifetime", type=float, default=120)
    parser.add_argument("--connections", type=int, default=100)
    parser.add_argument("--connection-time", type=float, default=30)
    args = parser.parse_args()
    server = Server(args)
    port = server.listener.getsockname()[1]
    if args.port_file:
        with open(args.port_file + ".part", "w") as f:
            f.write("%d\n" % port)
        os.replace(args.port_file + ".part", args.port_file)
    print("icy server on http://%s:%d/" % (HOST, port), flush=True)
    server.run(args.lifetime, args.connections)


if __name__ == "__main__":
    sys.exit(main())
