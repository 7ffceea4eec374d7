#!/usr/bin/env python3
"""End-to-end cases: the real Ostrevan and Pelluric under Xvfb, driven like a user.

    e2e.py --ostrevan BIN --pelluric BIN --source REPO CASE

Each case gets its own X display. Peers on the network are Python sockets,
never the project's own code; every socket is on 127.0.0.1. Exit status 0
passes, 1 fails, 77 skips.
"""

import argparse
import json
import os
import pwd
import re
import socket
import stat
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from templates import read_templates  # noqa: E402
from xsession import Failure, Session, Skip, Wine, wait_until  # noqa: E402

# The log lines as the clipboard gives them back (UTF-8).
SERVER_STARTED = "Server spustený"
SERVER_STOPPED = "Server zastavený"
CLIENT_CONNECTED = "Klient č.{} sa pripojil"
CLIENT_DATA = "Klient č.{} poslal dáta"
CLIENT_DISCONNECTED = "Klient č.{} sa odpojil"
CONNECTED = "Pripojenie sa server úspešné."
CONNECT_FAILED = "Chyba spojenia alebo je server vypnutý."
REPLY = "Odpoveď od servera: [{}]"

# A key press that ends a program must end it this soon. The client's worker
# may sit in a 5-second pause then; a close that waited for it would miss this,
# while a loaded machine (or a sanitizer's exit checks) still fits.
CLOSE_WITHIN = 2.0
# Where no window manager runs, wine waits 2 s for one to withdraw each
# window it hides before it goes on, the closing main dialog's too.
WINE_WITHDRAW_WAIT = 2.0

PEER_TIMEOUT = 8.0


class Programs:
    """The two programs of one build: the Linux ones, or the Windows ones under Wine."""

    def __init__(self, args):
        self.ostrevan = args.ostrevan
        self.pelluric = args.pelluric
        self.wine = Wine(args.wine_prefix) if args.wine_prefix else None
        self.server_dialogs = read_templates(os.path.join(args.source, "server/res/ostrevan.rc"))
        self.client_dialogs = read_templates(os.path.join(args.source, "client/res/pelluric.rc"))

    def session(self, **options):
        """A session on which this build's programs run."""
        return Session(wine=self.wine, **options)

    def argv(self, binary):
        return self.wine.argv(binary) if self.wine else [binary]

    def start_ostrevan(self, session):
        return session.start(self.argv(self.ostrevan), "Ostrevan",
                             self.server_dialogs["IDD_OSTREVAN_DIALOG"])

    def start_pelluric(self, session):
        return session.start(self.argv(self.pelluric), "Pelluric",
                             self.client_dialogs["IDD_PELLURIC_DIALOG"])

    @property
    def close_within(self):
        return CLOSE_WITHIN + (WINE_WITHDRAW_WAIT if self.wine else 0.0)

    def linux_only(self, what):
        """Skips a case that tries what only the Linux build has."""
        if self.wine:
            raise Skip(f"{what}: the Linux build's own; the Windows build has no such thing")


def check(condition, message):
    if not condition:
        raise Failure(message)


def free_port():
    """A port nobody listens on right now (the kernel's choice)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listener():
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(PEER_TIMEOUT)
    return server


def receive(sock, count, timeout=PEER_TIMEOUT):
    """Exactly count bytes, then whatever else arrives in a short quiet spell."""
    data = b""
    deadline = time.monotonic() + timeout
    while len(data) < count:
        left = deadline - time.monotonic()
        check(left > 0, f"the peer got {data!r}, expected {count} bytes")
        sock.settimeout(left)
        try:
            chunk = sock.recv(4096)
        except socket.timeout:
            raise Failure(f"the peer got {data!r} in {timeout} s, expected {count} bytes") from None
        check(chunk, f"the connection closed after {data!r}")
        data += chunk
    sock.settimeout(0.5)
    try:
        data += sock.recv(4096)
    except socket.timeout:
        pass
    return data


def number_after_c(line, template):
    """The client number in a server line made from template, or None."""
    head, tail = template.split("{}")
    if line.startswith(head) and line.endswith(tail):
        number = line[len(head):len(line) - len(tail)]
        if number.lstrip("-").isdigit():
            return int(number)
    return None


def answer_box(program):
    """Answers the next error box with Enter; returns its picture.

    The box's text cannot be copied out of it, but two boxes that look the
    same pixel for pixel say the same thing.
    """
    box = program.wait_window("CHYBA")
    box.focus()
    # A box just mapped may not be painted yet: take the picture once it holds still.
    pictures = [box.pixels()]

    def steady():
        time.sleep(0.1)
        pictures.append(box.pixels())
        return pictures[-1] == pictures[-2]

    wait_until("the box to finish painting", steady, 3.0, 0)
    program.dismiss_box()
    return pictures[-1]


def check_mid_screen(session, window, slack=20):
    """The window's middle is the screen's, give or take a caption drawn outside it."""
    x, y, width, height = window.geometry()
    off = (x + width / 2 - session.width / 2, y + height / 2 - session.height / 2)
    check(abs(off[0]) <= slack and abs(off[1]) <= slack,
          f"the box at {(x, y, width, height)} is {off} px off the middle of the screen")


def start_server_on(ostrevan, port):
    main = ostrevan.main
    main.type_into("IDC_SERVER_IP", "127.0.0.1")
    main.type_into("IDC_SERVER_PORT", str(port))
    main.click("IDC_START")
    main.wait_for_lines("IDC_SERVER_LOG", [SERVER_STARTED])


def connect_client_to(pelluric, port):
    main = pelluric.main
    main.type_into("IDC_CLIENT_IP", "127.0.0.1")
    main.type_into("IDC_CLIENT_PORT", str(port))
    main.click("IDC_CONNECT")


# --------------------------------------------------------------------------


def port_7777_probe(patience=0.0):
    """Skips the case when something else listens on 7777 for patience seconds on end.

    Unit tests of the same suite prove the default port too, each for a moment.
    """
    deadline = time.monotonic() + patience
    while True:
        with socket.socket() as probe:
            probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                probe.bind(("127.0.0.1", 7777))
                return
            except OSError as error:
                if time.monotonic() >= deadline:
                    raise Skip(f"port 7777 is busy on this machine ({error}); "
                               "the default endpoint cannot be tried") from None
        time.sleep(0.2)


def wait_listening_on_7777(ostrevan):
    """Waits for "Server spustený"; skips if another program took 7777 meanwhile.

    Other test runs on this machine may try the default port at the same
    moment; Ostrevan then says in a box that it could not listen.
    """
    main = ostrevan.main

    def probe():
        if ostrevan.window_ids("CHYBA"):
            return "box"
        return "started" if main.read_lines("IDC_SERVER_LOG")[:1] == [SERVER_STARTED] else None

    if wait_until("Ostrevan to listen on 7777", probe, 8.0, 0.3) == "box":
        ostrevan.dismiss_box()
        port_7777_probe()
        raise Failure("Ostrevan could not listen on 127.0.0.1:7777, which is free")


def case_server_defaults(programs):
    """Empty fields: two boxes in order, then 127.0.0.1:7777 answers a foreign peer."""
    port_7777_probe(patience=15.0)

    with programs.session() as session:
        ostrevan = programs.start_ostrevan(session)
        main = ostrevan.main
        main.click("IDC_START")
        first_box = answer_box(ostrevan)
        second_box = answer_box(ostrevan)

        wait_listening_on_7777(ostrevan)
        check(main.read_text("IDC_SERVER_IP") == "127.0.0.1", "the address field was not filled in")
        check(main.read_text("IDC_SERVER_PORT") == "7777", "the port field was not filled in")
        check(not ostrevan.window_ids("CHYBA"), "a third box came up")

        payload = "ahoj čaká".encode("cp1250") + bytes([0, 1, 255])
        with socket.create_connection(("127.0.0.1", 7777), timeout=PEER_TIMEOUT) as peer:
            peer.sendall(payload)
            answer = receive(peer, len(payload))
            check(answer == payload[::-1], f"expected the bytes reversed, got {answer!r}")
            lines = main.wait_for_lines("IDC_SERVER_LOG", [
                SERVER_STARTED,
                lambda line: number_after_c(line, CLIENT_CONNECTED) is not None,
                lambda line: number_after_c(line, CLIENT_DATA) is not None])
        client = number_after_c(lines[1], CLIENT_CONNECTED)
        lines = main.wait_for_lines("IDC_SERVER_LOG", [
            SERVER_STARTED, CLIENT_CONNECTED.format(client), CLIENT_DATA.format(client),
            CLIENT_DISCONNECTED.format(client)])
        check(len(lines) == 4, f"unexpected extra lines: {lines!r}")
        main.key("Escape")
        ostrevan.wait_exit(programs.close_within)

        # Which box was which: with one field empty only its own box comes,
        # and only that field gets its default.
        port = str(free_port())
        for typed, expected_box, defaults in [
                (("IDC_SERVER_PORT", port), first_box, {"IDC_SERVER_IP": "127.0.0.1"}),
                (("IDC_SERVER_IP", "127.0.0.1"), second_box, {"IDC_SERVER_PORT": "7777"})]:
            ostrevan = programs.start_ostrevan(session)
            main = ostrevan.main
            main.type_into(*typed)
            main.click("IDC_START")
            box = answer_box(ostrevan)
            if "IDC_SERVER_PORT" in defaults:
                wait_listening_on_7777(ostrevan)
            main.wait_for_lines("IDC_SERVER_LOG", [SERVER_STARTED])
            check(box == expected_box, f"with only {typed[0]} filled in, the box differs "
                  "from the one shown in that place with both fields empty")
            check(not ostrevan.window_ids("CHYBA"), "a second box came up")
            for field, text in {**defaults, typed[0]: typed[1]}.items():
                shown = main.read_text(field)
                check(shown == text, f"{field} shows {shown!r}, expected {text!r}")
            main.key("Escape")
            ostrevan.wait_exit(programs.close_within)
        check(first_box != second_box, "the address box and the port box look the same")


def case_client_sends_slovak(programs):
    """Typed Slovak text reaches a foreign peer as CP1250 bytes; its reply is logged."""
    text = "čaká ľad"
    reply = "dobrý deň, ťava"
    with programs.session() as session, listener() as server:
        pelluric = programs.start_pelluric(session)
        main = pelluric.main
        connect_client_to(pelluric, server.getsockname()[1])
        peer, _ = server.accept()
        with peer:
            main.wait_for_lines("IDC_CLIENT_LOG", [CONNECTED])
            main.type_into("IDC_MESSAGE", text)
            main.click("IDC_SEND")
            expected = text.encode("cp1250")
            got = receive(peer, len(expected))
            check(got == expected, f"the peer got {got!r}, expected exactly {expected!r}")
            peer.sendall(reply.encode("cp1250"))
            main.wait_for_lines("IDC_CLIENT_LOG", [CONNECTED, REPLY.format(reply)])
            check(main.read_text("IDC_MESSAGE") == text, "the message field lost its text")


def case_client_and_server(programs):
    """Pelluric against Ostrevan: replies reversed; Stop is seen on both sides."""
    port = free_port()
    with programs.session() as session:
        ostrevan = programs.start_ostrevan(session)
        pelluric = programs.start_pelluric(session)
        # No window manager places them: put them side by side so every click
        # lands on the window it is meant for.
        ostrevan.main.move(0, 0)
        pelluric.main.move(ostrevan.main.geometry()[2] + 20, 0)

        start_server_on(ostrevan, port)
        connect_client_to(pelluric, port)
        client_log = pelluric.main.wait_for_lines("IDC_CLIENT_LOG", [CONNECTED])
        server_log = ostrevan.main.wait_for_lines("IDC_SERVER_LOG", [
            SERVER_STARTED, lambda line: number_after_c(line, CLIENT_CONNECTED) is not None])
        client = number_after_c(server_log[1], CLIENT_CONNECTED)

        expected = [CONNECTED]
        for text, reversed_text in [("ahoj", "joha"), ("šťastný ľad", "daľ ýntsaťš")]:
            pelluric.main.click("IDC_MESSAGE")
            session.xdotool("key", "--clearmodifiers", "ctrl+Home", "ctrl+shift+End", "BackSpace")
            session.type_text(text)
            pelluric.main.click("IDC_SEND")
            expected.append(REPLY.format(reversed_text))
            client_log = pelluric.main.wait_for_lines("IDC_CLIENT_LOG", expected)
        check(client_log == expected, f"unexpected client lines: {client_log!r}")
        ostrevan.main.wait_for_lines("IDC_SERVER_LOG", [
            SERVER_STARTED, CLIENT_CONNECTED.format(client),
            CLIENT_DATA.format(client), CLIENT_DATA.format(client)])

        ostrevan.main.click("IDC_STOP")
        server_log = ostrevan.main.wait_for_lines("IDC_SERVER_LOG", [
            SERVER_STARTED, CLIENT_CONNECTED.format(client),
            CLIENT_DATA.format(client), CLIENT_DATA.format(client), SERVER_STOPPED])
        pelluric.main.wait_for_lines("IDC_CLIENT_LOG", expected + [CONNECT_FAILED])
        # Clients closed by Stop leave without a disconnect line.
        check(server_log[4:] == [SERVER_STOPPED], f"unexpected server lines: {server_log!r}")


def case_long_log(programs):
    """The log keeps growing past the edit control's default limit of 30,000 characters."""
    port = free_port()
    chunks = 1400  # about 34,000 characters of log lines
    with programs.session() as session:
        ostrevan = programs.start_ostrevan(session)
        start_server_on(ostrevan, port)
        with socket.create_connection(("127.0.0.1", port), timeout=PEER_TIMEOUT) as peer:
            for i in range(chunks):
                # One chunk at a time: each reply is awaited, so each is a line.
                peer.sendall(b"%04d" % i)
                check(receive_exactly(peer, 4) == (b"%04d" % i)[::-1], f"chunk {i} came back wrong")
        lines = ostrevan.main.wait_for_lines("IDC_SERVER_LOG", [SERVER_STARTED], timeout=15.0)
        data = [line for line in lines if number_after_c(line, CLIENT_DATA) is not None]
        text = sum(len(line) + 2 for line in lines)
        check(len(data) == chunks and text > 30000,
              f"the log holds {len(data)} of {chunks} data lines ({text} characters)")


def control_pixels(window, control, inset=3):
    """The raw pixels of a control's part of the window's picture, its border left out."""
    ppm = window.pixels()
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", ppm)
    check(header, "the window's picture is not a PPM")
    width, height = int(header.group(1)), int(header.group(2))
    data = ppm[header.end():]
    x, y, w, h = window.template.controls[control]
    sx, sy = width / window.template.width, height / window.template.height
    left, right = round(x * sx) + inset, round((x + w) * sx) - inset
    top, bottom = round(y * sy) + inset, round((y + h) * sy) - inset
    return b"".join(data[(row * width + left) * 3:(row * width + right) * 3]
                    for row in range(top, bottom))


def case_log_painted(programs):
    """The log's picture follows its text: after each burst of lines the newest are on screen."""
    port = free_port()
    with programs.session() as session:
        ostrevan = programs.start_ostrevan(session)
        start_server_on(ostrevan, port)
        main = ostrevan.main
        # The caret away from the log, so that only its lines change its picture.
        main.click("IDC_SERVER_IP")
        pictures = [control_pixels(main, "IDC_SERVER_LOG")]
        # A new client a burst, the earlier ones kept (the platform gives a
        # closed one's number out again): its number makes the newest lines differ.
        peers = []
        try:
            for burst in range(3):
                peer = socket.create_connection(("127.0.0.1", port), timeout=PEER_TIMEOUT)
                peers.append(peer)
                for i in range(100):
                    peer.sendall(b"ab")
                    check(receive_exactly(peer, 2) == b"ba", f"burst {burst}: reply {i} was wrong")
                # The log may paint a little after its text changed, not later.
                time.sleep(0.5)
                pictures.append(control_pixels(main, "IDC_SERVER_LOG"))
        finally:
            for peer in peers:
                peer.close()
        unchanged = [i for i in range(1, len(pictures)) if pictures[i] == pictures[i - 1]]
        check(not unchanged, f"the log's picture did not change after bursts {unchanged}")


def receive_exactly(sock, count, timeout=PEER_TIMEOUT):
    """Exactly count bytes, nothing waited for beyond them."""
    data = b""
    sock.settimeout(timeout)
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        check(chunk, f"the connection closed after {data!r}")
        data += chunk
    return data


def _close_server_idle(programs, session):
    ostrevan = programs.start_ostrevan(session)
    ostrevan.main.click("IDC_SERVER_IP")
    return ostrevan, "Escape", None


def _close_server_running(programs, session):
    ostrevan = programs.start_ostrevan(session)
    start_server_on(ostrevan, free_port())
    ostrevan.main.click("IDC_SERVER_PORT")
    return ostrevan, "Return", None


def _close_server_enter_in_log(programs, session):
    ostrevan = programs.start_ostrevan(session)
    start_server_on(ostrevan, free_port())
    ostrevan.main.click("IDC_SERVER_LOG")
    return ostrevan, "Return", None


def _close_client_pausing(programs, session):
    # Nobody listens on the port: the attempt fails at once and the worker
    # pauses for 5 seconds before the next.
    pelluric = programs.start_pelluric(session)
    connect_client_to(pelluric, free_port())
    pelluric.main.wait_for_lines("IDC_CLIENT_LOG", [CONNECT_FAILED])
    pelluric.main.click("IDC_MESSAGE")
    return pelluric, "Escape", None


def _close_client_enter_in_message(programs, session):
    server = listener()
    pelluric = programs.start_pelluric(session)
    connect_client_to(pelluric, server.getsockname()[1])
    peer, _ = server.accept()
    server.close()
    pelluric.main.wait_for_lines("IDC_CLIENT_LOG", [CONNECTED])
    pelluric.main.type_into("IDC_MESSAGE", "ahoj")
    return pelluric, "Return", peer


def case_closing(programs):
    """Esc or Enter in a field ends the program promptly, whatever its worker does."""
    cases = [
        ("Ostrevan idle, Esc in the address field", _close_server_idle),
        ("Ostrevan serving, Enter in the port field", _close_server_running),
        ("Ostrevan serving, Enter in the log pane", _close_server_enter_in_log),
        ("Pelluric pausing between attempts, Esc in the message field", _close_client_pausing),
        ("Pelluric connected, Enter in the message field", _close_client_enter_in_message),
    ]
    failures = []
    for name, prepare in cases:
        try:
            with programs.session() as session:
                program, key, peer = prepare(programs, session)
                pressed = time.monotonic()
                session.xdotool("key", "--clearmodifiers", key)
                program.wait_exit(programs.close_within)
                took = time.monotonic() - pressed
                if peer is not None:
                    # Enter ends the program; it does not send the message.
                    with peer:
                        peer.settimeout(PEER_TIMEOUT)
                        rest = peer.recv(4096)
                        check(rest == b"", f"Enter sent {rest!r} before closing")
                print(f"ok: {name} ({took:.2f} s)")
        except Failure as error:
            failures.append(f"{name}: {error}")
    check(not failures, "\n".join(failures))


def wait_for_focus_back():
    """Gives a dialog time to take the focus back after a box has gone.

    Under wine that comes a moment later, once the X server has given the
    window its focus again, and nothing outside the program can see it
    happen without moving the focus itself: a bounded pause, generous for
    a loaded machine.
    """
    time.sleep(1.5)


def case_keyboard(programs):
    """Enter at start-up presses the first button; Tab walks the fields in template order back to it."""
    port = free_port()
    with programs.session() as session, listener() as server:
        # Right after start-up the first button in tab order, Pripojiť, has the
        # focus, and Enter presses it: its empty fields bring up their boxes.
        pelluric = programs.start_pelluric(session)
        # In a corner, so that a box centred over it would stand far from the
        # middle of the screen, where the platform puts a message box.
        pelluric.main.move(0, 0)
        # The pointer over the window: without a window manager, the X server
        # gives the focus back to the window under the pointer when a box
        # goes, and only then does wine give the dialog its focus again.
        x, y, width, height = pelluric.main.geometry()
        session.xdotool("mousemove", str(x + width // 2), str(y + height - 5))
        pelluric.main.key("Return")
        check_mid_screen(session, pelluric.wait_window("CHYBA"))
        pelluric.dismiss_box()
        pelluric.dismiss_box()
        check(pelluric.process.poll() is None, "Enter right after start-up ended Pelluric")
        # Pripojiť disabled itself: the box gave the focus to the address
        # field, the first control that can take it, with the caret where
        # the default was put in, at the start.
        wait_for_focus_back()
        session.xdotool("key", "x")
        shown = pelluric.main.read_text("IDC_CLIENT_IP")
        check(shown == "x127.0.0.1", f"a key typed after the boxes made the address {shown!r}")
        pelluric.main.key("alt+F4")
        pelluric.wait_exit(programs.close_within)

        ostrevan = programs.start_ostrevan(session)
        # Address, port, then around past the log and the disabled Stop to Štart.
        ostrevan.main.type_into("IDC_SERVER_IP", "127.0.0.1")
        session.xdotool("key", "Tab")
        session.type_text(str(port))
        session.xdotool("key", "Tab")
        session.xdotool("key", "Return")
        ostrevan.main.wait_for_lines("IDC_SERVER_LOG", [SERVER_STARTED])
        check(ostrevan.process.poll() is None, "Enter on Štart ended Ostrevan")
        ostrevan.main.key("Escape")
        ostrevan.wait_exit(programs.close_within)

        pelluric = programs.start_pelluric(session)
        # Address, port, log, message, then Pripojiť (Odpojiť and Odoslať are disabled).
        pelluric.main.type_into("IDC_CLIENT_IP", "127.0.0.1")
        session.xdotool("key", "Tab")
        session.type_text(str(server.getsockname()[1]))
        session.xdotool("key", "Tab", "Tab", "Tab")
        session.xdotool("key", "Return")
        peer, _ = server.accept()
        with peer:
            pelluric.main.wait_for_lines("IDC_CLIENT_LOG", [CONNECTED])
            check(pelluric.process.poll() is None, "Enter on Pripojiť ended Pelluric")


def about_title(program):
    return "About " + program.title


def open_about_box(program):
    """Alt+Space opens the system menu; its last entry is the About entry."""
    program.main.key("alt+space")
    # The menu takes the keyboard once it is up; keys sent earlier would be lost.
    time.sleep(0.5)
    program.session.xdotool("key", "--clearmodifiers", "Up")
    program.session.xdotool("key", "--clearmodifiers", "Return")
    return program.wait_window(about_title(program))


def case_about_box(programs):
    """The About entry of each system menu opens the About box; OK leaves the program running."""
    with programs.session() as session:
        for start in (programs.start_ostrevan, programs.start_pelluric):
            program = start(session)
            about = open_about_box(program)
            about.focus()
            session.xdotool("key", "--clearmodifiers", "Return")
            wait_until("the About box to close",
                       lambda: about.wid not in program.window_ids(about_title(program)), 5.0)
            check(program.process.poll() is None, f"{program.title} ended with its About box")
            program.main.key("Escape")
            program.wait_exit(programs.close_within)


def case_focus_kept(programs):
    """A button that disables itself takes the focus with it: keys go nowhere, Enter and Esc
    too; after a box the first control that can take the focus has it."""
    port = free_port()
    with programs.session() as session, listener() as server:
        ostrevan = programs.start_ostrevan(session)
        main = ostrevan.main
        main.type_into("IDC_SERVER_IP", "127.0.0.1")
        main.type_into("IDC_SERVER_PORT", str(port))
        main.click("IDC_START")  # it has the focus, then disables itself
        session.type_text("xyz")
        session.xdotool("key", "space")
        # No control has the focus now: Tab moves nothing, and Enter and Esc
        # do not end the program (its log would go with it).
        session.xdotool("key", "Tab", "Return", "Escape", "Tab", "space")
        time.sleep(0.5)
        check(ostrevan.process.poll() is None, "a key after Štart disabled itself ended Ostrevan")
        lines = main.wait_for_lines("IDC_SERVER_LOG", [SERVER_STARTED])
        check(lines == [SERVER_STARTED], f"keys after Štart reached the log: {lines!r}")
        for field, text in (("IDC_SERVER_IP", "127.0.0.1"), ("IDC_SERVER_PORT", str(port))):
            shown = main.read_text(field)
            check(shown == text, f"{field} shows {shown!r} after typing on the disabled Štart")
        main.key("Escape")
        ostrevan.wait_exit(programs.close_within)

        pelluric = programs.start_pelluric(session)
        main = pelluric.main
        connect_client_to(pelluric, server.getsockname()[1])
        session.type_text("abc")
        peer, _ = server.accept()
        with peer:
            main.wait_for_lines("IDC_CLIENT_LOG", [CONNECTED])
            shown = main.read_text("IDC_CLIENT_IP")
            check(shown == "127.0.0.1", f"typing after Pripojiť changed the address to {shown!r}")
            # Odpojiť enables Pripojiť and disables itself; Space there must not connect again.
            main.click("IDC_DISCONNECT")
            session.xdotool("key", "space")
            server.settimeout(1.5)
            try:
                again, _ = server.accept()
                again.close()
                raise Failure("Space after Odpojiť connected again")
            except socket.timeout:
                pass
        check(pelluric.process.poll() is None, "Pelluric ended")
        main.click("IDC_MESSAGE")
        main.key("Escape")
        pelluric.wait_exit(programs.close_within)

        # A box gives the focus back: Štart disabled itself, so the first
        # control in tab order that can take it has it, Stop, and Enter
        # presses it rather than ending the program.
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 0))
            holder.listen(1)
            ostrevan = programs.start_ostrevan(session)
            main = ostrevan.main
            main.type_into("IDC_SERVER_IP", "127.0.0.1")
            main.type_into("IDC_SERVER_PORT", str(holder.getsockname()[1]))
            main.click("IDC_START")
            answer_box(ostrevan)
            wait_for_focus_back()
            session.xdotool("key", "Return")
            time.sleep(0.5)
            check(ostrevan.process.poll() is None, "Enter after the box ended Ostrevan")
            # Stop was pressed: Štart is enabled again, and the port is still taken.
            main.click("IDC_START")
            answer_box(ostrevan)
            main.key("Escape")
            ostrevan.wait_exit(programs.close_within)


def window_state(session, window):
    """The window manager's view of a window: its _NET_WM_STATE and WM_STATE."""
    net = session.run(["xprop", "-id", window.wid, "_NET_WM_STATE"], check=False)
    wm = session.run(["xprop", "-id", window.wid, "WM_STATE"], check=False)
    return net + wm


def active_window(session):
    """The window the window manager names as active (_NET_ACTIVE_WINDOW), or None."""
    out = session.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False)
    try:
        return int(out.rsplit("#", 1)[1].split(",")[0], 16)
    except (IndexError, ValueError):
        return None


def frame_extents(session, window):
    """The left and top widths of the frame the window manager drew round the window."""
    out = session.run(["xprop", "-id", window.wid, "_NET_FRAME_EXTENTS"])
    left, _, top, _ = (int(v) for v in out.split("=", 1)[1].split(","))
    return left, top


def fixed_size(session, window):
    """The size the window asks to keep (minimum and maximum alike), or None."""
    out = session.run(["xprop", "-id", window.wid, "WM_NORMAL_HINTS"])
    sizes = {}
    for line in out.splitlines():
        line = line.strip()
        for kind in ("minimum", "maximum"):
            if line.startswith(f"program specified {kind} size:"):
                w, h = line.split(":", 1)[1].split(" by ")
                sizes[kind] = (int(w), int(h))
    return sizes.get("minimum") if sizes.get("minimum") == sizes.get("maximum") else None


def open_our_menu(program, how):
    """Opens the program's own system menu; returns the popup's window."""
    before = set(program.window_ids(".*"))
    if how == "alt+space":
        program.main.key("alt+space")
    elif how == "right click":
        program.main.focus()
        _, _, width, _ = program.main.geometry()
        program.session.xdotool("mousemove", "--window", program.main.wid, str(width - 6), "6")
        program.session.xdotool("click", "3")
    else:
        program.main.key(how)
    popup = wait_until(f"the system menu after {how}",
                       lambda: sorted(set(program.window_ids(".*")) - before), 5.0)
    # The menu takes the keyboard once it is up; keys sent earlier would be lost.
    time.sleep(0.4)
    return popup


def choose(program, how, mnemonic):
    open_our_menu(program, how)
    program.session.xdotool("key", mnemonic)
    time.sleep(0.4)


def case_system_menu(programs):
    """Without a window manager every entry of the system menu works: move, maximise, minimise."""
    programs.linux_only("the stand-in's own system menu (Slovak entries, the minimised strip)")
    with programs.session() as session:
        ostrevan = programs.start_ostrevan(session)
        main = ostrevan.main
        main.move(100, 100)
        normal = main.geometry()

        choose(ostrevan, "alt+space", "p")  # Premiestniť
        session.xdotool("key", "Right", "Right", "Right", "Down", "Return")
        moved = (normal[0] + 24, normal[1] + 8, normal[2], normal[3])
        wait_until(f"the window to move from {normal} to {moved}", lambda: main.geometry() == moved, 5.0)
        time.sleep(0.3)
        check(ostrevan.process.poll() is None, "the Enter that ended the move ended Ostrevan")
        choose(ostrevan, "alt+space", "p")
        session.xdotool("key", "Left", "Left")
        wait_until("the window to follow the arrows",
                   lambda: main.geometry()[:2] == (moved[0] - 16, moved[1]), 5.0)
        session.xdotool("key", "Escape")
        wait_until("Esc to put the window back", lambda: main.geometry() == moved, 5.0)
        time.sleep(0.3)
        check(ostrevan.process.poll() is None, "the Esc that ended the move ended Ostrevan")

        choose(ostrevan, "alt+space", "x")  # Maximalizovať
        full = wait_until("the window to fill the screen",
                          lambda: main.geometry() == (0, 0, session.width, session.height), 5.0)
        check(full, "not maximised")
        choose(ostrevan, "alt+space", "o")  # Obnoviť
        wait_until("the window back at its place", lambda: main.geometry() == moved, 5.0)

        choose(ostrevan, "alt+space", "n")  # Minimalizovať
        wait_until("the window to go", lambda: main.wid not in ostrevan.window_ids("Ostrevan"), 5.0)
        strip = ostrevan.wait_window("Ostrevan")
        x, y, width, height = strip.geometry()
        check(x == 0 and y + height == session.height and width < 200,
              f"the minimised window's strip stands at {(x, y, width, height)}")
        strip.focus()
        session.xdotool("mousemove", "--window", strip.wid, "20", "5", "click", "1")
        wait_until("the window to come back", lambda: main.wid in ostrevan.window_ids("Ostrevan"), 5.0)
        check(main.geometry() == moved, f"restored to {main.geometry()}, not {moved}")

        choose(ostrevan, "alt+space", "z")  # Zavrieť
        ostrevan.wait_exit(programs.close_within)


def case_system_menu_wm(programs):
    """Under openbox: Alt+Space is openbox's; a right click and the Menu key open ours, and it works."""
    programs.linux_only("the stand-in's own system menu beside a window manager's")
    with programs.session(window_manager=True) as session:
        ostrevan = programs.start_ostrevan(session)
        main = ostrevan.main
        wait_until("openbox to frame the window", lambda: "Normal" in window_state(session, main), 5.0)
        # Openbox focuses a window it has just framed: once it has said so, it
        # is past its start-up and its key bindings hold.
        wait_until("openbox to activate the window", lambda: active_window(session) == int(main.wid), 5.0)

        before = set(ostrevan.window_ids(".*"))
        main.key("alt+space")
        time.sleep(0.8)
        extra = set(ostrevan.window_ids(".*")) - before
        names = [session.run(["xprop", "-id", wid, "WM_NAME", "WM_CLASS"], check=False) for wid in extra]
        check(not extra, f"Alt+Space opened the program's menu under a window manager: {names}")
        session.xdotool("key", "Escape")  # closes openbox's menu
        time.sleep(0.3)
        check(ostrevan.process.poll() is None, "Ostrevan ended")

        normal = main.geometry()
        choose(ostrevan, "right click", "x")  # Maximalizovať
        wait_until("openbox to maximise the window",
                   lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in window_state(session, main), 5.0)
        wide = wait_until("the window to widen", lambda: main.geometry()[2] >= session.width - 20 and main.geometry(), 5.0)
        check(wide[3] >= session.height - 60, f"maximised to {wide}")
        choose(ostrevan, "right click", "o")  # Obnoviť
        wait_until("the window back to its size", lambda: main.geometry()[2:] == normal[2:], 5.0)
        check("_NET_WM_STATE_MAXIMIZED" not in window_state(session, main), "still maximised")
        check(fixed_size(session, main) == normal[2:], "the frame is no longer fixed after Obnoviť")

        # Maximised by our menu, restored by openbox's title bar (a double click).
        choose(ostrevan, "right click", "x")
        wait_until("openbox to maximise the window",
                   lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in window_state(session, main), 5.0)
        time.sleep(0.3)
        _, top = frame_extents(session, main)
        session.xdotool("mousemove", str(session.width // 2), str(max(top // 2, 1)),
                        "click", "--repeat", "2", "--delay", "80", "1")
        wait_until("openbox to restore the window", lambda: main.geometry()[2:] == normal[2:], 5.0)
        check(fixed_size(session, main) == normal[2:], "the frame is no longer fixed after the title bar's restore")

        # The Menu key on a button opens ours too: address, port, then Štart.
        main.click("IDC_SERVER_IP")
        session.xdotool("key", "Tab", "Tab")
        choose(ostrevan, "Menu", "n")  # Minimalizovať
        wait_until("openbox to iconify the window", lambda: "Iconic" in window_state(session, main), 5.0)
        # What a task bar does to give it back.
        session.xdotool("windowactivate", main.wid)
        wait_until("the window to come back", lambda: "Normal" in window_state(session, main), 5.0)
        time.sleep(0.5)

        start = main.geometry()
        check(start == normal, f"restored to {start}, not {normal}")
        choose(ostrevan, "right click", "p")  # Premiestniť
        session.xdotool("key", "Right", "Right", "Return")
        wait_until("the window to move", lambda: main.geometry()[:2] == (start[0] + 16, start[1]), 5.0)
        check(ostrevan.process.poll() is None, "the Enter that ended the move ended Ostrevan")
        main.key("Escape")
        ostrevan.wait_exit(programs.close_within)


A11Y_PROBE = r"""
import json, sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
names = {}
relations = {}
deadline = time.monotonic() + 10
def related(node, kind):
    found = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == kind:
            found += [relation.get_target(i).get_name() for i in range(relation.get_n_targets())]
    return found
def walk(node, depth, out, rel):
    if node is None or depth > 12:
        return
    if node.get_role() == Atspi.Role.TEXT:
        out.append(node.get_name())
        rel.append(["labelled by", node.get_name(), related(node, Atspi.RelationType.LABELLED_BY)])
    elif node.get_role() == Atspi.Role.LABEL and related(node, Atspi.RelationType.LABEL_FOR):
        rel.append(["label for", node.get_name(), related(node, Atspi.RelationType.LABEL_FOR)])
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), depth + 1, out, rel)
while time.monotonic() < deadline:
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() in sys.argv[1:]:
            out, rel = [], []
            walk(app, 0, out, rel)
            names[app.get_name()] = out
            relations[app.get_name()] = sorted(rel)
    if len(names) == len(sys.argv) - 1 and all(names.values()):
        break
    time.sleep(0.3)
print(json.dumps({"names": names, "relations": relations}, ensure_ascii=False))
"""


A11Y_LOG_PROBE = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
def find(node, depth):
    if node is None or depth > 12:
        return None
    if node.get_role() == Atspi.Role.TEXT and node.get_name() == "Záznam":
        return node
    for i in range(node.get_child_count()):
        found = find(node.get_child_at_index(i), depth + 1)
        if found is not None:
            return found
    return None
desktop = Atspi.get_desktop(0)
out = {}
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and app.get_name() == sys.argv[1]:
        log = find(app, 0)
        if log is not None:
            count = Atspi.Text.get_character_count(log)
            out = {"text": Atspi.Text.get_text(log, 0, count), "caret": Atspi.Text.get_caret_offset(log)}
print(json.dumps(out, ensure_ascii=False))
"""


def case_accessibility(programs):
    """A screen reader hears every edit named after its label, and the log panes named too;
    a label and its edit are related both ways."""
    programs.linux_only("the accessibility bus")
    # Debian's own interpreter: the accessibility bindings are its packages.
    python = "/usr/bin/python3"
    probe = subprocess.run([python, "-c", "import gi; gi.require_version('Atspi', '2.0')"],
                           capture_output=True)
    if probe.returncode != 0:
        raise Skip("the AT-SPI bindings are missing (python3-pyatspi, gir1.2-atspi-2.0)")
    with programs.session(accessibility=True) as session:
        ostrevan = programs.start_ostrevan(session)
        programs.start_pelluric(session)
        out = session.run([python, "-c", A11Y_PROBE, "ostrevan", "pelluric"], timeout=30)
        tree = json.loads(out)
        names = tree["names"]
        expected = {"ostrevan": ["Záznam", "IP adresa:", "Port:"],
                    "pelluric": ["IP adresa:", "Port:", "Záznam", "Správa"]}
        check(names == expected, f"the edits' names are {names!r}, expected {expected!r}")
        # A label's edit is named after it, so both ends of a relation read the same.
        labelled = [["label for", "IP adresa:", ["IP adresa:"]], ["label for", "Port:", ["Port:"]],
                    ["labelled by", "IP adresa:", ["IP adresa:"]], ["labelled by", "Port:", ["Port:"]],
                    ["labelled by", "Záznam", []]]
        expected = {"ostrevan": labelled, "pelluric": sorted(labelled + [["labelled by", "Správa", []]])}
        check(tree["relations"] == expected,
              f"the relations are {tree['relations']!r}, expected {expected!r}")

        # The log's text and caret, as a screen reader reads them: a line
        # break is one character, the caret where the user's key put it.
        start_server_on(ostrevan, free_port())
        main = ostrevan.main
        main.click("IDC_SERVER_LOG")
        main.key("ctrl+End")
        main.key("Left", "Left")
        expected_text = SERVER_STARTED + "\n"
        def read():
            out = json.loads(session.run([python, "-c", A11Y_LOG_PROBE, "ostrevan"], timeout=30))
            return out if out.get("text") == expected_text and out.get("caret") == len(SERVER_STARTED) - 1 else None
        try:
            wait_until("the log's text and caret over the accessibility bus", read, 10.0, 0.5)
        except Failure:
            out = json.loads(session.run([python, "-c", A11Y_LOG_PROBE, "ostrevan"], timeout=30))
            check(False, f"the log reads {out!r}, expected the text {expected_text!r} and the caret at "
                         f"{len(SERVER_STARTED) - 1}")


def dialog_hints(session, window):
    """What a window tells the window manager about its kind: its window types, the window it
    stands over, and the MWM functions and decorations it asks for."""
    out = session.run(["xprop", "-id", window.wid, "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR",
                       "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS"], check=False)
    hints = {"types": [], "transient_for": None, "functions": None, "decorations": None, "actions": ""}
    for line in out.splitlines():
        if line.startswith("_NET_WM_WINDOW_TYPE(ATOM) = "):
            hints["types"] = [t.strip() for t in line.split("=", 1)[1].split(",")]
        elif line.startswith("WM_TRANSIENT_FOR(WINDOW)"):
            hints["transient_for"] = int(line.rsplit("#", 1)[1], 16)
        elif line.startswith("_MOTIF_WM_HINTS("):
            flags, functions, decorations = (int(v, 16) for v in line.split("=", 1)[1].split(",")[:3])
            hints["functions"] = functions if flags & 1 else None
            hints["decorations"] = decorations if flags & 2 else None
        elif line.startswith("_NET_WM_ALLOWED_ACTIONS("):
            hints["actions"] = line
    return hints


def check_a_dialog_of(session, box, owner, what):
    hints = dialog_hints(session, box)
    check(hints["types"][:1] == ["_NET_WM_WINDOW_TYPE_DIALOG"], f"{what} is of the types {hints['types']}")
    check(hints["transient_for"] == int(owner.wid), f"{what} stands over {hints['transient_for']}, "
                                                     f"not its owner {owner.wid}")
    # MWM: minimise 8 and maximise 16 among the functions, 32 and 64 among the decorations.
    check(hints["functions"] is not None and not hints["functions"] & (8 | 16),
          f"{what} asks for the functions {hints['functions']}")
    check(hints["decorations"] is not None and not hints["decorations"] & (32 | 64),
          f"{what} asks for the decorations {hints['decorations']}")
    check("_NET_WM_ACTION_MAXIMIZE" not in hints["actions"], f"openbox lets {what} maximise")


def case_boxes_wm(programs):
    """Under openbox the CHYBA box and the About box say they are dialogs of the main window."""
    with Session(window_manager=True) as session:
        ostrevan = programs.start_ostrevan(session)
        main = ostrevan.main
        wait_until("openbox to frame the window", lambda: "Normal" in window_state(session, main), 5.0)
        # The address left empty: a box says which one the server takes.
        main.type_into("IDC_SERVER_PORT", str(free_port()))
        main.click("IDC_START")
        check_a_dialog_of(session, ostrevan.wait_window("CHYBA"), main, "the CHYBA box")
        ostrevan.dismiss_box()
        main.wait_for_lines("IDC_SERVER_LOG", [SERVER_STARTED])
        open_our_menu(ostrevan, "right click")
        session.xdotool("key", "--clearmodifiers", "Up")
        session.xdotool("key", "--clearmodifiers", "Return")
        about = ostrevan.wait_window(about_title(ostrevan))
        check_a_dialog_of(session, about, main, "the About box")
        about.focus()
        session.xdotool("key", "--clearmodifiers", "Return")
        wait_until("the About box to close",
                   lambda: about.wid not in ostrevan.window_ids(about_title(ostrevan)), 5.0)
        main.key("Escape")
        ostrevan.wait_exit(CLOSE_WITHIN)


def read_ppm(data):
    """(width, height, pixel(x, y) -> (r, g, b)) of a binary PPM picture."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    check(fields[0] == b"P6" and fields[3] in (b"255", b"65535"), f"not a binary PPM picture: {fields!r}")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    size = 1 if fields[3] == b"255" else 2  # bytes a channel, the high one first

    def pixel(x, y):
        i = (y * width + x) * 3 * size
        return tuple(pixels[i + c * size] for c in range(3))
    return width, height, pixel


def retype(window, control, text):
    """Replaces a field's text as a user would: select all of it, type over it."""
    window.click(control)
    window.key("ctrl+Home")
    window.key("ctrl+shift+End")
    window.key("BackSpace")
    window.session.type_text(text)


def case_failed_start(programs):
    """A start that cannot listen shows a box over the start line, then the stop line; a
    taken port and a port that is no number get boxes of their own (their texts cannot be
    read out of the window: the engine's and the dialog's unit tests read them); with the
    port free again, Stop and Štart start the server there."""
    with programs.session() as session, socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        port = holder.getsockname()[1]
        ostrevan = programs.start_ostrevan(session)
        main = ostrevan.main
        start_lines = []
        boxes = []
        for typed in (str(port), "abc"):
            retype(main, "IDC_SERVER_IP", "127.0.0.1")
            retype(main, "IDC_SERVER_PORT", typed)
            main.click("IDC_START")
            boxes.append(answer_box(ostrevan))
            start_lines += [SERVER_STARTED, SERVER_STOPPED]
            lines = main.wait_for_lines("IDC_SERVER_LOG", start_lines)
            check(lines == start_lines, f"after a failed start the log shows {lines!r}")
            main.click("IDC_STOP")
        check(boxes[0] != boxes[1], "a taken port and the port abc gave the same box")

        holder.close()
        retype(main, "IDC_SERVER_PORT", str(port))
        main.click("IDC_START")
        main.wait_for_lines("IDC_SERVER_LOG", start_lines + [SERVER_STARTED])
        with socket.create_connection(("127.0.0.1", port), timeout=PEER_TIMEOUT) as peer:
            peer.sendall(b"abc")
            answer = receive(peer, 3)
        check(answer == b"cba", f"expected cba, got {answer!r}")
        check(not ostrevan.window_ids("CHYBA"), "a box came up for the start on the free port")
        main.key("Escape")
        ostrevan.wait_exit(programs.close_within)


def start_ostrevan_scaled(programs, session, scale, units):
    """Ostrevan at QT_SCALE_FACTOR scale, checked to be laid out from base units (x, y)."""
    session.env["QT_SCALE_FACTOR"] = scale
    ostrevan = programs.start_ostrevan(session)
    template = programs.server_dialogs["IDD_OSTREVAN_DIALOG"]
    expected = ((template.width * units[0] + 2) // 4, (template.height * units[1] + 4) // 8)
    size = tuple(ostrevan.main.geometry()[2:])
    check(size == expected, f"Ostrevan at {scale} is {size}, not {expected}")
    return ostrevan, template


def case_high_dpi(programs):
    """At 150 % the window is laid out anew from the 20-pixel face's base units, and works;
    at 200 % it is laid out from Tahoma's, and the log's scroll bar is twice as wide."""
    port = free_port()
    with Session() as session:
        # 9 x 20 base units: the classic face's strike for 144 DPI.
        ostrevan, _ = start_ostrevan_scaled(programs, session, "1.5", (9, 20))
        start_server_on(ostrevan, port)
        ostrevan.main.key("Escape")
        ostrevan.wait_exit(CLOSE_WITHIN)
    with Session(width=1600, height=1200) as session:
        # 12 x 25: Tahoma at 21 pixels, as tall as its Windows metrics make it.
        ostrevan, template = start_ostrevan_scaled(programs, session, "2", (12, 25))
        # The scroll bar in the picture: along a row through its top arrow
        # button, from inside the pane's sunken border (two pixels) to where
        # the pane's white text area ends (three white pixels in a row: the
        # button's own highlight is one pixel wide).
        _, _, pixel = read_ppm(ostrevan.main.pixels())
        x, y, w, _ = template.controls["IDC_SERVER_LOG"]
        inside = (x + w) * 12 // 4 - 3
        row = y * 25 // 8 + 10
        white = (255, 255, 255)
        edge = inside
        while edge > 3 and not all(pixel(edge - k, row) == white for k in range(3)):
            edge -= 1
        bar = inside - edge
        check(bar >= 30, f"the log's scroll bar at 200 % is {bar} pixels wide, not 32 (16 at 100 %)")
        ostrevan.main.key("Escape")
        ostrevan.wait_exit(CLOSE_WITHIN)


def case_no_display(programs):
    """Started where no display opens, each program says so in one line and exits 1."""
    programs.linux_only("an X display to open")
    for binary, name in ((programs.ostrevan, "ostrevan"), (programs.pelluric, "pelluric")):
        for display in (None, ":4711"):
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "QT_QPA_PLATFORM": "xcb",
                   "LANG": "C.UTF-8"}
            for name_ in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
                if name_ in os.environ:
                    env[name_] = os.environ[name_]
            if display:
                env["DISPLAY"] = display
            done = subprocess.run([binary], env=env, capture_output=True, timeout=20,
                                  stdin=subprocess.DEVNULL)
            said = done.stderr.decode(errors="replace").strip().splitlines()
            check(done.returncode == 1, f"{name} with DISPLAY={display} ended {done.returncode}: {said!r}")
            check(len(said) == 1, f"{name} printed {len(said)} lines: {said!r}")
            check("xvfb-run -a" in said[0] and (display or "DISPLAY is not set") in said[0],
                  f"{name} said {said[0]!r}")
            # The hint names the command as it was typed (here the build tree's path).
            check(said[0].endswith(f"xvfb-run -a {binary}"), f"{name}'s hint is {said[0]!r}")


def case_no_runtime_folder(programs):
    """Started outside a session (no XDG_RUNTIME_DIR, as root from a plain shell), a program
    says nothing about it and gets a private runtime folder."""
    with Session() as session:
        del session.env["XDG_RUNTIME_DIR"]
        session.env["TMPDIR"] = session.tmp
        ostrevan = programs.start_ostrevan(session)
        ostrevan.main.key("Escape")
        ostrevan.wait_exit(CLOSE_WITHIN)
        said = session._log("Ostrevan-1.log")
        check("XDG_RUNTIME_DIR" not in said, f"Ostrevan said {said!r}")
        folder = os.path.join(session.tmp, "runtime-" + pwd.getpwuid(os.geteuid()).pw_name)
        check(os.path.isdir(folder) and stat.S_IMODE(os.lstat(folder).st_mode) == 0o700,
              f"no private runtime folder {folder}")


CASES = {
    "server_defaults": case_server_defaults,
    "client_sends_slovak": case_client_sends_slovak,
    "client_and_server": case_client_and_server,
    "long_log": case_long_log,
    "closing": case_closing,
    "about_box": case_about_box,
    "keyboard": case_keyboard,
    "focus_kept": case_focus_kept,
    "system_menu": case_system_menu,
    "system_menu_wm": case_system_menu_wm,
    "accessibility": case_accessibility,
    "no_display": case_no_display,
    "high_dpi": case_high_dpi,
    "failed_start": case_failed_start,
    "boxes_wm": case_boxes_wm,
    "no_runtime_folder": case_no_runtime_folder,
    "log_painted": case_log_painted,
}


def run_case(cases, description):
    """Runs the one case the command line names, with the programs it gives.

    The exit status is what CTest reads: 0 passed, 1 failed, 77 skipped.
    """
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--ostrevan", required=True)
    parser.add_argument("--pelluric", required=True)
    parser.add_argument("--source", required=True, help="the repository's root")
    parser.add_argument("--wine-prefix", help="run the Windows programs under wine, in this "
                        "prefix (made by wine_prefix.py)")
    parser.add_argument("case", choices=sorted(cases))
    args = parser.parse_args()
    return outcome(lambda: cases[args.case](Programs(args)), args.case)


def outcome(case, name):
    """Runs case(); the exit status CTest reads: 0 passed, 1 failed, 77 skipped."""
    try:
        case()
    except Skip as reason:
        print(f"skipped: {reason}")
        return 77
    except Failure as error:
        print(f"FAILED: {error}")
        return 1
    except Exception:  # noqa: BLE001 - a broken harness must fail the case, not pass it
        traceback.print_exc()
        return 1
    print(f"passed: {name}")
    return 0


def main():
    return run_case(CASES, __doc__.splitlines()[0])


if __name__ == "__main__":
    sys.exit(main())
