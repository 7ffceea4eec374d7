#!/usr/bin/env python3
"""The two builds' log panes after one scripted run, compared byte for byte.

    logs_compared.py --linux-ostrevan BIN --linux-pelluric BIN
                     --windows-ostrevan EXE --windows-pelluric EXE
                     --wine-prefix DIR --source REPO

The same run goes through each build on a display of its own: Ostrevan is
started, 63 clients come one after another with chunks that hold every byte
value, a 64th is turned away, some leave (one with a reset), Stop, Štart
and one more client; Pelluric is sent a message by the user, and its peer
answers it with the same bytes and then with chunks of every byte value,
lone CR, lone LF, CR LF and NUL among them, then goes. Both panes of both
builds are read as a user copies them, and compared with the client numbers
mapped (each build numbers its connections its own way). Any difference that
is not one of KNOWN, each with its reason, fails. Exit status 0 passes, 1
fails, 77 skips.
"""

import argparse
import difflib
import itertools
import os
import re
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e import (CONNECTED, CONNECT_FAILED, Programs, check, connect_client_to,  # noqa: E402
                 free_port, outcome, receive, start_server_on)
from xsession import Failure, wait_until  # noqa: E402

# Every byte value but NUL in the replies Pelluric logs; NUL ends the text
# of a reply, so it comes in chunks of its own.
CLIENT_CHUNKS = [
    bytes(range(1, 128)),                 # controls, lone LF (0x0A) and lone CR (0x0D) apart
    bytes(range(128, 256)),               # the upper half, the bytes CP1250 leaves undefined too
    b"jeden\rdva\ntri\r\nstyri",          # lone CR, lone LF, CR LF
    b"pred\x00po",                        # NUL cuts the text
    b"\x00",                              # nothing but NUL
    b"\r\n",                              # nothing but a line break
]

def lone_breaks_as_linux_shows_them(text):
    """A copy of the Windows pane as the Linux one gives it: each lone CR a line break.

    A copy leaves the Windows build as X text, where wine writes a line
    break (CR LF) as LF, and a lone LF as itself: the two look alike there.
    A lone CR it keeps, where the Linux build has made it a line break.
    """
    return re.sub(r"\r(?!\n)", "\n", text)


# The differences between the builds that are known, each with its reason:
# (name, reason, how the Linux build shows a text of the Windows build's pane).
# A pane's difference must be wholly one of them; one not seen any more is
# reported, so that it can go.
KNOWN = [
    ("lone breaks",
     "the Linux edit control turns a lone CR or a lone LF into a line break, where the "
     "platform's keeps each as a character of its line (a copy shows it for the CR: wine "
     "writes a lone LF and a line break alike); goes when the Linux edit keeps them",
     lone_breaks_as_linux_shows_them),
]


def mapped_numbers(text):
    """The text with each connection's client number replaced by its order of arrival.

    A number belongs to a connection from its "sa pripojil" line on; the
    Windows build gives a closed socket's number out again at once, the
    Linux build only after many others, so the numbers are the builds' own.
    """
    seen = {}
    count = [0]

    def rename(match):
        number = match.group(1)
        if match.group(2) == " sa pripojil":
            count[0] += 1
            seen[number] = f"<{count[0]}>"
        return "Klient č." + seen.get(number, f"<?{number}>") + match.group(2)

    return re.sub(r"Klient č\.(-?\d+)( sa pripojil| sa odpojil| poslal dáta)", rename, text)


def read_pane(window, control):
    """The pane's whole text as a copy gives it, unchanged (CR LF kept)."""
    session = window.session
    session.note_clipboard()
    window.click(control)
    for keys in ("ctrl+Home", "ctrl+shift+End", "ctrl+c"):
        session.xdotool("key", "--clearmodifiers", keys)
    return wait_until("the copied text on the clipboard", session.read_clipboard, 5.0, 0.05)


def server_run(programs, session):
    """The server's part of the run; the text of its log pane."""
    ostrevan = programs.start_ostrevan(session)
    ostrevan.main.move(0, 0)
    port = free_port()
    start_server_on(ostrevan, port)
    every_byte = bytes(range(256))
    clients = []
    for i in range(63):
        sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        # A chunk a client, each a different piece of every byte value, the
        # lone breaks, CR LF and NUL among them; reversed whole.
        chunk = (every_byte[i * 4 % 256:] + every_byte)[:1 + i * 16 % 1024]
        sock.sendall(chunk)
        check(receive(sock, len(chunk)) == chunk[::-1], f"client {i}: the reply is wrong")
        clients.append(sock)
    with socket.create_connection(("127.0.0.1", port), timeout=10) as extra:
        extra.settimeout(5.0)
        check(extra.recv(16) == b"", "the 64th client was not turned away")
    # Some leave, one at a time so that both builds log them in this order.
    for sock in (clients.pop(5), clients.pop(20), clients.pop(40)):
        sock.close()
        time.sleep(0.4)
    gone = clients.pop(0)
    gone.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
    gone.close()
    time.sleep(0.4)
    ostrevan.main.click("IDC_STOP")
    for sock in clients:
        sock.settimeout(5.0)
        try:
            check(sock.recv(16) == b"", "a client was not closed by Stop")
        except ConnectionResetError:
            pass
        sock.close()
    ostrevan.main.click("IDC_START")
    wait_until("Ostrevan to listen again", lambda: _listening(port), 10.0, 0.2)
    with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
        sock.sendall(b"\r\n\x00znova\n\r")
        check(receive(sock, 9) == b"\r\n\x00znova\n\r"[::-1], "no answer after Start")
    time.sleep(0.5)
    return read_pane(ostrevan.main, "IDC_SERVER_LOG")


def _listening(port):
    with socket.socket() as probe:
        probe.settimeout(1.0)
        return probe.connect_ex(("127.0.0.1", port)) == 0


def client_run(programs, session):
    """The client's part of the run against a peer that answers with the same bytes."""
    pelluric = programs.start_pelluric(session)
    pelluric.main.move(600, 0)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(10.0)
    peer_done = threading.Event()
    faults = []

    def peer():
        try:
            conn, _ = listener.accept()
            with conn:
                conn.settimeout(15.0)
                conn.sendall(conn.recv(1024))  # the user's message, back as it came
                for chunk in CLIENT_CHUNKS:
                    # One read is one line: let each chunk come on its own.
                    time.sleep(0.5)
                    conn.sendall(chunk)
                time.sleep(0.5)
        except OSError as error:
            faults.append(f"the peer: {error}")
        finally:
            listener.close()
            peer_done.set()

    thread = threading.Thread(target=peer, daemon=True)
    thread.start()
    connect_client_to(pelluric, listener.getsockname()[1])
    pelluric.main.wait_for_lines("IDC_CLIENT_LOG", [CONNECTED])
    pelluric.main.type_into("IDC_MESSAGE", "ahoj šťastný ľad")
    pelluric.main.click("IDC_SEND")
    check(peer_done.wait(30.0), "the peer did not finish")
    check(not faults, "; ".join(faults))
    wait_until("the loss in the log",
               lambda: CONNECT_FAILED in pelluric.main.read_text("IDC_CLIENT_LOG"), 10.0, 0.3)
    # Before the next attempt 5 s later: no more lines.
    pelluric.main.click("IDC_DISCONNECT")
    time.sleep(0.5)
    return read_pane(pelluric.main, "IDC_CLIENT_LOG")


def scripted_run(programs):
    with programs.session() as session:
        server = server_run(programs, session)
        client = client_run(programs, session)
    return {"Ostrevan": mapped_numbers(server), "Pelluric": client}


def lines_apart(a, b):
    """How many lines of two texts differ, position by position."""
    return sum(x != y for x, y in itertools.zip_longest(a.split("\n"), b.split("\n")))


def compare(linux, windows):
    """The panes' differences beyond the known ones; the known ones that were seen."""
    faults, seen = [], []
    for pane in ("Ostrevan", "Pelluric"):
        got, want = linux[pane], windows[pane]
        # A known difference is a way the Linux build shows what the Windows
        # build shows: applied to the Windows text, it is kept where it
        # brings it nearer to the Linux one.
        for name, _, transform in KNOWN:
            changed = transform(want)
            if lines_apart(changed, got) < lines_apart(want, got):
                seen.append(f"{pane}: {name}")
                want = changed
        if got != want:
            diff = difflib.unified_diff([repr(line) for line in windows[pane].split("\n")],
                                        [repr(line) for line in got.split("\n")],
                                        "Windows", "Linux", lineterm="", n=1)
            faults.append(f"{pane}'s log differs:\n" + "\n".join(diff))
    return faults, seen


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("--linux-ostrevan", "--linux-pelluric", "--windows-ostrevan",
                 "--windows-pelluric", "--wine-prefix", "--source"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()

    def build(ostrevan, pelluric, prefix):
        return Programs(argparse.Namespace(ostrevan=ostrevan, pelluric=pelluric,
                                           wine_prefix=prefix, source=args.source))

    def run():
        started = time.monotonic()
        # The builds side by side, each on its own display: the Windows one
        # takes most of the time waiting on wine.
        runs = {}

        def run_build(name, programs):
            try:
                runs[name] = scripted_run(programs)
            except BaseException as error:  # noqa: BLE001 - handed to the main thread
                runs[name] = error

        threads = [threading.Thread(target=run_build, args=(name, programs)) for name, programs in [
            ("Linux", build(args.linux_ostrevan, args.linux_pelluric, None)),
            ("Windows", build(args.windows_ostrevan, args.windows_pelluric, args.wine_prefix))]]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for name in ("Linux", "Windows"):
            if isinstance(runs[name], BaseException):
                raise runs[name]
        linux, windows = runs["Linux"], runs["Windows"]
        faults, seen = compare(linux, windows)
        for pane in linux:
            print(f"{pane}: {len(linux[pane])} characters copied on Linux, "
                  f"{len(windows[pane])} on Windows")
        for name, reason, _ in KNOWN:
            where = [s.split(":")[0] for s in seen if s.endswith(": " + name)]
            print(f"known difference '{name}': "
                  + (f"seen in {', '.join(where)}" if where else "not seen any more (it can go)")
                  + f"; {reason}")
        print(f"both runs in {time.monotonic() - started:.0f} s")
        if faults:
            raise Failure("\n".join(faults))

    return outcome(run, "the two builds' logs are the same but for the known differences")

if __name__ == "__main__":
    sys.exit(main())
