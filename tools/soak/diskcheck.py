#!/usr/bin/env python3
"""Checks image localisation after a disk fault: every file in the image
directory holds a whole image (byte for byte one of the images the stand-in
serves), no temporary file is left behind, and every local image link in the
stored documents points at such a file. Prints key=value figures: local and
remote links, files, and bad (links to missing or partial files, partial or
temporary files).

  diskcheck.py UPLOAD_DIR DOCS.tsv STANDIN_BASE SAMPLE_IMAGES_DIR BIG_SVG

DOCS.tsv: `mariadb -B -N` output of slug, body_html, body_lake, body_markdown.
"""
import os
import re
import sys

upload, tsv, standin, samples, big = sys.argv[1:6]
whole = {open(os.path.join(samples, n), "rb").read() for n in os.listdir(samples)}
whole.add(open(big, "rb").read())

bad = []
files = 0
complete = set()
for name in os.listdir(upload):
    if name == "filler" or name == "lost+found":
        continue
    files += 1
    data = open(os.path.join(upload, name), "rb").read()
    if name.startswith(".") or name.endswith(".tmp"):
        bad.append("temporary file " + name)
    elif data not in whole:
        bad.append(f"partial file {name} ({len(data)} bytes)")
    else:
        complete.add(name)

local = remote = 0
for row in open(tsv, encoding="utf-8", errors="replace"):
    bodies = row.rstrip("\n").split("\t")[1:]
    for body in bodies:
        for name in re.findall(r"/upload/([^\"')\s\\]+)", body):
            local += 1
            if name not in complete:
                bad.append("link to missing or partial /upload/" + name)
        remote += body.count(standin + "/images/")

print(f"local={local} remote={remote} files={files} bad={len(bad)}")
for b in bad[:10]:
    print("  " + b, file=sys.stderr)
