#!/usr/bin/env python3
"""Runs the update-chain end-to-end test: starts the demo feed server on a free port of
127.0.0.1 for a bounded time, hands its address to the test program, and stops it after.

  updatechain_e2e.py SERVER WINE TEST_EXE [gtest arguments...]"""

import os
import re
import subprocess
import sys


def main():
    server_script, wine, test_exe = sys.argv[1:4]
    server = subprocess.Popen([sys.executable, server_script, "--port", "0", "--lifetime", "600"],
                              stdout=subprocess.PIPE, text=True)
    try:
        found = re.search(r"(http://127\.0\.0\.1:\d+)/", server.stdout.readline())
        if not found:
            print("the demo feed server did not start", file=sys.stderr)
            return 1
        env = dict(os.environ, TIDELARK_E2E_FEEDS=found.group(1))
        return subprocess.call([wine, test_exe] + sys.argv[4:], env=env, timeout=500)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
