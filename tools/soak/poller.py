#!/usr/bin/env python3
"""Polls addresses one after another and records every answer, for the
database-outage check of scripts/soak.

  tools/soak/poller.py poll BASE SECONDS PATH=MARKER ... > polls.jsonl
      one JSON line per request: t (wall clock), path, status (0: no answer),
      ms, content (status 200 and MARKER found in the body)
  tools/soak/poller.py report polls.jsonl DOWN UP READY
      DOWN: the database stopped; UP: its restart began; READY: it accepts
      connections again (wall clock seconds). Prints key=value figures: the
      answers during the outage per path, requests without an answer or with a
      5xx status, the slowest answer, and the recovery time: from READY until
      every path shows its content again.
"""
import http.client
import json
import sys
import time
from urllib.parse import urlsplit


def poll(base, seconds, targets):
    parts = urlsplit(base)
    end = time.time() + seconds
    while time.time() < end:
        for target in targets:
            path, _, marker = target.rpartition("=")
            start = time.time()
            status, content = 0, False
            try:
                conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=10)
                conn.request("GET", path)
                answer = conn.getresponse()
                body = answer.read()
                status = answer.status
                content = status == 200 and marker.encode() in body
                conn.close()
            except (OSError, http.client.HTTPException):
                pass
            print(json.dumps({"t": round(start, 3), "path": path, "status": status,
                              "ms": round((time.time() - start) * 1000, 1),
                              "content": content}), flush=True)
        time.sleep(0.05)


def report(file, down, up, ready):
    polls = [json.loads(line) for line in open(file) if line.strip()]
    paths = sorted({p["path"] for p in polls})
    during = [p for p in polls if down <= p["t"] < up]
    out = {}
    for path in paths:
        counts = {}
        for p in during:
            if p["path"] == path:
                counts[p["status"]] = counts.get(p["status"], 0) + 1
        out["outage" + path] = ",".join(f"{k}x{v}" for k, v in sorted(counts.items())) or "none"
    out["outage_requests"] = len(during)
    out["failed"] = sum(1 for p in polls if p["status"] == 0 or p["status"] >= 500)
    out["slowest_ms"] = max((p["ms"] for p in polls), default=0)
    recovery = 0.0
    for path in paths:
        after = [p for p in polls if p["path"] == path and p["t"] >= ready]
        # the first sample from which on the path keeps its content
        first = None
        for p in after:
            if p["content"]:
                if first is None:
                    first = p["t"] + p["ms"] / 1000
            else:
                first = None
        if first is None:
            recovery = float("inf")
            break
        recovery = max(recovery, first - ready)
    out["recovery_s"] = "never" if recovery == float("inf") else round(recovery, 2)
    before = [p for p in polls if p["t"] + p["ms"] / 1000 < down]  # answered before the stop
    out["content_before"] = all(p["content"] for p in before) and bool(before)
    print(" ".join(f"{k}={v}" for k, v in out.items()))


if __name__ == "__main__":
    if sys.argv[1] == "poll":
        poll(sys.argv[2], float(sys.argv[3]), sys.argv[4:])
    elif sys.argv[1] == "report":
        report(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]))
    else:
        sys.exit(__doc__)
