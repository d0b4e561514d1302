#!/usr/bin/python3
"""A page program that runs the real one and can send its page into a script
that never ends, put as brivola-webview beside a copy of brivola by the
whole-program tests. It starts the real brivola-webview named by
$REAL_WEBVIEW in its own process group, which brivola ends as a whole, and
passes the page stream (descriptor 3, shell/page_wire.hpp) through both ways. On
SIGUSR1 it hands the page a script that loops for ever, between two frames
from brivola: the real web process then spins on its processor and no longer
answers, while the program still does.
"""

import os
import selectors
import signal
import socket
import struct
import sys

STREAM = 3
RUN_SCRIPT = 1
LOOP = b"for (;;) {}"

asked = False


def on_usr1(_signal, _frame):
    global asked
    asked = True


def send(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def main():
    signal.signal(signal.SIGUSR1, on_usr1)
    ours, theirs = socket.socketpair()
    real = os.posix_spawn(
        os.environ["REAL_WEBVIEW"], [os.environ["REAL_WEBVIEW"]], os.environ,
        file_actions=[(os.POSIX_SPAWN_DUP2, theirs.fileno(), STREAM)])
    theirs.close()
    program = ours.fileno()
    selector = selectors.DefaultSelector()
    selector.register(STREAM, selectors.EVENT_READ)
    selector.register(program, selectors.EVENT_READ)
    # What brivola sent, passed on a whole frame at a time so that the loop
    # goes in between two.
    pending = b""
    global asked
    while True:
        for key, _ in selector.select(timeout=0.2):
            data = os.read(key.fd, 65536)
            if not data:
                # Either end closed: the other learns it, and the program's
                # end is this one's.
                ours.shutdown(socket.SHUT_RDWR)
                os.close(STREAM)
                _, status = os.waitpid(real, 0)
                return os.waitstatus_to_exitcode(status) % 256
            if key.fd == program:
                send(STREAM, data)
                continue
            pending += data
            while len(pending) >= 4 and len(pending) >= 4 + struct.unpack_from("<I", pending)[0]:
                size = 4 + struct.unpack_from("<I", pending)[0]
                send(program, pending[:size])
                pending = pending[size:]
        if asked and not pending:
            asked = False
            send(program, struct.pack("<I", 1 + 4 + len(LOOP)) + bytes([RUN_SCRIPT]) +
                 struct.pack("<I", len(LOOP)) + LOOP)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (BrokenPipeError, ConnectionResetError):
        sys.exit(0)
