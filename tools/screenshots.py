#!/usr/bin/env python3
"""Takes the pictures in docs/ from the real programs on a private Xvfb.

    screenshots.py --ostrevan BIN --pelluric BIN --out DIR

Ostrevan serves on a free loopback port, Pelluric is connected to it and has
sent two messages, so both logs show a short exchange; the About box is
opened from Pelluric's system menu (Alt+Space).
"""

import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import e2e  # noqa: E402
from xsession import Session  # noqa: E402


def shoot(session, window, path):
    session.run(["import", "-window", window.wid, path])
    print(f"wrote {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ostrevan", required=True)
    parser.add_argument("--pelluric", required=True)
    parser.add_argument("--out", default=os.path.join(ROOT, "docs"))
    args = parser.parse_args()
    args.source = ROOT
    programs = e2e.Programs(args)
    os.makedirs(args.out, exist_ok=True)

    port = e2e.free_port()
    with Session() as session:
        ostrevan = programs.start_ostrevan(session)
        pelluric = programs.start_pelluric(session)
        ostrevan.main.move(0, 0)
        pelluric.main.move(ostrevan.main.geometry()[2] + 20, 0)

        e2e.start_server_on(ostrevan, port)
        e2e.connect_client_to(pelluric, port)
        pelluric.main.wait_for_lines("IDC_CLIENT_LOG", [e2e.CONNECTED])
        expected = [e2e.CONNECTED]
        for text in ["ahoj", "čaká ľad"]:
            pelluric.main.click("IDC_MESSAGE")
            session.xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
            session.type_text(text)
            pelluric.main.click("IDC_SEND")
            expected.append(e2e.REPLY.format(text[::-1]))
            pelluric.main.wait_for_lines("IDC_CLIENT_LOG", expected)
        # Reading the log left it selected, and the stand-in shows the
        # selection of an unfocused pane: a click into it clears that.
        pelluric.main.click("IDC_CLIENT_LOG")
        pelluric.main.click("IDC_MESSAGE")
        session.xdotool("key", "End")
        ostrevan.main.click("IDC_SERVER_PORT")
        session.xdotool("key", "End")

        shoot(session, ostrevan.main, os.path.join(args.out, "ostrevan.png"))
        shoot(session, pelluric.main, os.path.join(args.out, "pelluric.png"))

        about = e2e.open_about_box(pelluric)
        about.focus()
        shoot(session, about, os.path.join(args.out, "about.png"))
        session.xdotool("key", "Return")
    return 0


if __name__ == "__main__":
    sys.exit(main())
