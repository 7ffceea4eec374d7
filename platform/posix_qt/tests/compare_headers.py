#!/usr/bin/env python3
"""The stand-in's Win32 headers against the toolchain's: every constant both define has one value.

    compare_headers.py SOURCE LINUX_CXX MINGW_CXX

On Linux the stand-in's headers (platform/posix_qt/include) stand where the
toolchain's stand in the Windows build, and the programs are compiled
against both. Each side's macros are taken from its own preprocessor
(-dM) with the programs' includes, every object-like macro that the
stand-in's headers define is evaluated on both sides, and the two values
must agree in the platform's 32 bits. A name the program sources use must
also exist in the toolchain's headers. Exit status 0 passes, 1 fails.
"""

import os
import re
import subprocess
import sys

INCLUDES = "#include <windows.h>\n#include <winsock2.h>\n#include <commctrl.h>\n#include <afxres.h>\n"
CASTS = re.compile(r"\(\s*(?:DWORD|WORD|SOCKET|UINT|LONG|BYTE|int|unsigned|u_long|ULONG|WPARAM)\s*\)")
LITERAL = re.compile(r"\b(0[xX][0-9a-fA-F]+|\d+)[uUlL]*\b")


def macros(compiler, flags):
    out = subprocess.run([compiler, "-dM", "-E", "-x", "c++", *flags, "-"], input=INCLUDES,
                         capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        m = re.match(r"#define (\w+) (.*)$", line)
        if m:
            found[m.group(1)] = m.group(2)
    return found


def value(name, table, depth=0):
    """The macro's numeric value, or None when it is not a plain number."""
    if depth > 20 or name not in table:
        return None
    # The toolchain writes its 32-bit longs as __MSABI_LONG(value).
    text = re.sub(r"__MSABI_LONG\(([^()]*)\)", r"(\1)", table[name])
    text = CASTS.sub("", text)
    text = LITERAL.sub(lambda m: str(int(m.group(1), 0)), text)

    def expand(m):
        inner = value(m.group(0), table, depth + 1)
        if inner is None:
            raise ValueError(m.group(0))
        return str(inner)

    try:
        text = re.sub(r"\b[A-Za-z_]\w*\b", expand, text)
        if not re.fullmatch(r"[\d\s()|&~+\-<>*]*", text) or not text.strip():
            return None
        return eval(text, {"__builtins__": {}}) & 0xFFFFFFFF  # noqa: S307 - digits and operators only
    except (ValueError, SyntaxError):
        return None


def main():
    source, linux_cxx, mingw_cxx = sys.argv[1:4]
    include = os.path.join(source, "platform", "posix_qt", "include")
    classlib = os.path.join(source, "platform", "classlib", "include")
    ours = set()
    headers = [os.path.join(include, h) for h in os.listdir(include) if h.endswith(".h")]
    for header in headers + [os.path.join(classlib, "afxres.h")]:
        with open(header) as f:
            ours |= set(re.findall(r"^#define (\w+)[ \t]", f.read(), re.M))
    linux = macros(linux_cxx, ["-I", include, "-I", classlib])
    windows = macros(mingw_cxx, ["-I", classlib,
                                 "-DWIN32_LEAN_AND_MEAN", "-DNOMINMAX"])
    used = set()
    for folder in ("server", "client", "shell"):
        for name in os.listdir(os.path.join(source, folder)):
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(source, folder, name)) as f:
                    used |= set(re.findall(r"\b[A-Z][A-Z0-9_]+\b", f.read()))

    faults = []
    compared = 0
    for name in sorted(ours):
        if name not in windows:
            if name in used:
                faults.append(f"{name}: the programs use it, the toolchain's headers lack it")
            continue
        ours_value, theirs = value(name, linux), value(name, windows)
        if ours_value is None or theirs is None:
            continue
        compared += 1
        if ours_value != theirs:
            faults.append(f"{name}: the stand-in says {ours_value:#x}, the toolchain {theirs:#x}")
    print(f"{compared} constants compared")
    for fault in faults:
        print("FAULT:", fault)
    return 1 if faults or compared < 100 else 0


if __name__ == "__main__":
    sys.exit(main())
