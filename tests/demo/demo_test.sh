#!/usr/bin/env bash
# Starts scripts/demo in the background on a free port, waits for its site,
# fetches the home page, a post, the JSON API and the documentation login page,
# and stops the demo again (its whole process group), also when a check fails.
#   DEMO_WAIT_SECONDS  how long to wait for the site once the demo runs (120)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runtime="$root/examples/demo/runtime"
wait_seconds=${DEMO_WAIT_SECONDS:-120}
work=$(mktemp -d)
demo_log="$work/demo.log"
demo_pgid=""
failures=0

if [ -f "$runtime/vantry.pid" ] && kill -0 "$(cat "$runtime/vantry.pid")" 2>/dev/null; then
  echo "SKIP: a demo is already running (process $(cat "$runtime/vantry.pid"))"
  exit 77
fi
rm -f "$runtime/vantry.pid"

stop_demo() {
  [ -n "$demo_pgid" ] || return 0
  kill -TERM -- "-$demo_pgid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do
    kill -0 -- "-$demo_pgid" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "the demo did not stop within 10 s; killing it" >&2
  kill -KILL -- "-$demo_pgid" 2>/dev/null || true
  rm -f "$runtime/vantry.pid"
}
finish() {
  status=$?
  stop_demo
  # A sanitizer build reports its findings on the server's standard error.
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$demo_log" 2>/dev/null; then
    echo "FAIL: the server reported a sanitizer finding" >&2
    grep -E -A 40 'ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$demo_log" >&2
    status=1
  fi
  if [ "$status" -ne 0 ] && [ -s "$demo_log" ]; then
    echo "---- output of scripts/demo (last 60 lines) ----" >&2
    tail -n 60 "$demo_log" >&2
  fi
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port"

# Its own session, so that one signal to the group reaches the demo, the
# Yuque stand-in and the server. setsid does not fork here: $! is the group id.
HTTP_PORT=$port setsid bash "$root/scripts/demo" >"$demo_log" 2>&1 </dev/null &
demo_pid=$!
demo_pgid=$demo_pid

# The demo first installs and builds; the wait for the site starts when the
# server has been started (the demo writes its pid file then).
while [ ! -s "$runtime/vantry.pid" ]; do
  kill -0 "$demo_pid" 2>/dev/null || { echo "FAIL: scripts/demo ended before starting the server" >&2; exit 1; }
  sleep 0.5
done
deadline=$((SECONDS + wait_seconds))
until grep -q "Press Ctrl-C to stop" "$demo_log"; do
  kill -0 "$demo_pid" 2>/dev/null || { echo "FAIL: scripts/demo ended early" >&2; exit 1; }
  [ "$SECONDS" -lt "$deadline" ] || { echo "FAIL: the site did not come up within $wait_seconds s" >&2; exit 1; }
  sleep 0.5
done

# fetch URL FILE: the HTTP status, the body into FILE; no redirects followed.
fetch() { curl -sS -o "$2" -w '%{http_code}' --max-time 30 "$1" 2>/dev/null || echo 000; }

# expect NAME URL CONTENT...: status 200 and each content text in the body.
expect() {
  local name=$1 url=$2 body="$work/$1.body" status
  shift 2
  status=$(fetch "$url" "$body")
  if [ "$status" != 200 ]; then
    fail "$name: $url answered $status, not 200"
    return
  fi
  for text in "$@"; do
    grep -qF -- "$text" "$body" || fail "$name: $url does not contain \"$text\""
  done
}

title=$(sed -n 's/^title = "\(.*\)"$/\1/p' "$root/examples/demo/config.toml" | head -n 1)
expect home "$base/" "<html" "$title"

api_body="$work/api.json"
status=$(fetch "$base/api/v1/blog/postlist?pageindex=1&pagesize=10" "$api_body")
[ "$status" = 200 ] || fail "api: postlist answered $status, not 200"
mapfile -t fields < <(python3 - "$api_body" <<'PY'
import json, sys
try:
    answer = json.load(open(sys.argv[1], encoding="utf-8"))
except ValueError:
    answer = {}
data = answer.get("data") or {}
items = data.get("list") or []
first = items[0] if items else {}
for value in (answer.get("code"), data.get("count", 0), first.get("slug", ""), first.get("title", "")):
    print(value)
PY
)
code=${fields[0]:-} count=${fields[1]:-0} slug=${fields[2]:-} post_title=${fields[3]:-}
[ "$code" = 200 ] || fail "api: envelope code is $code, not 200"
[ "${count:-0}" -gt 0 ] 2>/dev/null || fail "api: the sample content was not loaded (count $count)"
if [ -n "$slug" ]; then
  expect post "$base/post/$slug" "$post_title"
else
  fail "post: the API listed no post"
fi
expect details "$base/api/v1/blog/details?slug=$slug" '"code":200' "\"slug\":\"$slug\""
expect apidoc_login "$base/apidoc/login" 'action="/apidoc/loginhandle"' 'name="password"'

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) of the demo failed" >&2
  exit 1
fi
echo "demo: site, post, API and documentation login page answer"
