#!/usr/bin/env bash
# Website and API throughput of build/vantry against nginx serving the same bytes.
#
# A throwaway MariaDB gets the store's schema and DOCS public documents (default
# 1000, a few KB each, Markdown and HTML bodies, two repositories); vantry starts
# on it with the default theme. Every measured address is fetched once and saved
# to a file that nginx serves; then wrk runs CONNECTIONS connections (default 64)
# for DURATION (default 10s) against each address on both servers, one after the
# other. Printed: requests per second, the ratio vantry/nginx, and vantry's
# resident memory (RSS) before and after the runs.
#
#   bench/site.sh                 (BUILD_DIR, DOCS, DURATION, CONNECTIONS, THREADS)
#
# Targets: every address at least 0.25x nginx; RSS after the runs at most 150 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
vantry="$root/${BUILD_DIR:-build}/vantry"
docs=${DOCS:-1000}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}

for tool in wrk nginx mariadb python3 curl; do
  command -v "$tool" >/dev/null || { echo "bench/site.sh: $tool is missing (scripts/setup)" >&2; exit 1; }
done
[ -x "$vantry" ] || { echo "bench/site.sh: $vantry is missing (scripts/build)" >&2; exit 1; }

work=$(mktemp -d /tmp/vantry-sitebench.XXXXXX)
chmod 755 "$work"  # nginx workers read the saved pages below it
vantry_pid=""
nginx_pid=""
cleanup() {
  [ -n "$vantry_pid" ] && kill "$vantry_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  if [ -n "${VANTRY_TEST_MYSQL_PID:-}" ]; then
    kill "$VANTRY_TEST_MYSQL_PID" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$VANTRY_TEST_MYSQL_PID" 2>/dev/null || break; sleep 0.2; done
    rm -rf "${VANTRY_TEST_MYSQL_DIR:-/nonexistent}"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}
rss_mib() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

echo "== MariaDB with $docs documents"
eval "$(scripts/mariadb-throwaway)"
db=(mariadb --no-defaults -h "$VANTRY_TEST_MYSQL_HOST" -P "$VANTRY_TEST_MYSQL_PORT"
  -u "$VANTRY_TEST_MYSQL_USER" "-p$VANTRY_TEST_MYSQL_PASS" "$VANTRY_TEST_MYSQL_NAME")
"${db[@]}" <schema/mysql.sql
python3 - "$docs" >"$work/docs.sql" <<'PY'
import random, sys
random.seed(7)
n = int(sys.argv[1])
books = [(1, "tech", "me/tech", "技术笔记 Tech notes"), (2, "travel", "me/travel", "旅行 Travel")]
def q(s):
    return "'" + s.replace("\\", "\\\\").replace("'", "\\'") + "'"
words = ("cache latency 数据库 索引 thread pool 协程 template render 旅行 京都 冰岛 "
         "query planner memory 内存 network 网络 kernel buffer 文件 async await").split()
def para(k):
    return " ".join(random.choice(words) for _ in range(k))
print("SET NAMES utf8mb4;")
for bid, slug, ns, name in books:
    print(f"INSERT INTO book (book_id, type, slug, name, namespace, description, public, item_count,"
          f" created_at, updated_at) VALUES ({bid}, 'Book', {q(slug)}, {q(name)}, {q(ns)},"
          f" {q('Notes of ' + slug)}, 1, {n // 2}, '2019-01-01 00:00:00', '2024-01-01 00:00:00');")
rows = []
for i in range(1, n + 1):
    bid, bslug, ns, bname = books[i % 2]
    title = f"第 {i} 篇 Post {i}" + (" cache" if i % 10 == 0 else "")
    md = []
    html = []
    for h in range(1, 5):
        md.append(f"## Section {h}\n\n{para(60)}\n\n{para(40)}\n")
        html.append(f"<h2 id=\"s{h}\">Section {h}</h2><p>{para(60)}</p><p>{para(40)}</p>")
    md.append("```cpp\nint main() { return 0; }\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n")
    html.append("<pre><code>int main() { return 0; }</code></pre>")
    year = 2019 + i * 5 // n
    created = f"{min(year, 2024)}-{(i % 12) + 1:02d}-{(i % 27) + 1:02d} 10:00:00"
    rows.append(f"({i}, {q('bench-' + str(i))}, {q(title)}, {bid}, {q(ns)}, {q(bslug)}, {q(bname)},"
                f" 1, 'bench', {q(chr(10).join(md))}, {q(''.join(html))}, '', 1, 1, 1, '{created}',"
                f" '{created}', 'bench,tag', {q(para(25))})")
cols = ("doc_id, slug, title, book_id, book_namespace, book_slug, book_name, user_id, user_name,"
        " body_markdown, body_html, body_lake, creator_id, public, status, created_at, updated_at,"
        " tags, description")
for k in range(0, len(rows), 100):
    print(f"INSERT INTO doc ({cols}) VALUES " + ",\n".join(rows[k:k + 100]) + ";")
PY
"${db[@]}" <"$work/docs.sql"

echo "== vantry"
http_port=$(free_port)
mkdir -p "$work/site/public"
ln -s "$root/template" "$work/site/template"
ln -s "$root/i18n" "$work/site/i18n"
cat >"$work/site/config.toml" <<CONFIG
[setting]
httpPort = $http_port
debug = false
templatePath = "template"
publicPath = "public"
webhookPath = "/yuque-webhook-bench"

[app]
title = "Benchmark"
description = "The website benchmark"
theme = "default"
indexPageSize = 10
listPageSize = 10
defaultLanguage = "zh-CN"
[app.author]
name = "Bench"

[database]
host = "$VANTRY_TEST_MYSQL_HOST"
port = "$VANTRY_TEST_MYSQL_PORT"
user = "$VANTRY_TEST_MYSQL_USER"
pass = "$VANTRY_TEST_MYSQL_PASS"
name = "$VANTRY_TEST_MYSQL_NAME"
type = "mysql"
CONFIG
(cd "$work/site" && exec "$vantry" start) >"$work/vantry.log" 2>&1 &
vantry_pid=$!
base="http://127.0.0.1:$http_port"
for _ in $(seq 1 150); do curl -s -o /dev/null "$base/" && break; sleep 0.2; done
curl -s -o /dev/null "$base/" || { cat "$work/vantry.log" >&2; exit 1; }
rss_before=$(rss_mib "$vantry_pid")

targets=(
  "/"
  "/post"
  "/search?keyword=cache"
  "/post/bench-$((docs / 2))"
  "/api/v1/blog/postlist?pageindex=1&pagesize=10"
  "/api/v1/blog/details?slug=bench-$((docs / 2))"
)

echo "== nginx with the same bytes"
nginx_port=$(free_port)
mkdir -p "$work/nginx/html" "$work/nginx/logs"
i=0
for target in "${targets[@]}"; do
  i=$((i + 1))
  status=$(curl -s -o "$work/nginx/html/p$i" -w '%{http_code}' "$base$target")
  size=$(stat -c %s "$work/nginx/html/p$i")
  echo "  $target: status $status, $size bytes"
  [ "$status" = 200 ] && [ "$size" -gt 0 ] || echo "  warning: $target did not answer a page" >&2
done
cat >"$work/nginx/nginx.conf" <<NGINX
worker_processes auto;
error_log $work/nginx/logs/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  default_type text/html;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/nginx/html;
  }
}
NGINX
mkdir -p "$work/nginx/tmp"
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 1 50); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/p1" && break; sleep 0.1; done

rate() {  # URL
  wrk -t"$threads" -c"$connections" -d"$duration" "$1" 2>&1 |
    awk -v url="$1" '/Requests\/sec/ { print int($2) }
      /Non-2xx/ { print "  warning: " url ": " $0 > "/dev/stderr" }'
}

echo "== wrk -t$threads -c$connections -d$duration"
printf '%-50s %12s %12s %8s\n' "address" "vantry r/s" "nginx r/s" "ratio"
worst=""
i=0
for target in "${targets[@]}"; do
  i=$((i + 1))
  v=$(rate "$base$target")
  n=$(rate "http://127.0.0.1:$nginx_port/p$i")
  ratio=$(awk -v v="$v" -v n="$n" 'BEGIN { if (n > 0) printf "%.2f", v / n; else print "n/a" }')
  printf '%-50s %12s %12s %7sx\n' "$target" "$v" "$n" "$ratio"
  worst=$(awk -v w="$worst" -v r="$ratio" 'BEGIN { if (w == "" || r + 0 < w + 0) print r; else print w }')
done
rss_after=$(rss_mib "$vantry_pid")
echo "vantry RSS: ${rss_before} MiB before, ${rss_after} MiB after"
echo "lowest ratio: ${worst}x (target >= 0.25x); RSS target <= 150 MiB"
