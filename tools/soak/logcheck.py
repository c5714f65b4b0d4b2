#!/usr/bin/env python3
"""Checks the application log (standard input) of a Yuque load for the error
entries of faulted steps.

  logcheck.py STEP...
      STEP is the text of a step's log entry, such as "加载数据start" or
      "加载文档信息: bench/load doc-00003". Each step must be followed by an
      [ERRO] entry before the next step of the load begins. Prints the steps
      without one (nothing when all were logged).
  logcheck.py --webhooks COUNT
      Webhooks run at the same time, so their entries interleave: counts the
      [ERRO] entries after the first "webhook:" entry and prints the shortfall
      when there are fewer than COUNT.
"""
import re
import sys

STEP = re.compile(r"\[INFO\] (加载数据start|加载数据end|加载仓库信息:|加载仓库文档:|加载文档信息:)")
lines = [re.sub(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+ ", "", l.rstrip("\n")) for l in sys.stdin]

if sys.argv[1] == "--webhooks":
    want = int(sys.argv[2])
    first = next((i for i, l in enumerate(lines) if l.startswith("[INFO] webhook:")), len(lines))
    errors = sum(1 for l in lines[first:] if l.startswith("[ERRO]"))
    if errors < want:
        print(f"{want - errors} of {want}")
    sys.exit(0)

missing = []
for step in sys.argv[1:]:
    found = False
    for i, line in enumerate(lines):
        if line != "[INFO] " + step:
            continue
        for following in lines[i + 1:]:
            if following.startswith("[ERRO]"):
                found = True
                break
            if STEP.match(following):
                break
        if found:
            break
    if not found:
        missing.append(step)
print("; ".join(missing))
