#!/usr/bin/python3
"""A page program that misbehaves, put as brivola-webview beside a copy of
brivola by the whole-program tests. It speaks the page stream on descriptor 3
(shell/page_wire.hpp) the way the test asks: each start appends a line to
$FAKE_PAGE_DIR/starts and takes the line of that number from
$FAKE_PAGE_DIR/modes (past the last line, "quiet"):

  exit1            ends at once with status 1, as a program that cannot start
  bad-ids          sends Accessible frames whose ids are not "bus name:object path"
  flood PATH N     asks N times for the file PATH and never reads the answers
  huge             sends one frame of 60 MB
  quiet            says its document loaded, then answers nothing but the checks

Whatever the mode, once it reads its stream it answers the window's checks
(Ping, and the Query its web process would answer), as a program that still
runs does: what it does wrong is what its mode says, never a stuck page.
"""

import os
import struct
import sys
import time

STREAM = 3
QUERY, SERVE, LOADED, QUERY_RESULT, ACCESSIBLE, PING, PONG = 2, 6, 9, 10, 11, 12, 13


def frame(kind, body=b""):
    return struct.pack("<I", len(body) + 1) + bytes([kind]) + body


def text(value):
    data = value.encode("utf-8", "surrogateescape") if isinstance(value, str) else value
    return struct.pack("<I", len(data)) + data


def send(data):
    view = memoryview(data)
    while view:
        view = view[os.write(STREAM, view):]


def read_until_end():
    buffer = b""
    while chunk := os.read(STREAM, 65536):
        buffer += chunk
        while len(buffer) >= 4 and len(buffer) >= 4 + struct.unpack_from("<I", buffer)[0]:
            size = struct.unpack_from("<I", buffer)[0]
            kind, body, buffer = buffer[4], buffer[5:4 + size], buffer[4 + size:]
            if kind == PING:
                send(frame(PONG, body[:8]))
            elif kind == QUERY:
                send(frame(QUERY_RESULT, body[:8] + b"\0"))


def main():
    folder = os.environ["FAKE_PAGE_DIR"]
    with open(os.path.join(folder, "starts"), "a+") as starts:
        starts.write(f"{os.getpid()}\n")
        starts.flush()
        starts.seek(0)
        number = len(starts.read().splitlines())
    try:
        with open(os.path.join(folder, "modes")) as modes:
            lines = modes.read().splitlines()
    except FileNotFoundError:
        lines = []
    words = (lines[number - 1] if number <= len(lines) else "quiet").split()
    mode = words[0]
    if mode == "exit1":
        print("fake brivola-webview: cannot start", file=sys.stderr)
        return 1
    if mode == "bad-ids":
        for bad in ["x:y", ":1.7", "", ":1.7:/a/", "org.a:/a b", "a" * 300 + ".b:/", "\xff:/"]:
            send(frame(ACCESSIBLE, text(bad)))
    elif mode == "flood":
        path, count = words[1], int(words[2])
        try:
            for number in range(count):
                send(frame(SERVE, struct.pack("<Q", number + 1) + text(path)))
        except OSError:
            pass  # ended by the other side: stays, as a stuck program would
        while True:
            time.sleep(60)
    elif mode == "huge":
        send(struct.pack("<I", 60 << 20) + bytes([1]) + b"\0" * ((60 << 20) - 1))
    else:
        send(frame(LOADED))
    read_until_end()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (BrokenPipeError, ConnectionResetError):
        sys.exit(0)  # the other side ended the stream
