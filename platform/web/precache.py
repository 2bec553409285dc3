#!/usr/bin/env python3
"""Writes the page's service worker: every file of the page folder in its list, and a
cache name made from their names and bytes, so that a new build gets a new cache.

    precache.py TEMPLATE FOLDER
"""
import hashlib
import json
import os
import sys

OUTPUT = "service_worker.js"


def main():
    template, folder = sys.argv[1:3]
    names = sorted(name for name in os.listdir(folder)
                   if name != OUTPUT and not name.startswith(".") and os.path.isfile(os.path.join(folder, name)))
    digest = hashlib.sha256()
    for name in names:
        digest.update(name.encode() + b"\0")
        with open(os.path.join(folder, name), "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@CACHE@", "lamp-panel-" + digest.hexdigest()[:16])
    text = text.replace("@FILES@", json.dumps(names))
    path = os.path.join(folder, OUTPUT)
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".new", path)


if __name__ == "__main__":
    main()
