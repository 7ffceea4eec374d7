"""A private X display and the real programs on it, driven with real X input.

Every session has its own Xvfb (no window manager unless asked for: then
openbox), its own XDG_RUNTIME_DIR and its own processes (a D-Bus session
bus too when the accessibility tree is to be read), all ended by pid when
the session closes. Every wait
is bounded: a missing window or line fails the test instead of hanging it.
"""

import ctypes
import ctypes.util
import os
import selectors
import shutil
import signal
import subprocess
import tempfile
import time


class Failure(Exception):
    """The programs did not do what a user would see them do."""


class Skip(Exception):
    """The case cannot run on this machine; not a fault of the programs."""


def wait_until(what, probe, timeout, interval=0.1):
    """Calls probe until it returns something true; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def end_process(process, grace=2.0):
    """Ends one process that we started: SIGTERM, then SIGKILL after grace seconds."""
    if process.poll() is not None:
        return
    try:
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=grace)
    except ProcessLookupError:
        pass


class Wine:
    """The Windows programs under wine, in the prefix made once for a run of the suite.

    The folder holds the prefix and a Slovak locale of its own: wine takes
    the Windows code page from the locale, and the programs' texts are the
    code page 1250 of a Slovak system. wine_prefix.py makes both.
    """

    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        self.prefix = os.path.join(self.folder, "prefix")
        if not os.path.isfile(os.path.join(self.prefix, "system.reg")):
            raise Failure(f"no wine prefix in {self.folder}: wine_prefix.py setup makes it")

    def env(self):
        return {
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            "LOCPATH": os.path.join(self.folder, "locale"),
            "LANG": "sk_SK.UTF-8",
            "LC_ALL": "sk_SK.UTF-8",
            # No menu entries or file associations written for the programs.
            "WINEDLLOVERRIDES": "winemenubuilder.exe=d",
        }

    def argv(self, program):
        return ["wine", program]

    def stop(self, env):
        """Ends every wine process of this prefix, and its wineserver, and waits until they have gone.

        A program started while the old server still winds down would meet
        its desktop process, which serves the clipboard, on a display that
        has gone.
        """
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=30)
        subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=30)


class XSelections:
    """A connection of our own to a display, to ask who owns a selection.

    libX11 through ctypes: the one call needed here is not worth a binding.
    """

    def __init__(self, display):
        self._lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self._lib.XOpenDisplay.restype = ctypes.c_void_p
        self._lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._lib.XInternAtom.restype = ctypes.c_ulong
        self._lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self._lib.XGetSelectionOwner.restype = ctypes.c_ulong
        self._lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._display = self._lib.XOpenDisplay(display.encode())
        if not self._display:
            raise Failure(f"cannot open the display {display} to read the clipboard's owner")

    def owner(self, selection):
        """The window that owns the selection, or 0 when none does."""
        atom = self._lib.XInternAtom(self._display, selection.encode(), 0)
        return self._lib.XGetSelectionOwner(self._display, atom)

    def close(self):
        if self._display:
            self._lib.XCloseDisplay(self._display)
            self._display = None


class Window:
    """One top-level X window of a program, with its dialog template if it has one."""

    def __init__(self, session, wid, template=None):
        self.session = session
        self.wid = wid
        self.template = template

    def geometry(self):
        out = self.session.xdotool("getwindowgeometry", "--shell", self.wid)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return (int(values["X"]), int(values["Y"]),
                int(values["WIDTH"]), int(values["HEIGHT"]))

    def pixels(self):
        """The window's picture as raw pixels (no file metadata to differ)."""
        return self.session.run(["import", "-window", self.wid, "ppm:-"], raw=True)

    def focus(self):
        self.session.xdotool("windowraise", self.wid)
        self.session.xdotool("windowfocus", "--sync", self.wid)

    def move(self, x, y):
        self.session.xdotool("windowmove", "--sync", self.wid, str(x), str(y))

    def control_point(self, control):
        """The pixel centre of a control, relative to the window.

        The template gives dialog units; the window's client area is the
        template's size turned into pixels, so the ratio of the two is the
        dialog's base unit in each direction.
        """
        x, y, w, h = self.template.controls[control]
        _, _, width, height = self.geometry()
        sx = width / self.template.width
        sy = height / self.template.height
        return round((x + w / 2) * sx), round((y + h / 2) * sy)

    def click(self, control):
        px, py = self.control_point(control)
        self.focus()
        self.session.xdotool("mousemove", "--window", self.wid, str(px), str(py))
        self.session.xdotool("click", "1")
        # Let the program take the press before the next key arrives.
        time.sleep(0.15)

    def type_into(self, control, text):
        self.click(control)
        self.session.type_text(text)

    def key(self, *keys):
        self.focus()
        self.session.xdotool("key", "--clearmodifiers", *keys)

    def read_text(self, control):
        """What a user gets by clicking into a pane, selecting all of it and copying.

        Ctrl+Home, Ctrl+Shift+End selects everything in every edit of both
        builds; the classic edit of the platform knows no Ctrl+A.
        """
        self.session.note_clipboard()
        self.click(control)
        self.session.xdotool("key", "--clearmodifiers", "ctrl+Home")
        self.session.xdotool("key", "--clearmodifiers", "ctrl+shift+End")
        self.session.xdotool("key", "--clearmodifiers", "ctrl+c")
        try:
            text = wait_until("the copied text on the clipboard",
                              self.session.read_clipboard, 3.0, 0.05)
        except Failure:
            # Ctrl+C with nothing selected copies nothing: the pane is empty.
            return ""
        return text.replace("\r\n", "\n")

    def read_lines(self, control):
        return [line for line in self.read_text(control).split("\n") if line]

    def wait_for_lines(self, control, expected, timeout=8.0):
        """Waits until the pane's lines start with the expected ones; returns all lines.

        Each expected entry is a string (the whole line) or a callable that
        tests one line.
        """
        seen = []

        def probe():
            seen[:] = self.read_lines(control)
            if len(seen) < len(expected):
                return False
            for want, line in zip(expected, seen):
                if not (want(line) if callable(want) else want == line):
                    return False
            return list(seen)

        try:
            return wait_until(f"the lines {expected!r}", probe, timeout, interval=0.3)
        except Failure as error:
            raise Failure(f"{error}; the pane shows {seen!r}") from None


class Program:
    """A program started on the session's display."""

    def __init__(self, session, process, title, template):
        self.session = session
        self.process = process
        self.title = title
        self.template = template
        self.main = None

    @property
    def pid(self):
        return self.process.pid

    def wait_window(self, title=None, timeout=10.0):
        """The visible window of this process with exactly this title."""
        title = title or self.title

        def probe():
            if self.process.poll() is not None:
                raise Failure(f"{self.title} ended (status {self.process.returncode}) "
                              f"while a window '{title}' was expected")
            ids = self.window_ids(title)
            return ids[-1] if ids else None

        wid = wait_until(f"the window '{title}'", probe, timeout)
        return Window(self.session, wid, self.template if title == self.title else None)

    def window_ids(self, title):
        out = self.session.xdotool("search", "--all", "--onlyvisible", "--pid",
                                   str(self.pid), "--name", "^" + title + "$", check=False)
        return out.split()

    def start(self, timeout=10.0):
        self.main = self.wait_window(timeout=timeout)
        return self.main

    def dismiss_box(self, title="CHYBA", timeout=8.0):
        """Answers a message box with Enter; waits until it has gone."""
        box = self.wait_window(title, timeout)
        box.focus()
        self.session.xdotool("key", "--clearmodifiers", "Return")
        # The next box may carry the same title: wait for this one to go.
        wait_until(f"the box '{title}' to close",
                   lambda: box.wid not in self.window_ids(title), timeout)

    def wait_exit(self, timeout):
        """Waits for the program to end by itself; it must end well."""
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.title} still runs {timeout} s later") from None
        if status != 0:
            raise Failure(f"{self.title} ended with status {status}")


class Session:
    """One Xvfb with its environment; closes everything it started."""

    def __init__(self, width=1280, height=800, window_manager=False, accessibility=False,
                 wine=None):
        self.tmp = tempfile.mkdtemp(prefix="e2e-")
        self.wine = wine
        runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(runtime, 0o700)
        self.processes = []
        self._x = None
        self._copied_before = None
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.tmp,
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            # No session bus unless the case starts one: left to find none,
            # D-Bus would launch one bound to the display, which outlives it.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.tmp, "no-session-bus"),
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        if wine is not None:
            self.env.update(wine.env())
        self.width = width
        self.height = height
        self.window_manager = None
        self.bus = None
        try:
            self._start_xvfb(width, height)
            if accessibility:
                self._start_session_bus()
            if window_manager:
                self._start_window_manager()

        except BaseException:
            self.close()
            raise

    def _start_xvfb(self, width, height):
        # Xvfb picks a free display number itself and writes it to the pipe
        # once it accepts clients, so parallel tests never race for one.
        read_end, write_end = os.pipe()
        try:
            with open(os.path.join(self.tmp, "xvfb.log"), "w") as log:
                self.xvfb = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                     f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
        except FileNotFoundError:
            os.close(read_end)
            os.close(write_end)
            raise Skip("Xvfb is not installed (tools/install-deps.sh run test installs it)") from None
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        with selectors.DefaultSelector() as selector:
            selector.register(read_end, selectors.EVENT_READ)
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not selector.select(left):
                    break
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            end_process(self.xvfb)
            raise Failure("Xvfb did not start: " + self._log("xvfb.log"))
        self.display = ":" + number.strip().decode()
        self.env["DISPLAY"] = self.display
        self._map_slovak_letters()

    # Every letter of Slovak that a US keyboard lacks, small and capital.
    SLOVAK_KEYSYMS = [("aacute", "Aacute"), ("adiaeresis", "Adiaeresis"), ("ccaron", "Ccaron"),
                      ("dcaron", "Dcaron"), ("eacute", "Eacute"), ("iacute", "Iacute"),
                      ("lacute", "Lacute"), ("lcaron", "Lcaron"), ("ncaron", "Ncaron"),
                      ("oacute", "Oacute"), ("ocircumflex", "Ocircumflex"),
                      ("racute", "Racute"), ("scaron", "Scaron"), ("tcaron", "Tcaron"),
                      ("uacute", "Uacute"), ("yacute", "Yacute"), ("zcaron", "Zcaron")]

    def _map_slovak_letters(self):
        """Puts the Slovak letters on keys of their own before any program starts.

        Left to itself, xdotool maps a letter that the keyboard lacks onto a
        spare key just for the moment of the press and maps it back at once;
        a program that reads the new mapping late (a loaded machine) then
        sees another letter or none. Keys that stay mapped for the whole
        session leave nothing to race: the multimedia keys of the virtual
        keyboard give their places up.
        """
        keys = self.run(["xmodmap", "-pke"])
        spare = [line.split()[1] for line in keys.splitlines()
                 if len(line.split()) > 3 and line.split()[3].startswith("XF86")]
        if len(spare) < len(self.SLOVAK_KEYSYMS):
            raise Failure(f"the virtual keyboard has only {len(spare)} spare keys")
        expressions = []
        for code, (small, capital) in zip(spare, self.SLOVAK_KEYSYMS):
            expressions += ["-e", f"keycode {code} = {small} {capital}"]
        self.run(["xmodmap", *expressions])

    def _start_session_bus(self):
        """A D-Bus session bus of our own, on which the accessibility bus starts.

        The programs' toolkit publishes its accessibility tree only when asked
        (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), and only on a session bus.
        """
        if shutil.which("dbus-daemon") is None:
            raise Skip("dbus-daemon is not installed (the package dbus)")
        read_end, write_end = os.pipe()
        with open(os.path.join(self.tmp, "dbus.log"), "w") as log:
            self.bus = subprocess.Popen(
                ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                 f"--print-address={write_end}"],
                pass_fds=(write_end,), env=self.env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
        os.close(write_end)
        address = b""
        deadline = time.monotonic() + 10
        with selectors.DefaultSelector() as selector:
            selector.register(read_end, selectors.EVENT_READ)
            while not address.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not selector.select(left):
                    break
                chunk = os.read(read_end, 256)
                if not chunk:
                    break
                address += chunk
        os.close(read_end)
        if not address.strip():
            raise Failure("dbus-daemon did not start: " + self._log("dbus.log"))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address.strip().decode()
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

    def window_manager_running(self):
        """True once an EWMH window manager has named itself on the root window."""
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        return "window id #" in out

    def _start_window_manager(self):
        if shutil.which("openbox") is None:
            raise Skip("openbox is not installed (tools/install-deps.sh run test installs it)")
        with open(os.path.join(self.tmp, "openbox.log"), "w") as log:
            self.window_manager = subprocess.Popen(
                ["openbox", "--sm-disable"], env=self.env, stdin=subprocess.DEVNULL,
                stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        wait_until("openbox to manage the display", self.window_manager_running, 10.0)

    def _log(self, name):
        try:
            with open(os.path.join(self.tmp, name), errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def run(self, argv, timeout=10.0, check=True, stdin=None, raw=False):
        try:
            done = subprocess.run(argv, env=self.env, input=stdin, capture_output=True,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{argv[0]} did not finish in {timeout} s: {argv!r}") from None
        if check and done.returncode != 0:
            raise Failure(f"{argv!r} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout if raw else done.stdout.decode(errors="replace")

    def xdotool(self, *args, check=True, timeout=10.0):
        return self.run(["xdotool", *args], timeout=timeout, check=check)

    def type_text(self, text):
        """Types text into the focused control, a key press a character.

        The Slovak letters have keys of their own (see _map_slovak_letters).
        """
        self.xdotool("type", "--delay", "30", "--", text)

    def note_clipboard(self):
        """Notes who owns the clipboard now, so that read_clipboard knows a fresh copy.

        The clipboard is only looked at, never taken: wine's clipboard manager
        imports whatever another X client puts there, and now and then it
        stops answering after such an import. The program's next copy then
        waits out its 5 s on the manager, and none of its copies reaches X
        for the rest of the session.
        """
        self._copied_before = self._clipboard_mark()

    def _clipboard_mark(self):
        """What changes with every copy: the CLIPBOARD's owner window and its TIMESTAMP.

        The toolkit of the Linux build copies again from the same window with
        a new timestamp; wine gives every copy a new window (and the
        timestamp 0).
        """
        owner = self._selections().owner("CLIPBOARD")
        if not owner:
            return None
        return owner, self._read_selection("TIMESTAMP")

    def _selections(self):
        if self._x is None:
            self._x = XSelections(self.display)
        return self._x

    def _read_selection(self, target="UTF8_STRING"):
        try:
            done = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", target],
                                  env=self.env, capture_output=True, timeout=5)
        except subprocess.TimeoutExpired:
            return None
        if done.returncode != 0:
            return None
        return done.stdout.decode("utf-8", errors="replace")

    def read_clipboard(self):
        """The clipboard's text once a program has copied since note_clipboard, or None."""
        mark = self._clipboard_mark()
        if mark is None or mark == self._copied_before:
            return None
        return self._read_selection()

    def start(self, argv, title, template=None):
        name = f"{title}-{len(self.processes) + 1}.log"
        with open(os.path.join(self.tmp, name), "w") as log:
            process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        self.processes.append(process)
        program = Program(self, process, title, template)
        program.start()
        return program

    def close(self):
        if self._x is not None:
            self._x.close()
            self._x = None
        for process in reversed(self.processes):
            end_process(process)
        if self.wine is not None:
            # Wine's own processes (its desktop, services) opened this
            # session's display: they go with it.
            self.wine.stop(self.env)
        for helper in (self.window_manager, self.bus, getattr(self, "xvfb", None)):
            if helper is not None:
                end_process(helper)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    # What a sanitizer build prints when it finds something.
    SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                         "WARNING: ThreadSanitizer", "runtime error:")

    def sanitizer_reports(self):
        found = []
        for name in sorted(os.listdir(self.tmp)):
            if name.endswith(".log") and name not in ("xvfb.log", "dbus.log", "openbox.log"):
                with open(os.path.join(self.tmp, name), errors="replace") as f:
                    text = f.read()
                if any(marker in text for marker in self.SANITIZER_REPORTS):
                    found.append(name)
        return found

    def __exit__(self, kind, value, trace):
        fault = None
        if kind is None:
            # End the programs first, so that what they print at exit is in.
            for process in reversed(self.processes):
                end_process(process)
            reports = self.sanitizer_reports()
            if reports:
                fault = Failure("a sanitizer reported a fault in " + ", ".join(reports))
        if fault is not None or (kind is not None and not issubclass(kind, Skip)):
            self._print_outputs()
        self.close()
        if fault is not None:
            raise fault

    def _print_outputs(self):
        """What the programs printed is often the quickest clue."""
        for process in self.processes:
            status = process.poll()
            print(f"--- {' '.join(process.args)} (pid {process.pid}, "
                  f"{'running' if status is None else 'ended ' + str(status)})")
        for name in sorted(os.listdir(self.tmp)):
            if name.endswith(".log"):
                text = self._log(name).strip()
                if text:
                    print(f"--- {name}:\n{text}")
