#!/usr/bin/env python3
"""Writes the sample Yuque content served by yuque_standin.py into
examples/yuque-sample/ (or the directory given as the first argument): the user
profile, two repositories with their documents, and the images they reference.

Image links are written as "{{base}}/images/<name>"; the stand-in puts its own
address there when it serves the files. Run again after editing the documents."""

import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import images  # noqa: E402
import markdown_lite  # noqa: E402

OWNER = {"id": 1001, "login": "vantry-demo", "name": "林远 Lin Yuan"}
IMG = "{{base}}/images/"

USER = {
    "id": OWNER["id"], "type": "User", "login": OWNER["login"], "name": OWNER["name"],
    "description": "写代码，也写游记。Backend engineer who writes about C++, databases and travel.",
    "avatar_url": IMG + "avatar.png",
    "books_count": 2, "public_books_count": 2, "followers_count": 42, "following_count": 7,
    "created_at": "2018-03-01T02:00:00.000Z", "updated_at": "2024-01-05T09:30:00.000Z",
}

BOOKS = [
    {
        "id": 2001, "slug": "tech-notes", "name": "技术笔记",
        "description": "C++、数据库与网络编程的学习笔记 / Notes on C++, databases and networking",
        "public": 1, "likes_count": 12, "watches_count": 30,
        "created_at": "2019-05-20T08:00:00.000Z", "updated_at": "2024-01-04T12:00:00.000Z",
    },
    {
        "id": 2002, "slug": "travel", "name": "旅行随笔 Travel Notes",
        "description": "路上的风景与味道 / Places, roads and food",
        "public": 1, "likes_count": 5, "watches_count": 11,
        "created_at": "2020-07-01T01:00:00.000Z", "updated_at": "2023-11-20T03:00:00.000Z",
    },
]

# Documents: book slug, Yuque id, slug, title, Markdown body, and optional fields.
DOCS = [
    dict(book="tech-notes", id=30001, slug="cpp20-coroutines", title="C++20 协程入门",
         created_at="2023-02-11T06:20:00.000Z", updated_at="2023-03-01T10:00:00.000Z",
         description="从 co_await 到 promise_type：用一个生成器理解 C++20 协程。",
         likes=8, comments=2, body="""# C++20 协程入门

协程是可以**暂停**并在之后**恢复**的函数。C++20 只提供了语言机制，库需要自己写。

## 一个最小的生成器

```cpp
#include <coroutine>
#include <cstdio>

struct Generator {
  struct promise_type {
    int current = 0;
    Generator get_return_object() { return Generator{Handle::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(int v) { current = v; return {}; }
    void return_void() {}
    void unhandled_exception() { throw; }
  };
  using Handle = std::coroutine_handle<promise_type>;
  Handle h;
};
```

### 关键的三个关键字

| 关键字 | 作用 |
| --- | --- |
| `co_await` | 等待一个 awaitable |
| `co_yield` | 产出一个值并暂停 |
| `co_return` | 结束协程 |

## 生命周期示意

![协程状态图](%scoroutine-states.png#align=left&display=inline&height=64&width=96)

更多细节见 [cppreference](https://en.cppreference.com/w/cpp/language/coroutines)。

#### 小结

- 协程帧默认在堆上分配
- `promise_type` 决定了协程的行为
""" % IMG),
    dict(book="tech-notes", id=30002, slug="mysql-index-tuning", title="MySQL 索引优化实践",
         created_at="2023-04-02T09:00:00.000Z", updated_at="2023-04-08T02:15:30.000Z",
         description="", likes=15, comments=4, body="""# MySQL 索引优化实践

线上一条慢查询从 2 秒降到 5 毫秒的过程。

## 先看执行计划

```sql
EXPLAIN SELECT id, title FROM doc
 WHERE book_slug = 'tech-notes' AND public = 1
 ORDER BY doc_id DESC LIMIT 10;
```

![EXPLAIN 输出](%sexplain.jpg)

## 联合索引的顺序

| 索引 | rows | Extra |
| --- | --- | --- |
| 无 | 120000 | Using where; Using filesort |
| (book_slug) | 800 | Using where; Using filesort |
| (book_slug, public, doc_id) | 10 | Using where |

### 最左前缀原则

联合索引 `(a, b, c)` 可以用于 `a`、`a, b`、`a, b, c` 的条件。

> 不要在索引列上做函数运算，否则索引失效。
""" % IMG),
    dict(book="tech-notes", id=30003, slug="http-keepalive", title="Understanding HTTP Keep-Alive",
         created_at="2023-05-14T18:45:00.000Z", updated_at="2023-05-15T07:00:00.000Z",
         description="Why a persistent connection saves a round trip, and when to turn it off.",
         likes=6, comments=1, body="""# Understanding HTTP Keep-Alive

HTTP/1.1 keeps connections open by default. A client that wants a fresh connection
for every request sends `Connection: close`.

## The round trips

![Connection reuse](/images/keepalive-diagram.png)

The diagram above is served by the site itself (a relative link).

## Measuring it

```bash
curl -sv -o /dev/null https://example.com/ https://example.com/about 2>&1 | grep -i 're-using'
```

### When to disable it

1. Behind a load balancer that drops idle connections early.
2. For requests that must not share state, such as webhooks.

Further reading: [RFC 9112](https://www.rfc-editor.org/rfc/rfc9112).
"""),
    dict(book="tech-notes", id=30004, slug="re2-notes", title="Why RE2 for untrusted patterns",
         created_at="2023-07-03T11:11:11.000Z", updated_at="2023-07-03T11:11:11.000Z",
         description="Linear-time matching, and what it costs you.", likes=3, comments=0,
         body="""# Why RE2 for untrusted patterns

Backtracking engines can take exponential time on patterns like `(a+)+$`.
RE2 guarantees time linear in the input.

## What you give up

| Feature | Backtracking | RE2 |
| --- | --- | --- |
| Backreferences | yes | no |
| Lookaround | yes | no |
| Linear time | no | yes |

## Example

```cpp
#include <re2/re2.h>

bool IsSlug(const std::string& s) {
  static const RE2 pattern("[a-z0-9-]+");
  return RE2::FullMatch(s, pattern);
}
```

### Non-greedy matching

`.*?` works as expected; RE2 reports the leftmost match with Perl's preferences.
"""),
    dict(book="tech-notes", id=30005, slug="draft-roadmap", title="2024 路线图（草稿）",
         public=0, created_at="2024-01-02T03:00:00.000Z", updated_at="2024-01-04T12:00:00.000Z",
         description="", likes=0, comments=0, body="""# 2024 路线图（草稿）

这篇还没写完，不应出现在网站上。

## 想做的事

- 全文搜索
- 评论系统
- RSS 输出
"""),
    dict(book="tech-notes", id=30006, slug="sqlite-wal", title="SQLite WAL mode in practice",
         created_at=None, updated_at="2023-09-09T09:09:09.000Z",
         description="", likes=2, comments=0, body="""# SQLite WAL mode in practice

With `PRAGMA journal_mode=WAL;` readers no longer block the writer.

## Settings that matter

```sql
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA busy_timeout = 5000;
```

![checkpoint chart](%swal-checkpoint.png)

The chart above has been removed from the image host; the link stays remote.

### Checkpoints

The WAL file grows until a checkpoint copies its pages back into the database.
""" % IMG),
    dict(book="tech-notes", id=30007, slug="git-workflow", title="团队 Git 工作流",
         created_at="2022-11-30T16:00:00+08:00", updated_at="2023-01-10T09:30:00+08:00",
         description="主干开发、短分支与发布标签。", likes=9, comments=3, body="""# 团队 Git 工作流

## 分支模型

![分支图](%sbranches.png)

### 主干

所有改动都通过短生命周期分支合入 `main`。

### 发布

```bash
git tag -a v1.4.0 -m "release 1.4.0"
git push origin v1.4.0
```

## 再看一次分支图

![分支图](%sbranches.png)

#### 提交信息

| 前缀 | 含义 |
| --- | --- |
| feat | 新功能 |
| fix | 缺陷修复 |
| docs | 文档 |
""" % (IMG, IMG)),
    dict(book="travel", id=40001, slug="kyoto-autumn", title="京都的秋天",
         created_at="2021-11-20T04:00:00.000Z", updated_at="2021-11-22T08:30:00.000Z",
         description="红叶、寺院与一碗汤豆腐。", likes=21, comments=6, body="""# 京都的秋天

十一月下旬，红叶正好。

## 东福寺

![东福寺的红叶](%skyoto.jpg)

通天桥上人很多，建议早上八点前到。

## 南禅寺

### 汤豆腐

在寺旁的老店吃了一锅汤豆腐，清淡但很暖。

### 水路阁

红砖拱桥，适合拍照。
""" % IMG),
    dict(book="travel", id=40002, slug="iceland-ring-road", title="Driving Iceland's Ring Road",
         created_at="2022-06-10T12:00:00.000Z", updated_at="2022-06-18T20:00:00.000Z",
         description="Ten days, 1,400 kilometres, one small car.", likes=17, comments=5,
         body="""# Driving Iceland's Ring Road

## Route

![Route map](%siceland-map.png?x-oss-process=image/resize,w_800)

| Day | From | To | km |
| --- | --- | --- | --- |
| 1 | Reykjavík | Vík | 180 |
| 3 | Vík | Höfn | 270 |
| 6 | Höfn | Mývatn | 380 |
| 9 | Akureyri | Reykjavík | 390 |

## Tips

- Fill the tank whenever you can.
- Check [road.is](https://umferdin.is/en) every morning.

### Weather

It changes every fifteen minutes.
""" % IMG),
    dict(book="travel", id=40003, slug="packing-list", title="A packing list that works",
         created_at="2022-05-01T07:30:00.000Z", updated_at="2023-08-01T07:30:00.000Z",
         description="", likes=4, comments=0, body="""# A packing list that works

## Always

- Passport and a paper copy
- Universal power adapter
- A light rain jacket

## Sometimes

| Trip | Extra |
| --- | --- |
| Hiking | Blister plasters |
| City | Comfortable shoes |

### One rule

If in doubt, leave it out.
"""),
    dict(book="travel", id=40004, slug="chengdu-food", title="成都美食地图",
         created_at="2023-03-18T05:00:00.000Z", updated_at="2023-03-19T05:00:00.000Z",
         description="火锅、串串和一碗甜水面。", likes=30, comments=9, body="""# 成都美食地图

## 火锅

![九宫格火锅](%shotpot.jpg#align=center&display=inline&height=48&width=64)

## 小吃

| 名字 | 推荐指数 |
| --- | --- |
| 甜水面 | ★★★★★ |
| 钟水饺 | ★★★★ |
| 龙抄手 | ★★★★ |

### 辣度

点“微辣”就够了，真的。
""" % IMG),
    dict(book="travel", id=40005, slug="hello-yuque", title="你好，语雀 / Hello Yuque",
         created_at="2020-07-01T01:05:00.000Z", updated_at="2020-07-01T01:05:00.000Z",
         description="", likes=1, comments=0, body="""# 你好，语雀 / Hello Yuque

这是同步到博客的第一篇文档。This is the first document synced to the blog.

## 为什么 / Why

写在语雀里，发布在自己的网站上。Write in Yuque, publish on your own site.
"""),
]


def gradient(w, h, a, b):
    def pixel(x, y):
        t = (x / max(w - 1, 1) + y / max(h - 1, 1)) / 2
        return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))
    return pixel


def circle(w, h, fg, bg):
    def pixel(x, y):
        d = math.hypot(x - w / 2 + 0.5, y - h / 2 + 0.5)
        return fg if d < min(w, h) / 2 - 1 else bg
    return pixel


IMAGES = {
    "avatar.png": lambda: images.png(32, 32, circle(32, 32, (64, 128, 208), (245, 245, 245))),
    "coroutine-states.png": lambda: images.png(48, 32, gradient(48, 32, (30, 60, 120),
                                                                 (120, 200, 255))),
    "explain.jpg": lambda: images.jpeg(48, 32, gradient(48, 32, (20, 20, 20), (200, 230, 200))),
    "branches.png": lambda: images.png(40, 24, gradient(40, 24, (250, 120, 40), (40, 120, 250))),
    "kyoto.jpg": lambda: images.jpeg(64, 40, gradient(64, 40, (180, 30, 20), (250, 200, 60))),
    "iceland-map.png": lambda: images.png(48, 48, gradient(48, 48, (10, 80, 60), (220, 240, 255))),
    "hotpot.jpg": lambda: images.jpeg(48, 32, circle(48, 32, (200, 20, 10), (60, 40, 30))),
    "pixel.png": lambda: images.png(1, 1, lambda x, y: (255, 255, 255)),
}


def write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f, ensure_ascii=False, indent=2)
        f.write("\n")


def toc_of(book_docs):
    lines = ["- [%s](%s)" % (d["title"], d["slug"]) for d in book_docs]
    yml = "- type: META\n  count: %d\n  display_level: 1\n" % len(book_docs)
    for d in book_docs:
        yml += "- type: DOC\n  title: %s\n  uuid: %d\n  url: %s\n  level: 0\n" % (
            json.dumps(d["title"], ensure_ascii=False), d["id"], d["slug"])
    return "\n".join(lines), yml


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "examples",
                                                               "yuque-sample")
    out = os.path.abspath(out)
    write_json(os.path.join(out, "user.json"), {"data": USER})
    user_brief = {k: USER[k] for k in ("id", "type", "login", "name", "description",
                                        "avatar_url", "created_at", "updated_at")}
    for book in BOOKS:
        namespace = OWNER["login"] + "/" + book["slug"]
        book_docs = [d for d in DOCS if d["book"] == book["slug"]]
        toc, toc_yml = toc_of([d for d in book_docs if d.get("public", 1)])
        detail = {
            "id": book["id"], "type": "Book", "slug": book["slug"], "name": book["name"],
            "namespace": namespace, "user_id": OWNER["id"], "user": user_brief,
            "description": book["description"], "toc": toc, "toc_yml": toc_yml,
            "creator_id": OWNER["id"], "public": book["public"], "items_count": len(book_docs),
            "likes_count": book["likes_count"], "watches_count": book["watches_count"],
            "created_at": book["created_at"], "updated_at": book["updated_at"],
        }
        book_dir = os.path.join(out, "repos", OWNER["login"], book["slug"])
        write_json(os.path.join(book_dir, "repo.json"), {"data": detail})
        for d in book_docs:
            body_html = markdown_lite.to_html(d["body"])
            data = {
                "id": d["id"], "slug": d["slug"], "title": d["title"], "book_id": book["id"],
                "book": {k: detail[k] for k in ("id", "type", "slug", "name", "namespace",
                                                "user_id", "description", "public")},
                "user_id": OWNER["id"],
                "creator": {"id": OWNER["id"], "login": OWNER["login"], "name": OWNER["name"]},
                "format": "markdown", "body": d["body"], "body_draft": "",
                "body_html": body_html, "body_lake": "<!doctype lake>" + body_html,
                "creator_id": OWNER["id"], "public": d.get("public", 1), "status": 1,
                "likes_count": d["likes"], "comments_count": d["comments"],
                "description": d["description"], "word_count": len(d["body"]),
                "content_updated_at": d["updated_at"], "updated_at": d["updated_at"],
                "published_at": d["updated_at"],
            }
            if d["created_at"] is not None:
                data["created_at"] = d["created_at"]
                data["first_published_at"] = d["created_at"]
            write_json(os.path.join(book_dir, "docs", d["slug"] + ".json"), {"data": data})
    image_dir = os.path.join(out, "images")
    os.makedirs(image_dir, exist_ok=True)
    for name, make in IMAGES.items():
        with open(os.path.join(image_dir, name), "wb") as f:
            f.write(make())
    print("sample written to", out)


if __name__ == "__main__":
    main()
