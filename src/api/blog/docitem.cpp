/*
 * Keeps the example answer shared by the list actions as a function-local static. It is built on
 * the first call and returned by reference, so every caller sees the same string for the rest of
 * the program.
 */
#include "api/blog/docitem.h"

namespace vantry::api::blog {

const std::string& DocPageExample() {
  static const std::string text = R"({
  "code": 200,
  "data": {
    "count": 35,
    "list": [
      {
        "book_id": 1024,
        "book_name": "技术笔记",
        "book_namespace": "vantry/notes",
        "book_slug": "notes",
        "comments_count": 0,
        "created_at": "2019-12-10 07:22:26",
        "creator_id": 0,
        "description": "从零开始搭建一个自托管的博客：内容写在语雀，网站和接口由自己的服务器提供。",
        "doc_id": 2048,
        "likes_count": 0,
        "public": 1,
        "slug": "hello-vantry",
        "status": 0,
        "title": "你好，Vantry",
        "updated_at": "2019-12-12 09:30:00",
        "user_id": 512,
        "user_name": "vantry"
      },
      {
        "book_id": 1025,
        "book_name": "生活随笔",
        "book_namespace": "vantry/life",
        "book_slug": "life",
        "comments_count": 0,
        "created_at": "2019-11-02 21:05:40",
        "creator_id": 0,
        "description": "周末去山里走了一圈，记下沿途的风景和几点徒步的经验。",
        "doc_id": 2031,
        "likes_count": 0,
        "public": 1,
        "slug": "weekend-hiking",
        "status": 0,
        "title": "周末徒步",
        "updated_at": "2019-11-03 10:12:08",
        "user_id": 512,
        "user_name": "vantry"
      }
    ]
  },
  "message": "success"
})";
  // The static outlives every call, so the reference stays valid; it is const, so a caller that
  // needs an edited version must copy it.
  return text;
}

}  // namespace vantry::api::blog
