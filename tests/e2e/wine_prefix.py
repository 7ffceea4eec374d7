#!/usr/bin/env python3
"""The wine prefix of one run of the end-to-end suite against the Windows build.

    wine_prefix.py setup FOLDER    a new prefix (wineboot -i) and a Slovak locale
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


def setup(folder):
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
    subprocess.run(["wineserver", "-w"], env=env, check=True, timeout=180)
    Wine(folder)  # the prefix is there
    print(f"wine prefix made in {time.monotonic() - started:.1f} s: {folder}")


def stop(folder):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
           "WINEPREFIX": os.path.join(folder, "prefix")}
    if os.path.isdir(env["WINEPREFIX"]):
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=30)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("setup", "stop"):
        print(__doc__, file=sys.stderr)
        return 2
    (setup if sys.argv[1] == "setup" else stop)(os.path.abspath(sys.argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
