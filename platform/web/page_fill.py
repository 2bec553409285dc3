#!/usr/bin/env python3
"""Writes a page of the folder from its source, filling the lines that stand for what
the pages share or the build knows:

    <!-- head title="T" [panel] [manifest] [root="/"] styles="a.css b.css" -->
        the head, from page_head.html: {panel} lines (theme colour, icon, full-bleed
        viewport) only with panel, {manifest} lines (manifest, touch icon) only with
        manifest; root is put before the shared files' names.
    <!-- scripts a.js b.js -->
        a <script src> line for each.
    <!-- program options -->, <!-- shipped scene buttons -->
        a line for each program (--program NAME TITLE SHORT, in order), indented as the
        placeholder is.

    page_fill.py HEAD_TEMPLATE SOURCE OUTPUT [--program NAME TITLE SHORT]...

Other comments stay as they are; an unknown word in a placeholder stops the build with
the page's name and line.
"""
import argparse
import re
import shlex
import sys

PLACEHOLDER = re.compile(r"^(\s*)<!-- (head|scripts|program options|shipped scene buttons)\b(.*?) ?-->$")
HEAD_WORDS = {"title", "panel", "manifest", "root", "styles"}


def head(template, words):
    fields = {}
    for word in shlex.split(words):
        name, _, value = word.partition("=")
        if name not in HEAD_WORDS:
            raise ValueError(f"unknown word '{name}' in the head")
        fields[name] = value
    if "title" not in fields:
        raise ValueError("the head has no title")
    root = fields.get("root", "")
    kept = {"panel": "panel" in fields, "manifest": "manifest" in fields}
    lines = []
    for line in template.splitlines():
        condition = re.match(r"^\{(panel|manifest)\}", line)
        if condition:
            if not kept[condition.group(1)]:
                continue
            line = line[condition.end():]
        if line == "{styles}":
            lines += [f'<link rel="stylesheet" href="{name}">' for name in fields.get("styles", "").split()]
            continue
        lines.append(line.replace("{cover}", ", viewport-fit=cover" if kept["panel"] else "")
                         .replace("{title}", fields["title"]).replace("{root}", root))
    return lines


def filled(line, template, programs):
    match = PLACEHOLDER.match(line)
    if not match:
        return [line]
    indent, kind, words = match.groups()
    if kind == "head":
        return head(template, words)
    if kind == "scripts":
        return [f'{indent}<script src="{name}"></script>' for name in words.split()]
    if words:
        raise ValueError(f"'{kind}' takes no words")
    if kind == "program options":
        return [f'{indent}<option value="{name}">{name} ({title})</option>' for name, title, _ in programs]
    return [f'{indent}<button type="button" data-shipped="{name}">Shipped {short}</button>' for name, _, short in programs]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("template")
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--program", nargs=3, action="append", default=[], metavar=("NAME", "TITLE", "SHORT"))
    args = parser.parse_args()
    with open(args.template, encoding="utf-8") as f:
        template = f.read()
    with open(args.source, encoding="utf-8") as f:
        source = f.read().splitlines()
    page = []
    for number, line in enumerate(source, 1):
        try:
            page += filled(line, template, args.program)
        except ValueError as error:
            sys.exit(f"{args.source}:{number}: {error}")
    with open(args.output, "w", encoding="utf-8") as f:
        f.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
