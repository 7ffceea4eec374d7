#!/usr/bin/env python3
"""Takes the pictures in docs/ from the real programs on a private Xvfb.

    screenshots.py --ostrevan BIN --pelluric BIN --out DIR

Ostrevan serves on a free loopback port, Pelluric is connected to it and has
sent two messages, so both logs show a short exchange; the About box is
opened from Pelluric's system menu (Alt+Space), and Ostrevan's system menu
is shown open. One more picture shows Ostrevan under a window manager
(openbox), title bar and all. With --preview, the windows layer's test
dialog and its system menu are taken too.
"""

import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import e2e  # noqa: E402
from xsession import Session, Window, wait_until  # noqa: E402


def shoot(session, window, path):
    session.run(["import", "-window", window.wid, path])
    print(f"wrote {path}")


def shoot_area(session, area, path):
    """A part of the screen: x, y, width, height."""
    x, y, w, h = area
    session.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path])
    print(f"wrote {path}")


def union(*areas):
    left = min(a[0] for a in areas)
    top = min(a[1] for a in areas)
    right = max(a[0] + a[2] for a in areas)
    bottom = max(a[1] + a[3] for a in areas)
    return left, top, right - left, bottom - top


def shoot_with_menu(session, program, path, margin=4):
    """The program's window with its own system menu open (a right click on its face)."""
    popup = e2e.open_our_menu(program, "right click")
    menu = Window(session, popup[-1]).geometry()
    x, y, w, h = union(program.main.geometry(), menu)
    shoot_area(session, (max(x - margin, 0), max(y - margin, 0), w + 2 * margin, h + 2 * margin), path)
    session.xdotool("key", "Escape")


def frame_of(session, window):
    """The frame the window manager put round the window: its ancestor just below the root."""
    wid = int(window.wid)
    while True:
        tree = session.run(["xwininfo", "-tree", "-id", str(wid)])
        root = int(tree.split("Root window id: ", 1)[1].split()[0], 16)
        parent = int(tree.split("Parent window id: ", 1)[1].split()[0], 16)
        if parent == root:
            return Window(session, str(wid))
        wid = parent


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ostrevan", required=True)
    parser.add_argument("--pelluric", required=True)
    parser.add_argument("--preview", help="the windows layer's test dialog (windows_dialog_preview)")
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
        wait_until("the About box to close",
                   lambda: not pelluric.window_ids(e2e.about_title(pelluric)), 5.0)

        pelluric.main.move(0, 500)  # out of the menu's way
        shoot_with_menu(session, ostrevan, os.path.join(args.out, "system-menu.png"))

    with Session(window_manager=True) as session:
        ostrevan = programs.start_ostrevan(session)
        wait_until("openbox to frame the window",
                   lambda: "Normal" in e2e.window_state(session, ostrevan.main), 5.0)
        ostrevan.main.move(40, 40)
        e2e.start_server_on(ostrevan, e2e.free_port())
        ostrevan.main.click("IDC_SERVER_LOG")
        ostrevan.main.click("IDC_SERVER_PORT")
        session.xdotool("key", "End")
        shoot(session, frame_of(session, ostrevan.main), os.path.join(args.out, "ostrevan-openbox.png"))

    if args.preview:
        with Session() as session:
            preview = session.start([args.preview], "Skúška kláves")
            preview.template = None
            preview.main.move(10, 10)
            shoot(session, preview.main, os.path.join(args.out, "test-dialog.png"))
            shoot_with_menu(session, preview, os.path.join(args.out, "test-dialog-system-menu.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
