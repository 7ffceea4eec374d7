#!/usr/bin/env python3
"""Checks that man pages read the same in a C locale as in UTF-8, but for the accents.

    tools/check-man-pages.py PAGE...

Each page (a file, compressed or not) is rendered by man twice, under LANG=C
(ASCII) and under LANG=C.UTF-8. The ASCII page must hold no '?' that the
UTF-8 page does not, and must be the UTF-8 page with its accents taken off
and its typographic quotes and dashes made plain: a letter dropped or
replaced there is a difference. Exits 1 with the first differences shown.
"""

import difflib
import subprocess
import sys
import unicodedata

# What groff's ASCII output writes for the typographic characters its
# UTF-8 output uses.
PLAIN = {"\u201c": '"', "\u201d": '"', "\u2018": "`", "\u2019": "'", "\u2010": "-",
         "\u2212": "-", "\u2013": "-", "\u2014": "--", "\u00a0": " "}


def render(page, lang):
    env = {"PATH": "/usr/bin:/bin", "LANG": lang, "LC_ALL": lang, "MANWIDTH": "80",
           "MAN_KEEP_FORMATTING": ""}
    done = subprocess.run(["man", "-l", page], env=env, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise SystemExit(f"check-man-pages: man -l {page} under LANG={lang} failed:\n"
                         + done.stderr.decode(errors="replace"))
    return done.stdout.decode("utf-8", errors="replace")


def without_accents(text):
    text = "".join(PLAIN.get(c, c) for c in text)
    return "".join(c for c in unicodedata.normalize("NFKD", text) if not unicodedata.combining(c))


def check(page):
    ascii_page = render(page, "C")
    expected = without_accents(render(page, "C.UTF-8"))
    problems = []
    if any(ord(c) > 127 for c in ascii_page):
        problems.append("characters beyond ASCII")
    if ascii_page.count("?") > expected.count("?"):
        problems.append(f"{ascii_page.count('?') - expected.count('?')} '?' more than in UTF-8")
    if ascii_page != expected:
        diff = difflib.unified_diff(expected.splitlines(True), ascii_page.splitlines(True),
                                    "LANG=C.UTF-8, accents off", "LANG=C")
        problems.append("not the UTF-8 page without its accents:\n" + "".join(list(diff)[:40]))
    for problem in problems:
        print(f"check-man-pages: {page}: {problem}", file=sys.stderr)
    return not problems


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    results = [check(page) for page in sys.argv[1:]]
    if all(results):
        print(f"check-man-pages: {len(results)} pages read the same under LANG=C, without accents")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
