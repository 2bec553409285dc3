#!/usr/bin/env python3
"""Writes the glyphs of a hex font that the text screen can show, in two files: the
glyphs a visit can expect to need (every one-byte code: ASCII and the half-width kana,
and every character of the Shift_JIS strings in the programs' sources), packed with the
program; and the rest of what a Shift_JIS byte pair can name, which the page fetches
only when the text screen first shows a character the first file lacks.

    font_subset.py FONT.hex COMMON.hex MORE.hex SOURCE...
"""
import re
import sys

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
# A C string literal, its adjacent pieces joined ("\x83" "\x66"), escapes and all.
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPE = re.compile(rb"\\x([0-9A-Fa-f]{1,2})|\\(.)", re.DOTALL)


def decoded(raw):
    for codec in ("cp932", "shift_jis"):
        try:
            text = raw.decode(codec)
        except UnicodeDecodeError:
            continue
        if len(text) == 1:
            return ord(text)
    return None


def one_byte_code_points():
    return {p for p in (decoded(bytes([b])) for b in range(0x100)) if p is not None}


def two_byte_code_points():
    pairs = (bytes([lead, trail]) for lead in LEADS for trail in range(0x40, 0xFD))
    return {p for p in map(decoded, pairs) if p is not None}


def literal_bytes(text):
    def unescape(match):
        if match.group(1) is not None:
            return bytes([int(match.group(1), 16)])
        return {b"n": b"\n", b"t": b"\t", b"0": b"\0"}.get(match.group(2), match.group(2))
    return ESCAPE.sub(unescape, text.encode("latin-1", "replace"))


def message_code_points(sources):
    """The characters of the Shift_JIS text the programs print (their literals)."""
    points = set()
    for path in sources:
        with open(path, encoding="utf-8", errors="replace") as f:
            for literal in LITERAL.findall(f.read()):
                raw = literal_bytes(literal)
                if any(b >= 0x80 for b in raw):
                    points.update(ord(c) for c in raw.decode("cp932", errors="ignore"))
    return points


def main(font, common_path, more_path, *sources):
    common = one_byte_code_points() | message_code_points(sources)
    reachable = common | two_byte_code_points()
    with open(font, encoding="ascii") as src, \
            open(common_path, "w", encoding="ascii") as out_common, \
            open(more_path, "w", encoding="ascii") as out_more:
        for line in src:
            code, _, _ = line.partition(":")
            point = int(code, 16)
            if point in common:
                out_common.write(line)
            elif point in reachable:
                out_more.write(line)


if __name__ == "__main__":
    main(*sys.argv[1:])
