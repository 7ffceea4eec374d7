#!/usr/bin/env python3
"""A client the project did not write, for the server's tests.

Usage: reversepeer.py PORT HEX...

Connects to 127.0.0.1:PORT and, for each HEX argument, sends those bytes in
one call and reads until as many bytes came back (or 5 s pass, or the server
closes), then prints the reply as one line of hex. Ends after 60 s in any case.
"""

import signal
import socket
import sys

signal.alarm(60)

with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5) as connection:
    for text in sys.argv[2:]:
        message = bytes.fromhex(text)
        connection.sendall(message)
        reply = b""
        try:
            while len(reply) < len(message):
                piece = connection.recv(len(message) - len(reply))
                if not piece:
                    break
                reply += piece
        except socket.timeout:
            pass
        print(reply.hex(), flush=True)
