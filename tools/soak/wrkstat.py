#!/usr/bin/env python3
"""Reads wrk's report (with --latency) on standard input and prints one line of
key=value figures: requests, rate, errors (socket errors plus answers >= 400),
the socket errors by kind, and the latency percentiles.

  wrk ... | tools/soak/wrkstat.py
"""
import re
import sys

text = sys.stdin.read()
fig = {"requests": 0, "rate": 0.0, "connect": 0, "read": 0, "write": 0, "timeout": 0,
       "non2xx": 0, "p50": "-", "p99": "-", "max": "-"}
m = re.search(r"(\d+) requests in", text)
if m:
    fig["requests"] = int(m.group(1))
m = re.search(r"Requests/sec:\s+([\d.]+)", text)
if m:
    fig["rate"] = float(m.group(1))
m = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", text)
if m:
    fig["connect"], fig["read"], fig["write"], fig["timeout"] = map(int, m.groups())
m = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
if m:
    fig["non2xx"] = int(m.group(1))
for key, label in (("p50", "50%"), ("p99", "99%")):
    m = re.search(r"^\s+" + re.escape(label) + r"\s+(\S+)", text, re.M)
    if m:
        fig[key] = m.group(1)
m = re.search(r"Latency\s+\S+\s+\S+\s+(\S+)", text)
if m:
    fig["max"] = m.group(1)
fig["errors"] = fig["connect"] + fig["read"] + fig["write"] + fig["timeout"] + fig["non2xx"]
print(" ".join(f"{k}={v}" for k, v in fig.items()))
