#!/usr/bin/env python3
"""Trying to break the real programs from outside, on their own Xvfb.

    outside.py --ostrevan BIN --pelluric BIN --source REPO CASE

The windows are driven as in tests/e2e (whose kit this reuses); the network
peers are Python sockets on 127.0.0.1, many of them at once, misbehaving on
purpose. Every loop is bounded in count and in time. Exit status 0 passes,
1 fails, 77 skips. Figures worth knowing (rates, memory) are printed, never
asserted.
"""

import os
import random
import select
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from e2e import (CONNECT_FAILED, CONNECTED, REPLY, check,  # noqa: E402
                 connect_client_to, free_port, run_case, start_server_on)
from xsession import Failure, Session, Skip, wait_until  # noqa: E402

# How long one exchange may take before its client counts as cut off, and
# what a loaded machine adds to a wait.
PATIENCE = 12.0
SLACK = 3.0
# The longest wait for a reply a client beside peers that do not read may
# see. No peer can hold the worker, so anything near it is a fault: a send
# that waited for one peer's room used to stall everyone for up to 3 s.
STALL = 2.0
# How long a slow reader may take to get the rest of its replies once it
# reads at full speed.
CATCH_UP = 20.0
# The system's buffer the server asks for its replies to one client; Linux
# doubles it.
SERVER_SEND_BUFFER = 8 * 1024
# What a slow reader sends at least: more than twice what the way back holds
# (the server's send buffer and the reader's receive buffer), so that the
# server must hold its replies.
SLOW_READER_LEAST = 48 * 1024


def bounded(programs, count, under_wine):
    """How many of a thing a case does: fewer under wine, where every
    connection costs the wine server's round trips and the suite's time
    counts; as many as on Linux would say nothing more there."""
    return under_wine if programs.wine else count


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def tcp_lines_of(pid):
    """The lines of /proc/net/tcp that are the process's sockets."""
    inodes = set()
    for name in os.listdir(f"/proc/{pid}/fd"):
        try:
            link = os.readlink(f"/proc/{pid}/fd/{name}")
        except OSError:
            continue
        if link.startswith("socket:["):
            inodes.add(link[len("socket:["):-1])
    with open(f"/proc/{pid}/net/tcp") as f:
        next(f)
        return [line.split() for line in f if line.split()[9] in inodes]


def sockets_of(pid):
    """The process's TCP sockets now (its display and bus connections left out)."""
    return len(tcp_lines_of(pid))


def unread_by(pid):
    """The bytes waiting in the process's TCP sockets for it to read them."""
    return sum(int(fields[4].split(":")[1], 16) for fields in tcp_lines_of(pid))


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return (int(fields["VmRSS"].split()[0]) // 1024, int(fields["VmHWM"].split()[0]) // 1024)


def connect(port, timeout=5.0, receive_buffer=None):
    """A connection to the server; receive_buffer shrinks its window before it opens."""
    if receive_buffer is None:
        return socket.create_connection(("127.0.0.1", port), timeout=timeout)
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    sock.settimeout(timeout)
    sock.connect(("127.0.0.1", port))
    return sock


def receive(sock, count, got=b"", within=None):
    """Reads on after got until count bytes have come; the end of the stream ends it early,
    and so does the end of within seconds when given."""
    # One growing buffer: a reader with a small receive buffer gets its bytes
    # a kilobyte at a time, and adding to an immutable copy each time costs
    # the square of megabytes.
    buffer = bytearray(got)
    deadline = None if within is None else time.monotonic() + within
    while len(buffer) < count and (deadline is None or time.monotonic() < deadline):
        chunk = sock.recv(65536)
        if not chunk:
            break
        buffer += chunk
    return bytes(buffer)


def exchange(sock, data, timeout=5.0):
    """Sends data and reads as many bytes back; b'' ends it early (closed)."""
    sock.settimeout(timeout)
    sock.sendall(data)
    return receive(sock, len(data))


def closed_soon(sock, timeout):
    """True when the peer ends the stream (close or reset) within timeout seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            if not sock.recv(65536):
                return True
        except socket.timeout:
            return False
        except OSError:
            return True
    return False


def reset(sock):
    """Closes with a reset instead of an orderly close."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


class PingPong(threading.Thread):
    """A client that trades short messages with the server until told to stop.

    It notes every wrong answer, the longest wait for one, and whether the
    server ended it.
    """

    def __init__(self, port, name, pause=0.005):
        super().__init__(daemon=True)
        self.pause = pause
        self.sock = connect(port)
        self.name = name
        self.rounds = 0
        self.wrong = 0
        self.longest = 0.0
        self.asked = None  # when the exchange under way began
        self.ended = False
        self.stop = threading.Event()

    def waited(self):
        """The longest wait for a reply so far, the one under way included."""
        asked = self.asked
        return max(self.longest, 0.0 if asked is None else time.monotonic() - asked)

    def run(self):
        data = self.name.encode()
        try:
            while not self.stop.is_set():
                self.asked = started = time.monotonic()
                got = exchange(self.sock, data, timeout=PATIENCE)
                self.asked = None
                self.longest = max(self.longest, time.monotonic() - started)
                if len(got) < len(data):
                    self.ended = True
                    return
                self.wrong += got != data[::-1]
                self.rounds += 1
                time.sleep(self.pause)
        except OSError:
            self.ended = True

    def finish(self):
        self.stop.set()
        self.join(PATIENCE + SLACK)
        self.sock.close()


class Watch:
    """The clients' exchanges a second from now on, and their longest wait meanwhile."""

    def __init__(self, clients):
        self.clients = clients
        for c in clients:
            c.longest = 0.0
        self.started = time.monotonic()
        self.before = sum(c.rounds for c in clients)

    def read(self):
        took = time.monotonic() - self.started
        rate = (sum(c.rounds for c in self.clients) - self.before) / took
        return rate, max(c.waited() for c in self.clients)


def measure(clients, seconds):
    """The clients' exchanges a second over the next seconds, and their longest wait then."""
    watch = Watch(clients)
    time.sleep(seconds)
    return watch.read()


def busy_clients(port, count, pause=0.0):
    """count ping-pong clients started and settled; with their pace alone and longest wait."""
    clients = [PingPong(port, f"klient {i:02d}", pause=pause) for i in range(count)]
    for client in clients:
        client.start()
    time.sleep(1.0)
    alone, longest_alone = measure(clients, 5.0)
    return clients, alone, longest_alone


class NonReaders(threading.Thread):
    """Connections that send whatever the server takes and never read a byte.

    Each has a small receive buffer, so its replies soon wait for room. A
    send that fails means the server let go of it.
    """

    def __init__(self, port, count):
        super().__init__(daemon=True)
        self.socks = []
        for _ in range(count):
            sock = connect(port, receive_buffer=4096)
            sock.setblocking(False)
            self.socks.append(sock)
        self.taken = 0
        self.dropped = 0
        self.stop = threading.Event()

    def run(self):
        junk = os.urandom(65536)
        live = list(self.socks)
        while live and not self.stop.is_set():
            for sock in list(live):
                try:
                    self.taken += sock.send(junk)
                except BlockingIOError:
                    pass
                except OSError:
                    self.dropped += 1
                    live.remove(sock)
            time.sleep(0.01)

    def wait_until_held(self, server_pid, timeout):
        """Waits until the server has read nothing more of theirs for a second; the seconds it took.

        Until their windows and the server's buffers towards them are full,
        the server reads and answers them like any client; once their replies
        wait for room, it reads them no more.
        """
        started = time.monotonic()
        taken, unread = -1, -1
        while time.monotonic() - started < timeout:
            # The honest clients' few bytes in flight come and go.
            if self.taken == taken and abs(unread_by(server_pid) - unread) < 65536:
                break
            taken, unread = self.taken, unread_by(server_pid)
            time.sleep(1.0)
        return time.monotonic() - started

    def finish(self):
        self.stop.set()
        self.join(SLACK)


def answered_chunk_by_chunk(sent, received):
    """Whether received is sent answered chunk by chunk, each of 1 to 1024 bytes reversed.

    Where the server's reads fell is not known: each piece is taken as long
    as it matches, which with random bytes a wrong length all but never does.
    """
    if len(received) != len(sent):
        return False
    at = 0
    while at < len(sent):
        for length in range(min(1024, len(sent) - at), 0, -1):
            if received[at:at + length] == sent[at:at + length][::-1]:
                break
        else:
            return False
        at += length
    return True


class Server:
    """Ostrevan on its own display, listening on a free port."""

    def __init__(self, programs, session):
        self.port = free_port()
        self.program = programs.start_ostrevan(session)
        start_server_on(self.program, self.port)
        self.pid = self.program.pid

    def sockets_pid(self):
        """The process that holds the server's sockets: under wine its wineserver does."""
        if self.program.session.wine is None:
            return self.pid
        prefix = f"WINEPREFIX={self.program.session.env['WINEPREFIX']}".encode()
        for name in os.listdir("/proc"):
            try:
                with open(f"/proc/{name}/comm") as f:
                    if not f.read().startswith("wineserver"):
                        continue
                with open(f"/proc/{name}/environ", "rb") as f:
                    if prefix in f.read().split(b"\0"):
                        return int(name)
            except (OSError, ValueError):
                continue
        raise Failure("no wineserver runs for the session's prefix")

    def settled_descriptors(self, expected, timeout=10.0):
        """Waits for the count to come back to expected; the count then."""
        try:
            return wait_until("the descriptors to settle",
                              lambda: descriptors(self.pid) == expected and expected, timeout)
        except Failure:
            return descriptors(self.pid)

    def stop_and_check(self, clients):
        """Stop closes every client at once and the listener with them."""
        pressed = time.monotonic()
        self.program.main.click("IDC_STOP")
        for sock in clients:
            check(closed_soon(sock, 2.0 + SLACK), "a client stayed connected after Stop")
        took = time.monotonic() - pressed
        with socket.socket() as probe:
            probe.settimeout(2.0)
            check(probe.connect_ex(("127.0.0.1", self.port)) != 0, "still listening after Stop")
        print(f"Stop closed {len(clients)} clients in {took:.2f} s")
        check(self.program.process.poll() is None, "Ostrevan ended")


# -------------------------------------------------------------------------- Ostrevan


def case_server_cycles(programs):
    """10,000 connect/send/close cycles (2,000 under wine): every reply right, no descriptor kept."""
    cycles = bounded(programs, 10000, 2000)
    with programs.session() as session:
        server = Server(programs, session)
        baseline = descriptors(server.pid)
        wrong = 0
        started = time.monotonic()
        for i in range(cycles):
            data = f"cyklus {i}".encode()
            with connect(server.port) as sock:
                wrong += exchange(sock, data) != data[::-1]
        took = time.monotonic() - started
        left = server.settled_descriptors(baseline)
        print(f"{cycles} cycles in {took:.1f} s; descriptors {baseline} before, {left} after")
        check(wrong == 0, f"{wrong} replies were wrong")
        check(left == baseline, f"{left - baseline} descriptors leaked")


def case_server_resets(programs):
    """1,000 clients send and reset while others keep being answered."""
    with programs.session() as session:
        server = Server(programs, session)
        baseline = descriptors(server.pid)
        steady = [PingPong(server.port, f"stale {i}") for i in range(4)]
        for client in steady:
            client.start()
        baseline = server.settled_descriptors(baseline + 4) - 4
        for i in range(1000):
            sock = connect(server.port)
            sock.sendall(os.urandom(1 + i % 1500))
            if i % 2:
                time.sleep(0.001)  # some reset with replies in flight, some before
            reset(sock)
        left = server.settled_descriptors(baseline + 4)
        for client in steady:
            client.finish()
        for client in steady:
            check(not client.ended and client.wrong == 0 and client.rounds > 10,
                  f"{client.name}: {client.rounds} rounds, {client.wrong} wrong, "
                  f"ended {client.ended}")
        print(f"steady clients: {[c.rounds for c in steady]} rounds; "
              f"descriptors {baseline} + 4 before, {left} after")
        check(left == baseline + 4, f"descriptors {left}, expected {baseline + 4}")
        with connect(server.port) as sock:
            check(exchange(sock, b"po") == b"op", "no answer after the resets")


def case_server_connect_reset(programs):
    """200 peers connect and reset before they are accepted: no box, nobody held up."""
    with programs.session() as session:
        server = Server(programs, session)
        steady = [PingPong(server.port, f"stale {i}") for i in range(2)]
        for client in steady:
            client.start()
        boxes = []
        watching = threading.Event()

        def watch_for_boxes():
            while not watching.is_set():
                boxes.extend(server.program.window_ids("CHYBA"))
                time.sleep(0.2)

        watcher = threading.Thread(target=watch_for_boxes, daemon=True)
        watcher.start()
        started = time.monotonic()
        # Ten at a time, opened without waiting and reset at once: the
        # server accepts one a pass, so most are reset while they still wait
        # in the listen queue.
        unanswered = 0
        for _ in range(20):
            burst = [socket.socket() for _ in range(10)]
            for sock in burst:
                sock.setblocking(False)
                sock.connect_ex(("127.0.0.1", server.port))
            for sock in burst:
                # Open, or the listen queue is full and nobody takes it.
                _, writable, _ = select.select([], [sock], [], 2.0)
                unanswered += not writable or sock.getsockopt(socket.SOL_SOCKET,
                                                              socket.SO_ERROR) != 0
                reset(sock)
            if unanswered:
                break  # a queue that stays full takes 2 s a connection: one burst tells
            time.sleep(0.05)
        took = time.monotonic() - started
        time.sleep(1.0)
        watching.set()
        watcher.join(SLACK)
        boxes.extend(server.program.window_ids("CHYBA"))
        longest = max(c.waited() for c in steady)
        for client in steady:
            client.finish()
        # The listener still takes new clients at once, however many resets went before.
        fresh = []
        served = 0
        try:
            for i in range(5):
                fresh.append(connect(server.port))
                served += exchange(fresh[-1], b"novy") == b"yvon"
        except OSError:
            pass
        print(f"200 connect-and-reset in {took:.1f} s; steady clients: "
              f"{[c.rounds for c in steady]} rounds, longest wait {longest * 1000:.0f} ms; "
              f"{len(set(boxes))} boxes; {unanswered} connections not taken")
        check(not boxes, "a box came up for a peer's reset")
        check(unanswered == 0, f"{unanswered} of 200 connections were never taken")
        for client in steady:
            check(not client.ended and client.wrong == 0,
                  f"{client.name}: {client.rounds} rounds, {client.wrong} wrong, "
                  f"ended {client.ended}")
        check(longest < STALL, f"a steady client waited {longest:.2f} s for a reply")
        check(served == 5, f"{served} of 5 new clients served after the resets")
        for sock in fresh:
            sock.close()


def case_server_half_closed(programs):
    """A client that has shut down its sending side still gets every reply."""
    with programs.session() as session:
        server = Server(programs, session)
        chunks = [os.urandom(1024) for _ in range(20)]
        with connect(server.port) as sock:
            for chunk in chunks:
                sock.sendall(chunk)
            sock.shutdown(socket.SHUT_WR)
            got = b""
            sock.settimeout(5.0)
            while True:
                part = sock.recv(65536)
                if not part:
                    break
                got += part
        expected = b"".join(chunk[::-1] for chunk in chunks)
        check(len(got) == len(expected), f"{len(got)} bytes back of {len(expected)}")
        check(got == expected, "the replies are not the chunks reversed")


def beside_non_readers(programs, honest, non_readers, pause):
    """Honest ping-pong clients alone, then beside peers that never read; then Stop."""
    with programs.session() as session:
        server = Server(programs, session)
        others, alone, longest_alone = busy_clients(server.port, honest, pause)
        flooders = NonReaders(server.port, non_readers)
        filling = Watch(others)
        flooders.start()
        # Until their buffers are full they are served like anyone, each
        # ready client once a pass; then their replies wait and they are
        # read no more. Only then does the bound on a wait apply.
        filled = flooders.wait_until_held(server.pid, 90.0)
        while_filling, longest_filling = filling.read()
        cpu_before = cpu_seconds(server.pid)
        beside, longest = measure(others, 10.0)
        cpu = (cpu_seconds(server.pid) - cpu_before) / 10.0
        ended = [c.name for c in others if c.ended]
        wrong = sum(c.wrong for c in others)
        print(f"{honest} honest clients: {alone:.0f} exchanges/s alone (longest wait "
              f"{longest_alone * 1000:.0f} ms); beside {non_readers} that never read, "
              f"{while_filling:.0f}/s while the server read and answered their {flooders.taken} "
              f"bytes ({filled:.0f} s, longest wait {longest_filling * 1000:.0f} ms), then "
              f"{beside:.0f}/s ({beside / max(alone, 1):.2f} of alone), longest wait "
              f"{longest * 1000:.0f} ms; Ostrevan then {cpu * 100:.0f} % of a core; "
              f"{flooders.dropped} of the non-readers dropped")
        check(not ended and wrong == 0, f"ended: {ended}, wrong replies: {wrong}")
        check(longest < STALL, f"a client waited {longest:.2f} s for a reply")
        check(flooders.dropped == 0, f"{flooders.dropped} peers that did not read were dropped")
        flooders.finish()
        for client in others:
            client.stop.set()
        for client in others:
            client.join(PATIENCE + SLACK)
        # Their replies still wait: Stop closes them all the same.
        server.stop_and_check([c.sock for c in others] + flooders.socks)


def case_server_flooder(programs):
    """A flooder that never reads beside 62 ping-pong clients: they do not notice it."""
    beside_non_readers(programs, honest=62, non_readers=1, pause=0.0)


def case_server_non_readers(programs):
    """61 connections that never read beside 2 honest clients."""
    beside_non_readers(programs, honest=2, non_readers=61, pause=0.0)


# How long a reply may wait for a client that makes no room before the
# server gives the client up.
REPLY_PATIENCE = 60.0
# How long the server may go on reading and answering peers that never read
# before their replies wait: the few chunks each that the system buffers.
HELD_WITHIN = 30.0


def send_queues(pid):
    """The bytes each of the process's connections has sent that its peer has not taken."""
    return {fields[2]: int(fields[4].split(":")[0], 16) for fields in tcp_lines_of(pid)}


def wait_until_held(pid, count, timeout):
    """Waits until count connections have bytes waiting for their peers and the server adds none.

    A peer that never reads soon has a send queue; while the server still
    reads and answers it, the queue grows a reply a pass. Once a reply
    waits for room the server reads it no more and the queue stands still.
    """
    before = {}

    def held():
        now = send_queues(pid)
        still = sum(1 for peer, queued in now.items() if queued > 0 and before.get(peer) == queued)
        before.clear()
        before.update(now)
        return still >= count

    wait_until("the non-readers' replies to wait", held, timeout, 1.0)


def case_server_non_readers_given_up(programs):
    """61 connections that never read: held after a few chunks each, given up after the patience."""
    with programs.session() as session:
        server = Server(programs, session)
        others, alone, _ = busy_clients(server.port, 2)
        flooders = NonReaders(server.port, 61)
        started = time.monotonic()
        filling = Watch(others)
        flooders.start()
        # Held: each has replies waiting in the system, and the server reads it no more.
        try:
            wait_until_held(server.sockets_pid(), 61, HELD_WITHIN)
            in_time = True
        except Failure:
            in_time = False
        held = time.monotonic() - started
        while_filling, longest_filling = filling.read()
        if not in_time:
            print(f"2 honest clients: {alone:.0f} exchanges/s alone, {while_filling:.0f}/s "
                  f"beside 61 non-readers (longest wait {longest_filling * 1000:.0f} ms), "
                  f"who are still read and answered after {held:.0f} s")
        check(in_time, f"the non-readers were still read and answered after {HELD_WITHIN:.0f} s")
        beside = Watch(others)
        gone = None
        while time.monotonic() - started < held + REPLY_PATIENCE + 2 * PATIENCE:
            if flooders.dropped == 61:
                gone = time.monotonic() - started
                break
            time.sleep(0.5)
        rate, longest = beside.read()
        # Alone again, the log as long as it has grown: a line costs more
        # to add to a long log in some builds.
        again, _ = measure(others, 5.0)
        print(f"2 honest clients: {alone:.0f} exchanges/s alone; {while_filling:.0f}/s for the "
              f"{held:.1f} s until the 61 non-readers were held (longest wait "
              f"{longest_filling * 1000:.0f} ms), then {rate:.0f}/s ({rate / max(alone, 1):.2f} "
              f"of alone), longest wait {longest * 1000:.0f} ms; {flooders.dropped} of 61 given up "
              f"{'after %.0f s' % gone if gone else 'by the end'}; then {again:.0f}/s alone "
              f"again ({rate / max(again, 1):.2f} of it)")
        for client in others:
            check(not client.ended and client.wrong == 0 and longest < STALL,
                  f"{client.name}: ended {client.ended}, {client.wrong} wrong, longest wait "
                  f"{longest:.2f} s")
        check(flooders.dropped == 61, f"only {flooders.dropped} of 61 non-readers were given up")
        check(gone >= REPLY_PATIENCE, f"the non-readers were given up after {gone:.0f} s")
        flooders.finish()
        for client in others:
            client.finish()


def case_server_slow_reader(programs):
    """A slow reader (2 KB buffer, 256 B every 3 s) beside 62 busy clients; then it catches up."""
    with programs.session() as session:
        server = Server(programs, session)
        others, alone, _ = busy_clients(server.port, 62)
        slow = connect(server.port, receive_buffer=2048)
        slow.setblocking(False)
        # More than every buffer on the way back holds, so that its replies
        # soon wait; and no more than it can get back in a quarter of
        # CATCH_UP. A pass serves each ready client one chunk of 1 KiB at
        # most, and the busy clients' pace says how many passes a second
        # this build makes: about 260 on Linux, 14 under wine, where each
        # pass waits for the log to take in 62 lines.
        passes = alone / len(others)
        volume = int(min(max(passes * 1024 * CATCH_UP / 4, SLOW_READER_LEAST), 16 * 1024 * 1024))
        data = os.urandom(volume)
        sent = 0
        received = b""
        slow_ended = False
        for c in others:
            c.longest = 0.0
        rounds_before = sum(c.rounds for c in others)
        started = time.monotonic()
        last_read = started
        while time.monotonic() - started < 12.0 and not slow_ended:
            try:
                sent += slow.send(data[sent:sent + 16384]) if sent < len(data) else 0
            except BlockingIOError:
                pass
            except OSError:
                slow_ended = True
            if time.monotonic() - last_read >= 3.0:
                try:
                    received += slow.recv(256)
                except BlockingIOError:
                    pass
                except OSError:
                    slow_ended = True
                last_read = time.monotonic()
            time.sleep(0.01)
        took = time.monotonic() - started
        held = sent - len(received)
        beside = (sum(c.rounds for c in others) - rounds_before) / took
        longest = max(c.waited() for c in others)
        # It catches up: everything it sent comes back, each chunk whole, in
        # bounded time (a server that trickles the rest out fails here).
        slow.setblocking(True)
        slow.settimeout(PATIENCE)
        catching_up = time.monotonic()
        try:
            received = receive(slow, sent, received, within=CATCH_UP)
        except OSError:
            slow_ended = True
        caught_up = time.monotonic() - catching_up
        whole = answered_chunk_by_chunk(data[:sent], received)
        ended = [c.name for c in others if c.ended]
        wrong = sum(c.wrong for c in others)
        print(f"62 busy clients: {alone:.0f} exchanges/s alone, {beside:.0f}/s beside the slow "
              f"reader ({beside / max(alone, 1):.2f} of alone), longest wait "
              f"{longest * 1000:.0f} ms; the slow reader sent {sent} of {volume} bytes, "
              f"{len(received)} came back in {caught_up:.1f} s, whole {whole}, ended {slow_ended}")
        check(not slow_ended, "the slow reader was given up")
        # What the slow reader had sent and not read back by the end of its
        # slow phase is more than the way back holds: the server held its
        # replies, or the case tried nothing.
        way_back = 2 * SERVER_SEND_BUFFER + slow.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)
        check(held > way_back, f"the slow reader had only {held} bytes on the way back, which "
              f"holds {way_back}: its replies never had to wait")
        check(whole, "the slow reader's replies are not its chunks reversed whole")
        check(not ended and wrong == 0, f"ended: {ended}, wrong replies: {wrong}")
        check(longest < STALL, f"a client waited {longest:.2f} s for a reply")
        for client in others:
            client.stop.set()
        for client in others:
            client.join(PATIENCE + SLACK)
        server.stop_and_check([c.sock for c in others] + [slow])


def case_server_whole_reply(programs):
    """Chunks of 64 KiB and 2 MiB sent whole before a byte is read: the whole reply arrives."""
    with programs.session() as session:
        server = Server(programs, session)
        for size in (64 * 1024, 2 * 1024 * 1024):
            data = os.urandom(size)
            with connect(server.port, receive_buffer=4096) as sock:
                sock.settimeout(PATIENCE)
                sock.sendall(data)
                # Longer than any bound on one send would let a reply wait.
                time.sleep(4.0)
                got = receive(sock, len(data))
                whole = answered_chunk_by_chunk(data, got)
                print(f"{len(got)} bytes back of {len(data)}, each chunk reversed whole: {whole}")
                check(whole, f"the reply to {size} bytes is not the chunks reversed whole")
                check(exchange(sock, b"znova") == b"avonz", "not served after the reply")


def case_server_full(programs):
    """63 clients and 37 more: exactly 63 served, the rest closed at once."""
    with programs.session() as session:
        server = Server(programs, session)
        served = []
        for i in range(63):
            sock = connect(server.port)
            check(exchange(sock, f"miesto {i}".encode()) == f"miesto {i}".encode()[::-1],
                  f"client {i} was not served")
            served.append(sock)
        turned_away = 0
        for i in range(37):
            with connect(server.port) as sock:
                sock.sendall(b"nie je miesto")
                turned_away += closed_soon(sock, 2.0 + SLACK)
        check(turned_away == 37, f"only {turned_away} of 37 extra clients were closed")
        for i, sock in enumerate(served):
            check(exchange(sock, b"stale") == b"elats", f"client {i} lost its service")
        served.pop(10).close()
        time.sleep(0.5)
        with connect(server.port) as sock:
            check(exchange(sock, b"uvolnene") == b"enenlovu", "the freed slot was not served")
        for sock in served:
            sock.close()


def case_server_low_soft_limit(programs):
    """Started with a soft limit of 40 descriptors: 63 clients are served all the same."""
    # Under wine the sockets are the wine server's descriptors, not the
    # program's, and Windows sets a program no such limit.
    programs.linux_only("a soft limit on the process's descriptors")
    import resource
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < 200:
        raise Skip(f"the hard descriptor limit here is {hard}")
    with programs.session() as session:
        port = free_port()
        program = session.start(["prlimit", f"--nofile=40:{hard}", programs.ostrevan],
                                "Ostrevan", programs.server_dialogs["IDD_OSTREVAN_DIALOG"])
        start_server_on(program, port)
        served = []
        for i in range(63):
            sock = connect(port)
            check(exchange(sock, f"miesto {i}".encode()) == f"miesto {i}".encode()[::-1],
                  f"client {i} was not served")
            served.append(sock)
        for i in range(5):
            with connect(port) as sock:
                check(closed_soon(sock, 2.0 + SLACK), f"extra client {i} was not closed")
        check(not program.window_ids("CHYBA"), "a box came up")
        pressed = time.monotonic()
        program.main.click("IDC_STOP")
        for sock in served:
            check(closed_soon(sock, 2.0 + SLACK), "a client stayed connected after Stop")
            sock.close()
        print(f"63 served under a soft limit of 40; Stop closed them in "
              f"{time.monotonic() - pressed:.2f} s")


def case_server_random_chunks(programs):
    """Random chunks of 1-1024 bytes, every byte value, from many clients at once."""
    with programs.session() as session:
        server = Server(programs, session)
        faults = []
        totals = []

        def client(seed):
            rng = random.Random(seed)
            sent = 0
            with connect(server.port) as sock:
                for _ in range(300):
                    chunk = bytes(rng.randrange(256) for _ in range(rng.randint(1, 1024)))
                    got = exchange(sock, chunk)
                    if got != chunk[::-1]:
                        faults.append(f"client {seed}: {len(chunk)} bytes sent, "
                                      f"{len(got)} back, reversed {got == chunk[::-1]}")
                        return
                    sent += len(chunk)
            totals.append(sent)

        threads = [threading.Thread(target=client, args=(seed,)) for seed in range(16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        check(not faults, "; ".join(faults[:5]))
        check(len(totals) == 16, f"only {len(totals)} of 16 clients finished")
        print(f"{sum(totals)} bytes back, each chunk reversed exactly")


def case_server_signals(programs):
    """Signals during traffic: nobody is disconnected, every reply right."""
    with programs.session() as session:
        server = Server(programs, session)
        clients = [PingPong(server.port, f"signal {i}") for i in range(8)]
        for c in clients:
            c.start()
        delivered = 0
        started = time.monotonic()
        while time.monotonic() - started < 5.0:
            # A stop and a continue interrupt blocking calls with a time
            # bound even without a handler; the others are ignored by default.
            for sig in (signal.SIGSTOP, signal.SIGCONT, signal.SIGWINCH, signal.SIGCHLD,
                        signal.SIGURG):
                os.kill(server.pid, sig)
                delivered += 1
            time.sleep(0.02)
        os.kill(server.pid, signal.SIGCONT)
        for c in clients:
            c.finish()
        print(f"{delivered} signals; rounds {[c.rounds for c in clients]}")
        for c in clients:
            check(not c.ended and c.wrong == 0 and c.rounds > 0,
                  f"{c.name}: ended {c.ended}, {c.wrong} wrong, {c.rounds} rounds")


# -------------------------------------------------------------------------- Pelluric


SERVER_SCRIPT = r"""
import socket, sys, time
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", int(sys.argv[1])))
listener.listen(8)
print("up", flush=True)
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    listener.settimeout(1)
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        continue
    print("accepted", flush=True)
    conn.sendall(b"joha")
"""


def case_client_server_restarts(programs):
    """A server killed and started again: each loss seen, back within the retry rule."""
    port = free_port()
    with programs.session() as session:
        pelluric = programs.start_pelluric(session)
        pid = pelluric.pid
        main = pelluric.main
        connect_client_to(pelluric, port)

        def count(line):
            return main.read_lines("IDC_CLIENT_LOG").count(line)

        baseline = None
        most_sockets = 0
        for round_ in range(4):
            failures = count(CONNECT_FAILED)
            server = subprocess.Popen([sys.executable, "-c", SERVER_SCRIPT, str(port)],
                                      stdout=subprocess.PIPE, text=True)
            try:
                check(server.stdout.readline().strip() == "up", "the peer did not start")
                up = time.monotonic()
                check(server.stdout.readline().strip() == "accepted", "no connection came")
                back = time.monotonic() - up
                # The 5 s pause after a failed attempt, the attempt, slack.
                check(back < 5.0 + SLACK, f"round {round_}: back after {back:.1f} s")
                wait_until("the reply in the log",
                           lambda: count(REPLY.format("joha")) == round_ + 1, 10.0, 0.3)
                most_sockets = max(most_sockets, sockets_of(pid))
                baseline = baseline or descriptors(pid)
                print(f"round {round_}: connected {back:.1f} s after the server came up; "
                      f"descriptors {descriptors(pid)}")
            finally:
                server.kill()
                server.wait(5)
            wait_until("the loss in the log", lambda: count(CONNECT_FAILED) > failures, 10.0, 0.3)
            time.sleep(random.Random(round_).uniform(0.2, 2.0))
            most_sockets = max(most_sockets, sockets_of(pid))
        check(most_sockets <= 1, f"{most_sockets} sockets open at once")
        main.click("IDC_DISCONNECT")
        time.sleep(1.0)
        check(descriptors(pid) <= baseline - 1, f"descriptors grew: {baseline} with a "
              f"connection, {descriptors(pid)} without")
        # A killed process's sockets are released last one first: its
        # connection ends a moment before its listener goes, and a client that
        # connects again at once may just get into the dying listener's queue.
        # Such a connection is lost before any reply, so the pause follows
        # (at most one of them a round).
        # A copy out of a busy window can come back empty: read until it shows.
        lines = wait_until("the log", lambda: main.read_lines("IDC_CLIENT_LOG"), 10.0)
        connections = lines.count(CONNECTED)
        check(4 <= connections <= 8, f"{connections} connections in 4 rounds: {lines}")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


ONE_BYTE_SCRIPT = r"""
import socket, sys, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
deadline = time.monotonic() + 60
listener.settimeout(1)
while time.monotonic() < deadline:
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        continue
    print(time.monotonic(), flush=True)
    conn.sendall(b"j")
    conn.close()
"""


def case_client_one_byte_then_close(programs):
    """A server that sends 1 byte and closes: Pelluric comes back once in 5 s, not in a storm."""
    with programs.session() as session:
        server = subprocess.Popen([sys.executable, "-c", ONE_BYTE_SCRIPT],
                                  stdout=subprocess.PIPE, text=True)
        try:
            port = int(server.stdout.readline())
            pelluric = programs.start_pelluric(session)
            connect_client_to(pelluric, port)
            accepted = []
            reader = threading.Thread(
                target=lambda: accepted.extend(float(line) for line in server.stdout), daemon=True)
            reader.start()
            time.sleep(1.0)
            cpu_before = cpu_seconds(pelluric.pid)
            time.sleep(20.0)
            cpu = (cpu_seconds(pelluric.pid) - cpu_before) / 20.0
            times = list(accepted)
            most = max((sum(1 for t in times if start <= t < start + 10.0) for start in times),
                       default=0)
            print(f"{len(times)} connections in about 21 s, at most {most} in any 10 s; "
                  f"Pelluric used {cpu * 100:.1f} % of a core")
            # The first loss is followed at once, the later ones 5 s apart.
            check(most <= 3, f"{most} connections in 10 s")
            check(cpu < 0.02 + 0.01 * SLACK, f"Pelluric used {cpu * 100:.1f} % of a core")
            check(pelluric.process.poll() is None, "Pelluric ended")
        finally:
            server.kill()
            server.wait(5)


def case_client_against_full_server(programs):
    """Pelluric as the 64th client of a full Ostrevan, which closes it at once."""
    with programs.session() as session:
        server = Server(programs, session)
        held = [connect(server.port) for _ in range(63)]
        for i, sock in enumerate(held):
            check(exchange(sock, b"plne") == b"enlp", f"client {i} was not served")
        pelluric = programs.start_pelluric(session)
        pelluric.main.move(server.program.main.geometry()[2] + 20, 0)
        connect_client_to(pelluric, server.port)
        time.sleep(1.0)
        cpu_before = cpu_seconds(pelluric.pid)
        time.sleep(10.0)
        cpu = cpu_seconds(pelluric.pid) - cpu_before
        check(cpu < 3.0, f"Pelluric used {cpu:.1f} s of CPU in 10 s")
        lines = wait_until("the log", lambda: pelluric.main.read_lines("IDC_CLIENT_LOG"), 10.0)
        attempts = lines.count(CONNECTED)
        print(f"in about 11 s: {attempts} connections, {len(lines)} log lines; "
              f"{cpu:.2f} s of CPU in the last 10 s")
        # Two connections, then one every 5 s: some slack.
        check(attempts <= 5, f"{attempts} connections in 11 s")
        for sock in held:
            sock.close()


def responsive(program, within=3.0):
    """The window answers a copy of its message field within the time."""
    started = time.monotonic()
    program.main.read_text("IDC_MESSAGE")
    took = time.monotonic() - started
    check(took < within, f"the window took {took:.1f} s to answer")
    return took


def paste_into(session, window, control, text):
    window.click(control)
    session.xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
    owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-quiet"],
                             env=session.env, stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    owner.stdin.write(text.encode())
    owner.stdin.close()
    time.sleep(0.3)
    window.click(control)
    session.xdotool("key", "--clearmodifiers", "ctrl+v")
    time.sleep(0.3)
    owner.terminate()
    owner.wait(5)


def ping_probe(programs, pelluric):
    """A function that gives the window's answer to a ping in seconds, or None.

    bench/x_round_trip sends the window manager's ping, which the toolkit
    answers on its UI thread after the events that came before it: the wait
    is how long a click waits to be handled. None when it is not built or
    the window does not answer pings at all.
    """
    folder = os.path.dirname(os.path.abspath(programs.pelluric))
    for _ in range(4):
        probe = os.path.join(folder, "bench", "x_round_trip")
        if os.access(probe, os.X_OK):
            break
        folder = os.path.dirname(folder)
    else:
        return None

    def ping():
        out = pelluric.session.run([probe, str(pelluric.main.wid), "5000", "--"], timeout=30,
                                   check=False)
        figures = dict(item.split("=", 1) for item in out.split() if "=" in item)
        ms = figures.get("ms", "timeout")
        return None if ms == "timeout" else float(ms) / 1000.0

    return ping if ping() is not None else None


NEVER_READS_TEXT = "".join(chr(ord("a") + i % 26) + str(i % 10) for i in range(15000))
NEVER_READS_CLICKS = 6000
NEVER_READS_SILENCE = 30.0


def case_client_server_never_reads(programs):
    """A server that reads nothing for 30 s, then all: 6,000 texts arrive whole, in order."""
    with programs.session() as session, socket.socket() as server:
        server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        server.bind(("127.0.0.1", 0))
        server.listen(8)
        pelluric = programs.start_pelluric(session)
        main = pelluric.main
        connect_client_to(pelluric, server.getsockname()[1])
        peer, _ = server.accept()
        with peer:
            main.wait_for_lines("IDC_CLIENT_LOG", [CONNECTED])
            paste_into(session, main, "IDC_MESSAGE", NEVER_READS_TEXT)
            check(main.read_text("IDC_MESSAGE") == NEVER_READS_TEXT, "the text was not pasted")
            text = NEVER_READS_TEXT[:1023].encode()
            ping = ping_probe(programs, pelluric)
            pings = []
            clicking = threading.Event()
            clicking.set()

            def probe():
                while clicking.is_set():
                    took = ping()
                    pings.append(float("inf") if took is None else took)
                    time.sleep(0.2)

            px, py = main.control_point("IDC_SEND")
            main.focus()
            session.xdotool("mousemove", "--window", main.wid, str(px), str(py))
            started = time.monotonic()
            prober = threading.Thread(target=probe, daemon=True) if ping else None
            if prober:
                prober.start()
            # One xdotool for all the clicks, 4 ms apart: about as fast as a
            # user can click, and more.
            session.xdotool("click", "--repeat", str(NEVER_READS_CLICKS), "--delay", "4", "1",
                            timeout=NEVER_READS_SILENCE * 4)
            clicked = time.monotonic() - started
            slow = max(0.0, started + NEVER_READS_SILENCE - time.monotonic())
            time.sleep(slow)
            clicking.clear()
            if prober:
                prober.join(10)
            expected = text * NEVER_READS_CLICKS
            peer.settimeout(10.0)
            got = bytearray()
            try:
                while len(got) < len(expected):
                    chunk = peer.recv(1 << 20)
                    if not chunk:
                        break
                    got += chunk
            except socket.timeout:
                pass
            took = time.monotonic() - started - NEVER_READS_SILENCE
            whole = len(got) // len(text)
            print(f"{NEVER_READS_CLICKS} clicks in {clicked:.1f} s; the server read nothing for "
                  f"{NEVER_READS_SILENCE:.0f} s, then {len(got)} bytes ({whole} texts and "
                  f"{len(got) % len(text)} bytes) in {took:.1f} s")
            if ping:
                ordered = sorted(pings)
                print(f"the window answered {len(pings)} pings while clicked: median "
                      f"{ordered[len(ordered) // 2] * 1000:.0f} ms, longest {ordered[-1] * 1000:.0f} ms")
            else:
                print("no ping probe (bench/x_round_trip not built, or no answer to pings)")
            check(len(got) == len(expected), f"{len(got)} bytes came, not {len(expected)}")
            check(got == expected, "the texts did not come whole and in order")
            if ping:
                check(max(pings) < 1.0 + SLACK / 3,
                      f"the window took {max(pings) * 1000:.0f} ms to answer a ping")
            responsive(pelluric)
            lines = wait_until("the log", lambda: main.read_lines("IDC_CLIENT_LOG"), 10.0)
            check(lines == [CONNECTED], f"unexpected lines: {lines}")
            before = sockets_of(pelluric.pid)
            pressed = time.monotonic()
            main.click("IDC_DISCONNECT")
            wait_until("the connection to close", lambda: sockets_of(pelluric.pid) < before,
                       1.0 + SLACK, 0.02)
            print(f"Odpojiť closed the connection in {time.monotonic() - pressed:.2f} s")


def case_client_flooded(programs):
    """A server that floods replies: the window keeps answering; memory is measured."""
    with programs.session() as session, socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        pelluric = programs.start_pelluric(session)
        connect_client_to(pelluric, server.getsockname()[1])
        peer, _ = server.accept()
        with peer:
            pelluric.main.wait_for_lines("IDC_CLIENT_LOG", [CONNECTED])
            reply = bytes(ord("a") + i % 26 for i in range(1024))
            sent = 0
            started = time.monotonic()
            slowest = 0.0
            peer.settimeout(1.0)
            while time.monotonic() - started < 15:
                try:
                    peer.send(reply * 16)
                    sent += 16
                except socket.timeout:
                    pass
                if sent % 4096 < 16:
                    slowest = max(slowest, responsive(pelluric, within=5.0))
            rss, peak = resident_mb(pelluric.pid)
            print(f"{sent} replies of 1024 bytes in 15 s; the window answered within "
                  f"{slowest:.2f} s; resident {rss} MB, peak {peak} MB")
            check(pelluric.process.poll() is None, "Pelluric ended")


def case_client_odd_replies(programs):
    """Zero bytes, full 1024-byte replies and bytes CP1250 leaves undefined."""
    undefined = bytes([0x81, 0x83, 0x88, 0x90, 0x98])
    with programs.session() as session, socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        pelluric = programs.start_pelluric(session)
        connect_client_to(pelluric, server.getsockname()[1])
        peer, _ = server.accept()
        with peer:
            main = pelluric.main
            main.wait_for_lines("IDC_CLIENT_LOG", [CONNECTED])
            full = bytes(ord("A") + i % 26 for i in range(1024))
            cases = [
                (b"\x00\x00\x00", lambda line: line == REPLY.format("")),
                (b"ab\x00cd", lambda line: line == REPLY.format("ab")),
                (full, lambda line: line == REPLY.format(full[:1023].decode())),
                (b"<" + undefined + b">",
                 lambda line: line.startswith("Odpoveď od servera: [<") and line.endswith(">]")),
            ]
            expected = [CONNECTED]
            for data, test in cases:
                peer.sendall(data)
                expected.append(test)
                lines = main.wait_for_lines("IDC_CLIENT_LOG", expected)
                # One read is one line; let the next reply come on its own.
                time.sleep(0.3)
            print(f"undefined bytes shown as {lines[-1]!r}")
            check(len(lines) == len(expected), f"unexpected lines: {lines[len(expected):]}")
            check(pelluric.process.poll() is None, "Pelluric ended")


CASES = {
    "server_cycles": case_server_cycles,
    "server_resets": case_server_resets,
    "server_connect_reset": case_server_connect_reset,
    "server_half_closed": case_server_half_closed,
    "server_flooder": case_server_flooder,
    "server_non_readers": case_server_non_readers,
    "server_non_readers_given_up": case_server_non_readers_given_up,
    "server_slow_reader": case_server_slow_reader,
    "server_whole_reply": case_server_whole_reply,
    "server_full": case_server_full,
    "server_low_soft_limit": case_server_low_soft_limit,
    "server_random_chunks": case_server_random_chunks,
    "server_signals": case_server_signals,
    "client_server_restarts": case_client_server_restarts,
    "client_against_full_server": case_client_against_full_server,
    "client_one_byte_then_close": case_client_one_byte_then_close,
    "client_server_never_reads": case_client_server_never_reads,
    "client_flooded": case_client_flooded,
    "client_odd_replies": case_client_odd_replies,
}


def main():
    return run_case(CASES, __doc__.splitlines()[0])


if __name__ == "__main__":
    sys.exit(main())
