#!/usr/bin/env python3
"""Writes the glyphs of a hex font that the text screen can show: every character a
one-byte code or a Shift_JIS byte pair can name. The browser build packs this subset
instead of the whole font."""
import sys


def shift_jis_code_points():
    points = set()
    candidates = [bytes([b]) for b in range(0x100)]
    leads = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
    candidates += [bytes([lead, trail]) for lead in leads for trail in range(0x40, 0xFD)]
    for raw in candidates:
        for codec in ("cp932", "shift_jis"):
            try:
                text = raw.decode(codec)
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                points.add(ord(text))
    return points


def main(source, target):
    wanted = shift_jis_code_points()
    with open(source, encoding="ascii") as src, open(target, "w", encoding="ascii") as out:
        for line in src:
            code, _, _ = line.partition(":")
            if int(code, 16) in wanted:
                out.write(line)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
