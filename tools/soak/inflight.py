#!/usr/bin/env python3
"""Requests in flight while a server stops: THREADS keep-alive clients request
PATHS in turn until the server no longer accepts connections (or SECONDS pass),
then one JSON object is printed: answers received whole, answers cut short
(headers or part of the body, then the connection ended: the fault this looks
for), requests sent on a connection that the server then closed without any
answer byte (it was idle from the server's side), and refused connections.

  tools/soak/inflight.py BASE SECONDS THREADS PATH...
"""
import http.client
import json
import sys
import threading
import time
from urllib.parse import urlsplit

base, seconds, threads, paths = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
parts = urlsplit(base)
lock = threading.Lock()
tally = {"whole": 0, "cut": 0, "unanswered": 0, "refused": 0, "statuses": {}}
end = time.time() + seconds
stop = threading.Event()


def add(key, status=None):
    with lock:
        tally[key] += 1
        if status is not None:
            tally["statuses"][str(status)] = tally["statuses"].get(str(status), 0) + 1


def client(index):
    conn = None
    i = index
    while time.time() < end and not stop.is_set():
        path = paths[i % len(paths)]
        i += 1
        if conn is None:
            conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=60)
            try:
                conn.connect()
            except OSError:
                add("refused")
                conn = None
                stop.set()  # the listener is closed: the server is going away
                return
        try:
            conn.request("GET", path)
        except OSError:
            add("unanswered")
            conn.close()
            conn = None
            continue
        try:
            answer = conn.getresponse()
        except (http.client.RemoteDisconnected, ConnectionResetError, BrokenPipeError):
            add("unanswered")  # no byte of an answer: the request was not taken up
            conn.close()
            conn = None
            continue
        except (OSError, http.client.HTTPException):
            add("cut")
            conn.close()
            conn = None
            continue
        try:
            answer.read()
            add("whole", answer.status)
        except (OSError, http.client.HTTPException):
            add("cut", answer.status)
            conn.close()
            conn = None
            continue
        if answer.will_close:
            conn.close()
            conn = None


workers = [threading.Thread(target=client, args=(k,)) for k in range(threads)]
for w in workers:
    w.start()
for w in workers:
    w.join()
print(json.dumps(tally))
