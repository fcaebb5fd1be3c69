#!/usr/bin/env python3
"""Turns a terminal screen captured with `tmux capture-pane -p -e` into a drawing in ImageMagick's
MVG language: one text primitive per character cell, on black, in a monospace font.

Usage:
    python3 tools/render_screen.py CAPTURE FONT > screen.mvg
    convert mvg:screen.mvg screen.png

The capture holds the pane's rows, one a line, with SGR sequences where the attributes change.
Colour 7 (the normal foreground, and the terminal's default) is drawn light grey; colour 15 (the
bright foreground: intensity on with white, or bright white) is drawn white.
"""

import re
import sys

ROWS, COLUMNS = 25, 80
FONT_SIZE = 18
CELL_WIDTH = FONT_SIZE * 1233 / 2048  # the advance of every glyph of DejaVu Sans Mono
CELL_HEIGHT = 22
MARGIN = 12
BASELINE = 17
PALETTE = ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#c0c0c0",
           "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"]
SGR = re.compile(r"\x1b\[([0-9;]*)m")


class Pen:
    """The attributes in force: foreground colour number (None: the default) and intensity."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.foreground = None
        self.bold = False

    def apply(self, parameters):
        codes = [int(p) if p else 0 for p in parameters.split(";")] if parameters else [0]
        i = 0
        while i < len(codes):
            code = codes[i]
            if code == 0:
                self.reset()
            elif code == 1:
                self.bold = True
            elif code == 22:
                self.bold = False
            elif 30 <= code <= 37:
                self.foreground = code - 30
            elif code == 39:
                self.foreground = None
            elif 90 <= code <= 97:
                self.foreground = code - 90 + 8
            elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                if code == 38:
                    self.foreground = codes[i + 2]
                i += 2
            i += 1

    def colour(self):
        number = 7 if self.foreground is None else self.foreground
        if self.bold and number < 8:
            number += 8
        return PALETTE[number] if number < 16 else PALETTE[7]


def cells(capture):
    """The screen as ROWS lists of (character, colour), blanks included."""
    pen = Pen()
    screen = []
    for line in capture.split("\n")[:ROWS]:
        row = []
        position = 0
        for match in SGR.finditer(line):
            row.extend((ch, pen.colour()) for ch in line[position:match.start()])
            pen.apply(match.group(1))
            position = match.end()
        row.extend((ch, pen.colour()) for ch in line[position:])
        screen.append(row[:COLUMNS])
    return screen


def mvg(screen, font):
    width = round(2 * MARGIN + COLUMNS * CELL_WIDTH)
    height = 2 * MARGIN + ROWS * CELL_HEIGHT
    out = [f"viewbox 0 0 {width} {height}",
           "fill '#000000'", f"rectangle 0,0 {width},{height}",
           f"font '{font}'", f"font-size {FONT_SIZE}", "text-antialias 1"]
    for r, row in enumerate(screen):
        for c, (ch, colour) in enumerate(row):
            if ch == " ":
                continue
            text = ch.replace("\\", "\\\\").replace("'", "\\'")
            x = MARGIN + c * CELL_WIDTH
            y = MARGIN + r * CELL_HEIGHT + BASELINE
            out.append(f"fill '{colour}' text {x:.2f},{y} '{text}'")
    return "\n".join(out) + "\n"


def main():
    capture_path, font = sys.argv[1], sys.argv[2]
    with open(capture_path, encoding="utf-8") as capture:
        sys.stdout.write(mvg(cells(capture.read()), font))


if __name__ == "__main__":
    main()
