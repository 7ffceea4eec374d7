#!/usr/bin/env python3
"""The wine prefix of one run of the end-to-end suite against the Windows build.

    wine_prefix.py setup [--no-display] FOLDER
                                   a new prefix (wineboot -i) and a Slovak locale;
                                   --no-display: wine's null graphics driver, for
                                   the unit tests, which need no X display
    wine_prefix.py run FOLDER PROGRAM [ARGS...]
                                   runs a console program in that prefix, with
                                   no display; its status is the program's
    wine_prefix.py stop FOLDER     wineserver -k for that prefix only

CTest runs setup before the first Windows case and stop after the last.
"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from xsession import Wine  # noqa: E402


def setup(folder, display=True):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "locale"))
    # The locale wine reads its code page from (1250 for Slovak), made here
    # so that no system locale has to be generated for it.
    subprocess.run(["localedef", "-i", "sk_SK", "-f", "UTF-8",
                    os.path.join(folder, "locale", "sk_SK.UTF-8")], check=True,
                   capture_output=True, timeout=60)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
           "WINEPREFIX": os.path.join(folder, "prefix"), "WINEDEBUG": "-all",
           "WINEDLLOVERRIDES": "winemenubuilder.exe=d"}
    started = time.monotonic()
    subprocess.run(["wineboot", "-i"], env=env, check=True, capture_output=True, timeout=180)
    # wineboot returns before the prefix is written out; the server ends when it is.
    if not display:
        # Windows made and messages handled as on any desktop, drawn nowhere.
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics",
                        "/d", "null", "/f"], env=env, check=True, capture_output=True, timeout=60)
    subprocess.run(["wineserver", "-w"], env=env, check=True, timeout=180)
    Wine(folder)  # the prefix is there
    print(f"wine prefix made in {time.monotonic() - started:.1f} s: {folder}")


def stop(folder):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
           "WINEPREFIX": os.path.join(folder, "prefix")}
    if os.path.isdir(env["WINEPREFIX"]):
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=30)


def run(folder, argv):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.update(Wine(folder).env())
    return subprocess.run(["wine"] + argv, env=env).returncode


def main():
    args = sys.argv[1:]
    if len(args) >= 3 and args[0] == "run":
        return run(os.path.abspath(args[1]), args[2:])
    if len(args) == 3 and args[0] == "setup" and args[1] == "--no-display":
        setup(os.path.abspath(args[2]), display=False)
        return 0
    if len(args) != 2 or args[0] not in ("setup", "stop"):
        print(__doc__, file=sys.stderr)
        return 2
    (setup if args[0] == "setup" else stop)(os.path.abspath(args[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
