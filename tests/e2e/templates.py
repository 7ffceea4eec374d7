"""Where a dialog's controls are, read from the program's own resource script.

The tests click where the script puts a control, so a control moved in the
script is followed without editing the tests.
"""

import re

# Controls whose first argument is their text; the rest start with the identifier.
_TEXT_FIRST = {"PUSHBUTTON", "DEFPUSHBUTTON", "LTEXT", "CTEXT", "RTEXT", "ICON",
               "GROUPBOX", "CHECKBOX", "AUTOCHECKBOX", "RADIOBUTTON", "AUTORADIOBUTTON"}


class Template:
    def __init__(self, name, width, height):
        self.name = name
        self.width = width
        self.height = height
        # identifier name (e.g. "IDC_START") or quoted text -> (x, y, w, h) in dialog units
        self.controls = {}


def _split_args(text):
    """Splits a control's arguments at commas outside quotes."""
    return [part.strip() for part in re.findall(r'(?:"(?:[^"]|"")*"|[^,])+', text)]


def read_templates(rc_path):
    """Every DIALOGEX of a resource script, by template name."""
    with open(rc_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    templates = {}
    current = None
    inside = False
    for raw in lines:
        line = raw.split("//", 1)[0].strip()
        head = re.match(r"(\w+)\s+DIALOGEX\s+(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)", line)
        if head:
            current = Template(head.group(1), int(head.group(4)), int(head.group(5)))
            templates[current.name] = current
            inside = False
            continue
        if current is None:
            continue
        if line == "BEGIN":
            inside = True
            continue
        if line == "END":
            current = None
            continue
        if not inside or not line:
            continue
        keyword, _, rest = line.partition(" ")
        args = _split_args(rest)
        if keyword in _TEXT_FIRST:
            text, ident, numbers = args[0], args[1], args[2:6]
        else:
            text, ident, numbers = None, args[0], args[1:5]
        box = tuple(int(n) for n in numbers)
        current.controls[ident] = box
        if text and text.startswith('"'):
            current.controls[text.strip('"')] = box
    return templates
