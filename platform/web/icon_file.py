#!/usr/bin/env python3
"""Writes an icon file (.ico) holding one PNG picture, for the browsers and pages that ask
for favicon.ico by that name rather than the icon the page links.

    icon_file.py PICTURE.png OUTPUT.ico
"""
import struct
import sys


def main():
    picture, output = sys.argv[1:3]
    with open(picture, "rb") as f:
        png = f.read()
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        sys.exit(f"icon_file.py: '{picture}' is not a PNG picture")
    width, height = struct.unpack(">II", png[16:24])
    if not (0 < width <= 256 and 0 < height <= 256):
        sys.exit(f"icon_file.py: '{picture}' is {width}x{height}; an icon is at most 256x256")
    # One picture: the header, its entry (256 is stored as 0), then the PNG as it is.
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
    with open(output, "wb") as f:
        f.write(header + entry + png)


if __name__ == "__main__":
    main()
