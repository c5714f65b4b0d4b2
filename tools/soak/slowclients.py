#!/usr/bin/env python3
"""Slow clients: keeps N connections open to HOST:PORT for SECONDS, each sending
a request header one byte per second; a connection that the server closes is
replaced by a new one. Prints one JSON object: how many connections were opened,
how many the server closed, their lifetimes (open to close, seconds: min,
median, max), how many got answer bytes before the close, and how many
connections could not be opened.

  tools/soak/slowclients.py --port P [--host 127.0.0.1] [--connections 500]
                            [--seconds 30] [--ready-file F]

--ready-file is written once all first connections are open.
"""
import argparse
import asyncio
import json
import os
import statistics
import time

HEADER = (b"GET / HTTP/1.1\r\nHost: soak\r\nUser-Agent: soak-slow-client\r\n"
          + b"X-Padding: " + b"s" * 200 + b"\r\n\r\n")


class Tally:
    def __init__(self):
        self.opened = 0
        self.failed = 0
        self.closed_by_server = []  # lifetimes in seconds
        self.answered = 0
        self.answers = {}
        self.completed_headers = 0


async def slow_connection(host, port, deadline, tally, opened_event):
    try:
        reader, writer = await asyncio.open_connection(host, port)
    except OSError:
        tally.failed += 1
        opened_event.set()
        await asyncio.sleep(1)
        return
    tally.opened += 1
    opened_event.set()
    start = time.monotonic()
    read_task = asyncio.ensure_future(reader.read(65536))
    closed = False
    try:
        for i in range(len(HEADER)):
            if time.monotonic() >= deadline:
                break
            try:
                writer.write(HEADER[i:i + 1])
                await writer.drain()
            except (ConnectionError, OSError):
                closed = True
                break
            done, _ = await asyncio.wait({read_task}, timeout=1.0)
            if done:
                closed = True
                break
        else:
            tally.completed_headers += 1
        if closed:
            data = b""
            if read_task.done() and not read_task.cancelled():
                try:
                    data = read_task.result()
                except (ConnectionError, OSError):
                    data = b""
            lifetime = time.monotonic() - start
            tally.closed_by_server.append(lifetime)
            if data:
                tally.answered += 1
                status = data.split(b"\r\n", 1)[0].decode("latin-1")
                tally.answers[status] = tally.answers.get(status, 0) + 1
    finally:
        if not read_task.done():
            read_task.cancel()
        writer.close()
        try:
            await writer.wait_closed()
        except (ConnectionError, OSError):
            pass


async def keeper(host, port, deadline, tally, opened_event):
    first = True
    while time.monotonic() < deadline:
        event = opened_event if first else asyncio.Event()
        first = False
        await slow_connection(host, port, deadline, tally, event)


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--connections", type=int, default=500)
    p.add_argument("--seconds", type=float, default=30)
    p.add_argument("--ready-file")
    a = p.parse_args()
    tally = Tally()
    deadline = time.monotonic() + a.seconds
    events = [asyncio.Event() for _ in range(a.connections)]
    tasks = []
    for e in events:
        tasks.append(asyncio.ensure_future(keeper(a.host, a.port, deadline, tally, e)))
        await asyncio.sleep(0.002)  # do not overflow the listen queue
    await asyncio.gather(*(e.wait() for e in events))
    if a.ready_file:
        with open(a.ready_file, "w") as f:
            f.write("ready\n")
    await asyncio.gather(*tasks)
    lifetimes = sorted(tally.closed_by_server)
    print(json.dumps({
        "connections": a.connections,
        "opened": tally.opened,
        "open_failed": tally.failed,
        "closed_by_server": len(lifetimes),
        "lifetime_min": round(lifetimes[0], 2) if lifetimes else None,
        "lifetime_median": round(statistics.median(lifetimes), 2) if lifetimes else None,
        "lifetime_max": round(lifetimes[-1], 2) if lifetimes else None,
        "answered": tally.answered,
        "answers": tally.answers,
        "headers_completed": tally.completed_headers,
    }))


if __name__ == "__main__":
    asyncio.run(main())
