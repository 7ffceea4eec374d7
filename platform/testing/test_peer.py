#!/usr/bin/env python3
"""A TCP peer that the client engine's tests drive line by line over stdin.

Usage: test_peer.py [PORT [BACKLOG [RCVBUF]]]   (port 0 or none: any free one
                                        on 127.0.0.1; backlog 8 unless given;
                                        RCVBUF, when given and not 0, the
                                        receive buffer of every connection it
                                        accepts)

Prints "PORT n" once it listens on 127.0.0.1. Then one command a line, each
answered with one line:
  accept MS      waits up to MS ms for a connection: "OK" or "TIMEOUT"
  send HEX       sends the bytes in one call: "OK"
  read MS        collects bytes until MS ms pass without any, or the other
                 end closes: "DATA HEX" (HEX empty when nothing came), then
                 " EOF" appended when the other end closed
  close          closes the connection: "OK"
  stop           closes the connection and the listener: "OK"
"send" and "read" without a connection answer "ERROR no connection". It
ends at the end of its input, and after 300 s in any case.
"""

import select
import signal
import socket
import sys

signal.alarm(300)

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
if len(sys.argv) > 3 and int(sys.argv[3]) > 0:
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, int(sys.argv[3]))
listener.bind(("127.0.0.1", int(sys.argv[1]) if len(sys.argv) > 1 else 0))
listener.listen(int(sys.argv[2]) if len(sys.argv) > 2 else 8)
connection = None


def answer(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def read_until_quiet(quiet_ms):
    # One growing buffer: megabytes come in small pieces.
    data = bytearray()
    closed = False
    while True:
        ready, _, _ = select.select([connection], [], [], quiet_ms / 1000.0)
        if not ready:
            break
        try:
            chunk = connection.recv(65536)
        except OSError:
            chunk = b""
        if not chunk:
            closed = True
            break
        data += chunk
    return "DATA " + data.hex() + (" EOF" if closed else "")


def close_connection():
    global connection
    if connection is not None:
        connection.close()
        connection = None


answer("PORT %d" % listener.getsockname()[1])
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    command = words[0]
    if command in ("send", "read") and connection is None:
        answer("ERROR no connection")
    elif command == "accept":
        ready, _, _ = select.select([listener], [], [], int(words[1]) / 1000.0)
        if ready:
            close_connection()
            connection, _ = listener.accept()
            answer("OK")
        else:
            answer("TIMEOUT")
    elif command == "send":
        connection.sendall(bytes.fromhex(words[1] if len(words) > 1 else ""))
        answer("OK")
    elif command == "read":
        answer(read_until_quiet(int(words[1])))
    elif command == "close":
        close_connection()
        answer("OK")
    elif command == "stop":
        # The listener first: a client that sees its connection end and
        # connects again at once must find nobody listening.
        listener.close()
        close_connection()
        answer("OK")
    else:
        answer("ERROR unknown command " + command)
