#!/usr/bin/env python3
"""A stand-in for the Yuque OpenAPI v2, for tests, benchmarks and the demo.

Serves, on loopback, from a directory of sample data:

  GET /api/v2/user                           user.json
  GET /api/v2/repos/<login>/<book>           repos/<login>/<book>/repo.json
  GET /api/v2/repos/<login>/<book>/docs      built from the documents below
  GET /api/v2/repos/<login>/<book>/docs/<slug>[?raw=1]
                                             repos/<login>/<book>/docs/<slug>.json
  GET /images/<name>                         images/<name>

Unknown paths answer 404 {"status":404,"message":"Not Found"} as Yuque does. The
text "{{base}}" in the sample files is replaced by this server's own address
(http://host:port), so that image links point back here.

Control endpoints (never recorded):

  GET    /__requests   the requests received so far: [{method, path, headers}]
  POST   /__reset      forget the requests and every fault
  POST   /__faults     add a fault, a JSON object or form fields:
                         match    regular expression searched in the path (with query)
                         kind     status500 | nonjson | empty | slow | drop | notfound | answer
                         seconds  delay of "slow" (default 2)
                         status, body, content_type   the answer of "answer"
                         times    how many requests it hits (default: all)
  DELETE /__faults     remove every fault

Options: --data DIR, --host, --port (0 = any free port), --port-file FILE (the
port is written there once listening), --record FILE (JSON lines of every
request), --token TOKEN (requests without this X-Auth-Token answer 401),
--fault KIND:REGEX (repeatable), --synthetic N (adds the repository
"bench/load" with N generated documents, each with two HTML images and one
Markdown image), --verbose.
"""

import argparse
import json
import os
import re
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

API_PREFIX = "/api/v2"
NOT_FOUND = {"status": 404, "message": "Not Found"}
IMAGE_TYPES = {
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".gif": "image/gif",
    ".svg": "image/svg+xml",
    ".webp": "image/webp",
}
LIST_FIELDS = ("id", "slug", "title", "description", "user_id", "book_id", "format", "public",
               "status", "likes_count", "comments_count", "content_updated_at", "created_at",
               "updated_at", "published_at", "first_published_at", "word_count")
SYNTHETIC_NAMESPACE = "bench/load"


class Fault:
    def __init__(self, spec):
        self.pattern = re.compile(spec.get("match", ""))
        self.kind = spec["kind"]
        self.seconds = float(spec.get("seconds", 2))
        self.status = int(spec.get("status", 200))
        self.body = spec.get("body", "")
        self.content_type = spec.get("content_type", "application/json")
        self.times = spec.get("times")


class State:
    def __init__(self, args):
        self.data = args.data
        self.token = args.token
        self.record_file = args.record
        self.synthetic = args.synthetic
        self.verbose = args.verbose
        self.base = ""
        self.lock = threading.Lock()
        self.requests = []
        self.faults = []
        for f in args.fault or []:
            kind, _, match = f.partition(":")
            self.faults.append(Fault({"kind": kind, "match": match}))

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)
            if self.record_file:
                with open(self.record_file, "a", encoding="utf-8") as out:
                    out.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def fault_for(self, path):
        with self.lock:
            for fault in self.faults:
                if fault.times is not None and fault.times <= 0:
                    continue
                if fault.pattern.search(path):
                    if fault.times is not None:
                        fault.times -= 1
                    return fault
        return None


def synthetic_doc(base, index):
    slug = "doc-%05d" % index
    image = base + "/images/pixel.png"
    markdown = (
        "# Document %d\n\n" % index
        + ("Paragraph text of a generated document. " * 40 + "\n\n") * 4
        + "![pixel](%s#align=left&display=inline)\n\n" % image
        + "```cpp\nint main() { return %d; }\n```\n" % index
    )
    html = (
        '<h1 id="d%d">Document %d</h1>' % (index, index)
        + ("<p>" + "Paragraph text of a generated document. " * 40 + "</p>") * 4
        + '<p><img alt="a" src="%s"></p><p><img alt="b" src="%s?x=1"></p>' % (image, image)
        + "<pre><code>int main() { return %d; }</code></pre>" % index
    )
    return {
        "id": 900000 + index,
        "slug": slug,
        "title": "Generated document %d" % index,
        "book_id": 9000,
        "book": {"id": 9000, "slug": "load", "name": "Load", "namespace": SYNTHETIC_NAMESPACE},
        "user_id": 1,
        "creator": {"id": 1, "login": "bench", "name": "Bench"},
        "format": "markdown",
        "body": markdown,
        "body_html": html,
        "body_lake": "<!doctype lake>" + html,
        "creator_id": 1,
        "public": 1,
        "status": 1,
        "likes_count": index % 7,
        "comments_count": index % 3,
        "description": "",
        "created_at": "2023-01-01T00:00:00.000Z",
        "updated_at": "2023-06-01T12:00:00.000Z",
    }


class Handler(BaseHTTPRequestHandler):
    server_version = "YuqueStandin/1.0"
    # Headers and body go out in separate writes; without this, Nagle's algorithm
    # and the client's delayed ACK add 40 ms to every answer.
    disable_nagle_algorithm = True
    state = None  # set by main

    def log_message(self, fmt, *args):
        if self.state.verbose:
            sys.stderr.write("standin: " + (fmt % args) + "\n")

    # -- answers ---------------------------------------------------------

    def send(self, status, body, content_type="application/json; charset=utf-8"):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status, value):
        self.send(status, json.dumps(value, ensure_ascii=False))

    def send_sample(self, relative):
        path = os.path.join(self.state.data, relative)
        if not os.path.isfile(path):
            return self.send_json(404, NOT_FOUND)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.send(200, text.replace("{{base}}", self.state.base))

    # -- requests --------------------------------------------------------

    def do_GET(self):
        self.handle_request()

    def do_HEAD(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def do_DELETE(self):
        self.handle_request()

    def handle_request(self):
        target = self.path
        path = urlsplit(target).path
        if path.startswith("/__"):
            return self.control(path)
        self.state.record({
            "method": self.command,
            "path": target,
            "headers": {k: v for k, v in self.headers.items()},
        })
        fault = self.state.fault_for(target)
        if fault is not None:
            if fault.kind == "slow":
                time.sleep(fault.seconds)
            elif fault.kind == "drop":
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return
            elif fault.kind == "status500":
                return self.send_json(500, {"status": 500, "message": "Internal Server Error"})
            elif fault.kind == "nonjson":
                return self.send(200, "<html><body>502 Bad Gateway</body></html>", "text/html")
            elif fault.kind == "empty":
                return self.send(200, b"")
            elif fault.kind == "notfound":
                return self.send_json(404, NOT_FOUND)
            elif fault.kind == "answer":
                return self.send(fault.status, fault.body, fault.content_type)
        if self.command not in ("GET", "HEAD"):
            return self.send_json(405, {"status": 405, "message": "Method Not Allowed"})
        if path.startswith("/images/"):
            return self.image(unquote(path[len("/images/"):]))
        if not path.startswith(API_PREFIX + "/"):
            return self.send_json(404, NOT_FOUND)
        if self.state.token and self.headers.get("X-Auth-Token") != self.state.token:
            return self.send_json(401, {"status": 401, "message": "Unauthorized"})
        self.api(path[len(API_PREFIX):])

    def api(self, path):
        parts = [unquote(p) for p in path.strip("/").split("/")]
        if any(p in ("", ".", "..") or "/" in p for p in parts):
            return self.send_json(404, NOT_FOUND)
        if parts == ["user"]:
            return self.send_sample("user.json")
        if len(parts) < 3 or parts[0] != "repos":
            return self.send_json(404, NOT_FOUND)
        namespace = parts[1] + "/" + parts[2]
        if namespace == SYNTHETIC_NAMESPACE and self.state.synthetic:
            return self.synthetic_api(parts[3:])
        repo_dir = os.path.join("repos", parts[1], parts[2])
        if len(parts) == 3:
            return self.send_sample(os.path.join(repo_dir, "repo.json"))
        if len(parts) == 4 and parts[3] == "docs":
            return self.doc_list(repo_dir)
        if len(parts) == 5 and parts[3] == "docs":
            return self.send_sample(os.path.join(repo_dir, "docs", parts[4] + ".json"))
        return self.send_json(404, NOT_FOUND)

    def doc_list(self, repo_dir):
        docs_dir = os.path.join(self.state.data, repo_dir, "docs")
        if not os.path.isdir(os.path.join(self.state.data, repo_dir)):
            return self.send_json(404, NOT_FOUND)
        items = []
        if os.path.isdir(docs_dir):
            for name in os.listdir(docs_dir):
                if not name.endswith(".json"):
                    continue
                with open(os.path.join(docs_dir, name), encoding="utf-8") as f:
                    data = json.load(f).get("data", {})
                items.append({k: data[k] for k in LIST_FIELDS if k in data})
        items.sort(key=lambda d: d.get("id", 0))
        self.send_json(200, {"data": items})

    def synthetic_api(self, rest):
        count = self.state.synthetic
        if not rest:
            return self.send_json(200, {"data": {
                "id": 9000, "type": "Book", "slug": "load", "name": "Load",
                "namespace": SYNTHETIC_NAMESPACE, "user_id": 1, "description": "generated",
                "toc": "", "toc_yml": "", "creator_id": 1, "public": 1, "items_count": count,
                "likes_count": 0, "watches_count": 0,
                "created_at": "2023-01-01T00:00:00.000Z", "updated_at": "2023-06-01T00:00:00.000Z",
            }})
        if rest == ["docs"]:
            items = []
            for i in range(1, count + 1):
                d = synthetic_doc(self.state.base, i)
                items.append({k: d[k] for k in LIST_FIELDS if k in d})
            return self.send_json(200, {"data": items})
        if len(rest) == 2 and rest[0] == "docs":
            m = re.fullmatch(r"doc-(\d{5})", rest[1])
            if m and 1 <= int(m.group(1)) <= count:
                return self.send_json(200, {"data": synthetic_doc(self.state.base, int(m.group(1)))})
        return self.send_json(404, NOT_FOUND)

    def image(self, name):
        images = os.path.join(self.state.data, "images")
        path = os.path.join(images, name)
        if "/" in name or name.startswith(".") or not os.path.isfile(path):
            return self.send_json(404, NOT_FOUND)
        with open(path, "rb") as f:
            body = f.read()
        ext = os.path.splitext(name)[1].lower()
        self.send(200, body, IMAGE_TYPES.get(ext, "application/octet-stream"))

    def control(self, path):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        state = self.state
        if path == "/__requests" and self.command == "GET":
            with state.lock:
                return self.send_json(200, list(state.requests))
        if path == "/__reset" and self.command == "POST":
            with state.lock:
                state.requests.clear()
                state.faults.clear()
            return self.send_json(200, {"ok": True})
        if path == "/__faults" and self.command == "POST":
            try:
                if "json" in (self.headers.get("Content-Type") or ""):
                    spec = json.loads(body or b"{}")
                else:
                    spec = {k: v[-1] for k, v in parse_qs(body.decode("utf-8")).items()}
                if "times" in spec:
                    spec["times"] = int(spec["times"])
                fault = Fault(spec)
            except (ValueError, KeyError, re.error) as e:
                return self.send_json(400, {"error": str(e)})
            with state.lock:
                state.faults.append(fault)
            return self.send_json(200, {"ok": True})
        if path == "/__faults" and self.command == "DELETE":
            with state.lock:
                state.faults.clear()
            return self.send_json(200, {"ok": True})
        return self.send_json(404, NOT_FOUND)


def main():
    parser = argparse.ArgumentParser(description="Yuque OpenAPI v2 stand-in")
    default_data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "examples", "yuque-sample")
    parser.add_argument("--data", default=default_data)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--record")
    parser.add_argument("--token", default="")
    parser.add_argument("--fault", action="append")
    parser.add_argument("--synthetic", type=int, default=0)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    state = State(args)
    Handler.state = state
    ThreadingHTTPServer.daemon_threads = True
    ThreadingHTTPServer.request_queue_size = 128
    server = ThreadingHTTPServer((args.host, args.port), Handler)
    host, port = server.server_address[:2]
    state.base = "http://%s:%d" % (host, port)
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    print("yuque stand-in listening on %s (data %s)" % (state.base, os.path.abspath(args.data)),
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
