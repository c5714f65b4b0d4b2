#!/usr/bin/env bash
# Requests per second of the HTTP server against nginx on the same machine:
# a 20 KB static file and a route writing a fixed 20 KB text, measured with wrk
# at 64 connections, nginx serving the same file as the reference.
#
# Expects the build made by scripts/build (BUILD_DIR, default build/). Settings:
# DURATION (seconds per run, default 5), CONNECTIONS (64), WRK_THREADS (2),
# ROUNDS (3): the three cases are measured in turn ROUNDS times and the median
# of each is printed, so that a burst of other load hits all cases alike.
# Beside requests per second it prints the CPU time each server spent per
# request (all its processes and threads), which busy machines disturb less.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
DURATION=${DURATION:-5}
CONNECTIONS=${CONNECTIONS:-64}
WRK_THREADS=${WRK_THREADS:-2}
ROUNDS=${ROUNDS:-3}
server_bin=$BUILD_DIR/vantry_http_bench_server

for tool in wrk nginx curl python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench/http.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
[ -x "$server_bin" ] || { echo "bench/http.sh: $server_bin is missing; run scripts/build first" >&2; exit 1; }

work=$(mktemp -d /tmp/vantry-http-bench.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

wait_for() {
  for _ in $(seq 1 100); do
    curl -fs -o /dev/null "$1" && return 0
    sleep 0.1
  done
  echo "bench/http.sh: $1 does not answer" >&2
  exit 1
}

# The 20 KB file: printable text, identical for both servers.
mkdir -p "$work/site" "$work/logs" "$work/nginx"
python3 -c 'import sys; line = "The quick brown fox jumps over the lazy dog 0123456789.\n"; sys.stdout.write((line * 400)[:20480])' \
  > "$work/site/file20k.txt"
chmod -R a+rX "$work/site"

vantry_port=$(free_port)
nginx_port=$(free_port)

cat > "$work/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log $work/nginx/access.log;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  default_type text/plain;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/site;
  }
}
CONF

nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" 2>"$work/nginx/stderr.log" &
nginx_pid=$!
pids+=("$nginx_pid")
"$server_bin" "$vantry_port" "$work/site" "$work/logs" >"$work/server.log" 2>&1 &
vantry_pid=$!
pids+=("$vantry_pid")

wait_for "http://127.0.0.1:$nginx_port/file20k.txt"
wait_for "http://127.0.0.1:$vantry_port/file20k.txt"
wait_for "http://127.0.0.1:$vantry_port/fixed"

# CPU clock ticks used so far by a process, its threads and its children.
cpu_ticks() {
  local total=0 pid task fields
  for pid in "$1" $(pgrep -P "$1" || true); do
    for task in /proc/"$pid"/task/*; do
      read -r -a fields < "$task/stat" || continue
      total=$((total + fields[13] + fields[14]))
    done
  done
  echo "$total"
}

# One wrk run against $1 (served by process $2): "requests/s cpu-µs-per-request".
measure() {
  wrk -t"$WRK_THREADS" -c"$CONNECTIONS" -d1s "$1" >/dev/null 2>&1 || true  # warm-up
  local out before after
  before=$(cpu_ticks "$2")
  out=$(wrk -t"$WRK_THREADS" -c"$CONNECTIONS" -d"${DURATION}s" "$1")
  after=$(cpu_ticks "$2")
  if echo "$out" | grep -q "Non-2xx"; then
    echo "bench/http.sh: $1 answered errors:" >&2
    echo "$out" >&2
    echo "0 0"
    return
  fi
  echo "$out" | awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" '
    /requests in/ { requests = $1 }
    /^Requests\/sec:/ { rps = $2 }
    END { printf "%s %.1f\n", rps, (requests > 0 ? ticks * 1e6 / hz / requests : 0) }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

nginx_runs=() static_runs=() route_runs=()
nginx_cpu=() static_cpu=() route_cpu=()
for _ in $(seq 1 "$ROUNDS"); do
  read -r rps cpu < <(measure "http://127.0.0.1:$nginx_port/file20k.txt" "$nginx_pid")
  nginx_runs+=("$rps") nginx_cpu+=("$cpu")
  read -r rps cpu < <(measure "http://127.0.0.1:$vantry_port/file20k.txt" "$vantry_pid")
  static_runs+=("$rps") static_cpu+=("$cpu")
  read -r rps cpu < <(measure "http://127.0.0.1:$vantry_port/fixed" "$vantry_pid")
  route_runs+=("$rps") route_cpu+=("$cpu")
done
for value in "${nginx_runs[@]}" "${static_runs[@]}" "${route_runs[@]}"; do
  [ -n "$value" ] && [ "$value" != 0 ] || { echo "bench/http.sh: a run failed" >&2; exit 1; }
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
nginx_rps=$(median "${nginx_runs[@]}") nginx_us=$(median "${nginx_cpu[@]}")
static_rps=$(median "${static_runs[@]}") static_us=$(median "${static_cpu[@]}")
route_rps=$(median "${route_runs[@]}") route_us=$(median "${route_cpu[@]}")

echo "runs (req/s): nginx ${nginx_runs[*]} | static ${static_runs[*]} | route ${route_runs[*]}"
echo "load average before the summary: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-30s %10s %8s %14s %12s\n' "median of $ROUNDS runs" "req/s" "ratio" "CPU us/req" "CPU ratio"
printf '%-30s %10.0f %8s %14.1f %12s\n' "nginx, 20 KB static file" "$nginx_rps" "1.00" "$nginx_us" "1.00"
printf '%-30s %10.0f %8s %14.1f %12s\n' "vantry, 20 KB static file" "$static_rps" \
  "$(ratio "$static_rps" "$nginx_rps")" "$static_us" "$(ratio "$nginx_us" "$static_us")"
printf '%-30s %10.0f %8s %14.1f %12s\n' "vantry, route writing 20 KB" "$route_rps" \
  "$(ratio "$route_rps" "$nginx_rps")" "$route_us" "$(ratio "$nginx_us" "$route_us")"
echo "(ratio: req/s against nginx; CPU ratio: nginx's CPU per request over ours, higher is better)"
