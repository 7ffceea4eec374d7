#!/usr/bin/env python3
"""Draws the programs' icon: two terminals joined by a two-way arrow.

Writes a Windows .ico with nine images (48, 32 and 16 pixels, each at 4, 8
and 24 bits per pixel) in the BMP form that icon resources use: a
BITMAPINFOHEADER of twice the height, the colour table, the colour (XOR)
bitmap and a 1-bit AND mask, rows bottom-up and padded to four bytes.
Beside each NAME.ico it writes the desktop's larger icons: NAME-64.png,
NAME-128.png and NAME-256.png, and NAME.svg, the same shapes as a drawing
that scales to any size.

Every size is drawn on its own with integer geometry, so the 16-pixel image
is made for 16 pixels rather than shrunk and the 128-pixel one for 128
rather than enlarged. All colours come from the standard 16-colour palette,
so the three depths show the same pixels.

    tools/make_icon.py server/res/ostrevan.ico client/res/pelluric.ico
    tools/make_icon.py --preview /tmp/icon   # PNG previews, enlarged to 384 pixels
    tools/make_icon.py --check server/res/ostrevan.ico ...   # are they up to date?

Python 3 standard library only.
"""

import argparse
import struct
import sys
import zlib

# The standard 16-colour palette, in its usual order.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
CLEAR = None  # a transparent pixel (AND mask bit set)
NAVY, SILVER, RED, BLUE, AQUA = 4, 7, 9, 12, 14

SIZES = (48, 32, 16)
# The desktop's sizes beyond the resource's, drawn as PNGs of their own.
DESKTOP_SIZES = (64, 128, 256)
# The drawing's grid for the scalable icon: 16 units of 16.
SVG_GRID = 256
# Deepest first, as the depths show the same pixels: a reader that keeps the
# last image of each size (Qt's icons do) then keeps a 4-bit one, whose AND
# mask every reader applies; Qt's drops the mask of 24-bit images.
DEPTHS = (24, 8, 4)


class Canvas:
    """A square of palette indices (or CLEAR), drawn in whole pixels."""

    def __init__(self, size):
        self.size = size
        self.pixels = [[CLEAR] * size for _ in range(size)]

    def put(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour, radius=0):
        """Fills [x0, x1) x [y0, y1); corners rounded with an integer radius."""
        for y in range(y0, y1):
            for x in range(x0, x1):
                # Distance into the corner square, measured from the square's
                # inner corner; pixels outside the quarter circle stay as
                # they were.
                dx = max(x0 + radius - 1 - x, x - (x1 - radius), 0)
                dy = max(y0 + radius - 1 - y, y - (y1 - radius), 0)
                if radius and dx and dy and dx * dx + dy * dy > radius * radius:
                    continue
                self.put(x, y, colour)

    def arrow_head(self, tip_x, centre_y, half, direction, colour):
        """A 45-degree head: its tip at tip_x, pointing left (-1) or right (+1)."""
        for back in range(half + 1):
            x = tip_x - direction * back
            for y in range(centre_y - back, centre_y + back + 1):
                self.put(x, y, colour)


class SvgCanvas:
    """The same calls as Canvas, kept as shapes on a grid of size units."""

    def __init__(self, size):
        self.size = size
        self.shapes = []

    def put(self, x, y, colour):
        self.rect(x, y, x + 1, y + 1, colour)

    def rect(self, x0, y0, x1, y1, colour, radius=0):
        rounded = f' rx="{radius}"' if radius else ''
        self.shapes.append(f'<rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}"{rounded}'
                           f' fill="{svg_colour(colour)}"/>')

    def arrow_head(self, tip_x, centre_y, half, direction, colour):
        # The pixels' outline: from the back column's two ends to the tip
        # pixel's outer edge, half a pixel below the centre row's top.
        back = tip_x - direction * half + (0 if direction > 0 else 1)
        tip = tip_x + (1 if direction > 0 else 0)
        points = [(back, centre_y - half), (tip, centre_y + 0.5), (back, centre_y + half + 1)]
        self.shapes.append('<polygon points="%s" fill="%s"/>' % (
            ' '.join(f'{x:g},{y:g}' for x, y in points), svg_colour(colour)))

    def document(self):
        body = '\n  '.join(self.shapes)
        return ('<?xml version="1.0" encoding="UTF-8"?>\n'
                f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.size}" height="{self.size}"'
                f' viewBox="0 0 {self.size} {self.size}" shape-rendering="crispEdges">\n'
                f'  {body}\n</svg>\n')


def svg_colour(index):
    return '#%02x%02x%02x' % VGA[index]


def draw_terminal(c, x0, y0, width, height, unit):
    """A small monitor on a stand: outline, bezel at larger sizes, screen."""
    outline = 1
    bezel = unit - 1          # none at 16 pixels, 1 at 32, 2 at 48
    radius = 0 if unit == 1 else unit
    c.rect(x0, y0, x0 + width, y0 + height, NAVY, radius)
    inner = outline + bezel
    if bezel:
        c.rect(x0 + outline, y0 + outline, x0 + width - outline, y0 + height - outline,
               SILVER, max(radius - 1, 0))
    c.rect(x0 + inner, y0 + inner, x0 + width - inner, y0 + height - inner, BLUE)
    if unit > 1:
        # A glint in the screen's top left corner.
        for i in range(unit):
            c.put(x0 + inner + 1 + i, y0 + inner + 1, AQUA)
            c.put(x0 + inner + 1, y0 + inner + 1 + i, AQUA)
    # Neck and foot.
    mid = x0 + width // 2
    neck_x0 = mid - unit // 2
    c.rect(neck_x0, y0 + height, neck_x0 + unit, y0 + height + unit, NAVY)
    foot_half = width // 2 - unit
    c.rect(mid - foot_half, y0 + height + unit, mid + foot_half + (width % 2),
           y0 + height + 2 * unit, NAVY)


def draw(size, canvas=Canvas):
    unit = size // 16
    c = canvas(size)
    width = 5 * unit
    height = 6 * unit
    top = 4 * unit  # box, neck and foot are 8 units: centred
    draw_terminal(c, 0, top, width, height, unit)
    draw_terminal(c, size - width, top, width, height, unit)

    # Two arrows across the gap, one each way: the upper one leaves the left
    # terminal for the right one, the lower one comes back. Each tip stops a
    # unit short of its target, so that the head does not read as a cross.
    thick = unit
    half = 1 if unit == 1 else unit + 1
    left = width
    right = size - width - 1
    # Three units between the shafts at 16 pixels; at larger sizes the
    # bigger heads need four, or they touch.
    spacing = 3 * unit if unit == 1 else 4 * unit
    upper = top + (height - spacing) // 2 + thick // 2
    for centre, tip, direction in ((upper, right - unit, +1), (upper + spacing, left + unit, -1)):
        start, end = (left, tip) if direction > 0 else (tip, right)
        c.rect(start, centre - thick // 2, end + 1, centre - thick // 2 + thick, RED)
        c.arrow_head(tip, centre, half, direction, RED)
        if thick % 2 == 0:
            # An even shaft has no middle row: the head takes one row more.
            c.arrow_head(tip, centre - 1, half, direction, RED)
    return c


def palette_for(depth):
    if depth == 4:
        return VGA
    if depth == 8:
        # The 16 standard colours first, then a 6 x 6 x 6 cube and greys.
        cube = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
        greys = [(v * 10, v * 10, v * 10) for v in range(1, 256 - 16 - len(cube) + 1)]
        return VGA + cube + greys
    return []


def row_bytes(bits_per_row):
    return (bits_per_row + 31) // 32 * 4


def bmp_image(canvas, depth):
    """One icon image: header, colour table, XOR bitmap, AND mask."""
    n = canvas.size
    palette = palette_for(depth)
    xor_stride = row_bytes(n * depth)
    and_stride = row_bytes(n)
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(n)):  # bottom-up
        row = canvas.pixels[y]
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, colour in enumerate(row):
            index = 0 if colour is CLEAR else colour
            if colour is CLEAR:
                bits[x // 8] |= 0x80 >> (x % 8)
            if depth == 4:
                line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            elif depth == 8:
                line[x] = index
            else:
                r, g, b = VGA[index]
                line[3 * x:3 * x + 3] = bytes((b, g, r))
        xor += line
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, depth, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    return header + table + bytes(xor) + bytes(mask)


def ico_bytes():
    images = []
    for depth in DEPTHS:
        for size in SIZES:
            images.append((size, depth, bmp_image(draw(size), depth)))
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, depth, data in images:
        colours = 16 if depth == 4 else 0
        out += struct.pack('<BBBBHHII', size, size, colours, 0, 1, depth, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    return bytes(out)


def png_bytes(canvas, scale=1, background=None):
    """The canvas as a PNG, each pixel a scale x scale square; on background,
    or transparent where the canvas is clear when there is none."""
    n = canvas.size * scale
    alpha = background is None
    raw = bytearray()
    for y in range(n):
        raw.append(0)  # no filter
        for x in range(n):
            colour = canvas.pixels[y // scale][x // scale]
            if alpha:
                raw += bytes((0, 0, 0, 0) if colour is CLEAR else VGA[colour] + (255,))
            else:
                raw += bytes(background if colour is CLEAR else VGA[colour])

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', n, n, 8, 6 if alpha else 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(bytes(raw)))
            + chunk(b'IEND', b''))


def same_as_file(path, data):
    try:
        with open(path, 'rb') as f:
            return f.read() == data
    except OSError:
        return False


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('outputs', nargs='*',
                        help='.ico files to write, each with its desktop icons beside it')
    parser.add_argument('--check', action='store_true',
                        help='write nothing; fail, naming them, where the files differ from the drawing')
    parser.add_argument('--preview', metavar='PREFIX',
                        help='also write PREFIX-SIZE-light.png and PREFIX-SIZE-dark.png')
    args = parser.parse_args(argv)
    if not args.outputs and not args.preview:
        parser.error('nothing to write')
    files = {}
    for path in args.outputs:
        files[path] = ico_bytes()
        stem = path[:-4] if path.endswith('.ico') else path
        for size in DESKTOP_SIZES:
            files[f'{stem}-{size}.png'] = png_bytes(draw(size))
        files[f'{stem}.svg'] = draw(SVG_GRID, SvgCanvas).document().encode('utf-8')
    if args.check:
        stale = [path for path, data in files.items() if not same_as_file(path, data)]
        for path in stale:
            print(f'{path} is not what tools/make_icon.py draws; run it again', file=sys.stderr)
        return 1 if stale else 0
    for path, data in files.items():
        with open(path, 'wb') as f:
            f.write(data)
    if args.preview:
        for size in SIZES + DESKTOP_SIZES:
            for name, background in (('light', (255, 255, 255)), ('dark', (40, 40, 48))):
                with open(f'{args.preview}-{size}-{name}.png', 'wb') as f:
                    f.write(png_bytes(draw(size), max(1, 384 // size), background))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
