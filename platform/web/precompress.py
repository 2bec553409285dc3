#!/usr/bin/env python3
"""Writes a brotli (.br) and a gzip (.gz) copy beside each file of the page folder, for a
server that sends the copy a browser accepts (scripts/serve-web). A copy no smaller than
its file is not written (a PNG); one newer than its file is kept as it is.

    precompress.py FOLDER
"""
import gzip
import os
import subprocess
import sys

COMPRESSED = (".br", ".gz")


def write_if_smaller(path, target, packed):
    if len(packed) < os.path.getsize(path):
        with open(target + ".new", "wb") as f:
            f.write(packed)
        os.replace(target + ".new", target)
    elif os.path.exists(target):
        os.remove(target)


def main(folder):
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.startswith(".") or name.endswith(COMPRESSED) or name.endswith(".new") or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        for suffix, pack in ((".gz", lambda d: gzip.compress(d, compresslevel=9, mtime=0)),
                             (".br", lambda d: subprocess.run(["brotli", "-c", "-q", "11", "-"], input=d,
                                                              stdout=subprocess.PIPE, check=True).stdout)):
            target = path + suffix
            if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(path):
                continue
            write_if_smaller(path, target, pack(data))


if __name__ == "__main__":
    main(sys.argv[1])
