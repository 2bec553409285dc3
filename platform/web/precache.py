#!/usr/bin/env python3
"""Writes the page's service worker: every file of the page folder in its manifest with
the SHA-256 of its bytes and the group it is kept with, and a cache name made from all
of them, so that a new build gets a new cache. The worker keeps a file only when its
bytes have the manifest's hash: a server that holds half of one build and half of
another is never kept as one.

    precache.py TEMPLATE FOLDER [--group NAME=FILE,FILE...]... [--on-demand FILE...]
                                [--groups-from SERVICE_WORKER]

A file named in no group is in "pages": another page of the folder (the studio), kept
when that page is first opened. --on-demand files are kept when something first asks
for them. --groups-from takes the groups of a worker written before (a folder changed by
hand gets its manifest again). The pre-compressed copies beside the files (.br, .gz) are the server's
business and not in the manifest.
"""
import argparse
import hashlib
import json
import os
import re

OUTPUT = "service_worker.js"
COMPRESSED = (".br", ".gz")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("template")
    parser.add_argument("folder")
    parser.add_argument("--group", action="append", default=[])
    parser.add_argument("--on-demand", nargs="*", default=[])
    parser.add_argument("--groups-from")
    options = parser.parse_args()

    group_of = {}
    if options.groups_from:
        with open(options.groups_from, encoding="utf-8") as f:
            kept = json.loads(re.search(r"^const FILES = (.*);$", f.read(), re.MULTILINE).group(1))
        group_of = {name: entry["group"] for name, entry in kept.items()}
    group_of.update({name: "on-demand" for name in options.on_demand})
    for assignment in options.group:
        group, _, names = assignment.partition("=")
        for name in names.split(","):
            if name:
                group_of[name] = group

    folder = options.folder
    names = sorted(name for name in os.listdir(folder)
                   if name != OUTPUT and not name.startswith(".") and not name.endswith(COMPRESSED)
                   and os.path.isfile(os.path.join(folder, name)))
    files = {}
    digest = hashlib.sha256()
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            hash_hex = hashlib.sha256(f.read()).hexdigest()
        files[name] = {"hash": hash_hex, "group": group_of.get(name, "pages")}
        digest.update(name.encode() + b"\0" + bytes.fromhex(hash_hex))
    with open(options.template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@CACHE@", "lamp-panel-" + digest.hexdigest()[:16])
    text = text.replace("@FILES@", json.dumps(files))
    path = os.path.join(folder, OUTPUT)
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".new", path)


if __name__ == "__main__":
    main()
