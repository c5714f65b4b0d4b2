#!/usr/bin/env python3
"""SQL that fills the book and doc tables with N public documents in two
repositories (slugs soak-1 .. soak-N), for the soak checks of scripts/soak.

  tools/soak/seed.py N > seed.sql
"""
import random
import sys

random.seed(11)
n = int(sys.argv[1]) if len(sys.argv) > 1 else 300
books = [(1, "tech", "soak/tech", "技术笔记 Tech notes"), (2, "travel", "soak/travel", "旅行 Travel")]
words = ("cache latency 数据库 索引 thread pool 协程 template render 旅行 京都 冰岛 "
         "query planner memory 内存 network 网络 kernel buffer 文件 async await").split()


def q(s):
    return "'" + s.replace("\\", "\\\\").replace("'", "\\'") + "'"


def para(k):
    return " ".join(random.choice(words) for _ in range(k))


print("SET NAMES utf8mb4;")
for bid, slug, ns, name in books:
    print(f"INSERT INTO book (book_id, type, slug, name, namespace, description, public, item_count,"
          f" created_at, updated_at) VALUES ({bid}, 'Book', {q(slug)}, {q(name)}, {q(ns)},"
          f" {q('Notes of ' + slug)}, 1, {n // 2}, '2019-01-01 00:00:00', '2024-01-01 00:00:00');")
cols = ("doc_id, slug, title, book_id, book_namespace, book_slug, book_name, user_id, user_name,"
        " body_markdown, body_html, body_lake, creator_id, public, status, created_at, updated_at,"
        " tags, description")
rows = []
for i in range(1, n + 1):
    bid, bslug, ns, bname = books[i % 2]
    md = "".join(f"## Section {h}\n\n{para(60)}\n\n{para(40)}\n\n" for h in range(1, 5))
    html = "".join(f'<h2 id="s{h}">Section {h}</h2><p>{para(60)}</p><p>{para(40)}</p>'
                   for h in range(1, 5))
    created = f"{2019 + i * 5 // n}-{(i % 12) + 1:02d}-{(i % 27) + 1:02d} 10:00:00"
    rows.append(f"({i}, {q('soak-' + str(i))}, {q(f'第 {i} 篇 Soak post {i}')}, {bid}, {q(ns)},"
                f" {q(bslug)}, {q(bname)}, 1, 'soak', {q(md)}, {q(html)}, '', 1, 1, 1,"
                f" '{created}', '{created}', 'soak', {q(para(25))})")
for k in range(0, len(rows), 100):
    print(f"INSERT INTO doc ({cols}) VALUES " + ",\n".join(rows[k:k + 100]) + ";")
