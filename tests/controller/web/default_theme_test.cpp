// The default theme renders every page of a small sample site without template
// errors, in both languages.
#include <gtest/gtest.h>

#include "controller/album.h"
#include "controller/blog.h"
#include "controller/page.h"
#include "site_fixture.h"

namespace vantry::testing {
namespace {

using controller::Blog;

// The sample body covers the features checked below: an explicit heading id, a fenced cpp block, a
// table, a quote, an image and a link.
constexpr const char* kMarkdown = R"(# Intro

Some *text* with `code`, a [link](https://example.com) and 中文内容。

## Setup {#setup}

```cpp
int main() { return 0; }
```

| Name | Value |
|------|-------|
| a    | 1     |

### Details

> A quote.

![picture](/images/p.png)
)";

class DefaultThemeTest : public SiteTest {
 protected:
  // Three per page, so the seven documents make three pages on the index and the archive.
  void SetUp() override {
    SiteTest::SetUp();
    SiteConfig config;
    config.theme = "default";
    config.default_language = "zh-CN";
    config.index_page_size = 3;
    config.list_page_size = 3;
    WriteConfig(config);

    std::vector<models::Doc> docs;
    for (int i = 1; i <= 7; ++i) {
      // Titles hold "<post>" so the pages must show it escaped; the dates cycle years with i % 3,
      // so post-1 is dated 2021-03-01 and post-3 is dated 2020-03-03.
      models::Doc d =
          MakeDoc("post-" + std::to_string(i), "第 " + std::to_string(i) + " 篇 <post>", 1,
                  "202" + std::to_string(i % 3) + "-03-0" + std::to_string(i) + " 08:00:00");
      // Odd posts go to "travel notes" and even ones to the second book, matching the ItemCount
      // values 4 and 3.
      d.BookName = i % 2 ? "travel notes" : "食谱";
      d.BodyMarkdown = kMarkdown;
      d.Tags = "tea,travel";
      docs.push_back(d);
    }
    // docs[3] is post-4 and docs[5] is post-6, and post-6 is rendered from its HTML body alone.
    docs[3].CreatedAt = Time{};  // one without a creation time
    docs[5].BodyMarkdown = "";   // one with Yuque's HTML only
    docs[5].BodyHtml = "<h2 id=\"yq\">Yuque heading</h2><p>From Yuque.</p>";
    models::Book travel, food;
    travel.Namespace = "me/travel";
    travel.Name = "travel notes";
    travel.Description = "Where I went";
    travel.Public = 1;
    travel.ItemCount = 4;
    food.Namespace = "me/food";
    food.Name = "食谱";
    food.Public = 1;
    food.ItemCount = 3;
    Seed(docs, {travel, food});

    // Site files for the page and album controllers: a page with YAML front matter, and two album
    // images, one of them inside a folder.
    WriteFile("pages/about.md", "---\ntitle: 关于我\n---\n## 你好\n\nA page about **me**.\n");
    WriteFile("public/album/2020/a.jpg", "image");
    WriteFile("public/album/cover.png", "image");
  }
};

TEST_F(DefaultThemeTest, EveryPageRendersInBothLanguages) {
  // Each case pairs a handler and a request with texts the body must contain and, optionally,
  // texts it must not; the search for a quoted script tag must appear only escaped, and the
  // category links must percent-encode both the space and the CJK name.
  struct Case {
    Handler handler;
    Call call;
    std::vector<std::string> expected;
    // Defaults to empty, so most cases list no forbidden texts.
    std::vector<std::string> unexpected = {};
  } cases[] = {
      {[](http::Request& q, http::Response& r) { Blog().Index(q, r); },
       Call("/"),
       {"最新文章", "第 7 篇 &lt;post&gt;", "href=\"/post/post-7\"", "/?page=2",
        "aria-current=\"page\">首页"}},
      {[](http::Request& q, http::Response& r) { Blog().Index(q, r); },
       Call("/?lang=en"),
       {"Latest posts", "Read more", "href=\"/post/post-7?lang=en\"", "/?lang=en&page=2",
        ">Home</a>"}},
      {[](http::Request& q, http::Response& r) { Blog().Post(q, r); },
       Call("/post?page=2"),
       {"归档", "文章总数 7", "class=\"year\"", "aria-current=\"page\">归档"}},
      {[](http::Request& q, http::Response& r) { Blog().Post(q, r); },
       Call("/post?lang=en"),
       {"Archive", "Posts in total: 7", "Next"}},
      {[](http::Request& q, http::Response& r) { Blog().Categories(q, r); },
       Call("/categories"),
       {"travel notes", "Where I went", "/categories/travel%20notes",
        "/categories/%E9%A3%9F%E8%B0%B1"}},
      {[](http::Request& q, http::Response& r) { Blog().CategoriesSearch(q, r); },
       Call("/categories/travel%20notes").Route("keyword", "travel notes"),
       {"travel notes", "文章总数 4", "/categories/travel%20notes?page=2"}},
      {[](http::Request& q, http::Response& r) { Blog().Search(q, r); },
       Call("/search?keyword=%E7%AF%87"),
       {"value=\"篇\"", "/search?keyword=%E7%AF%87&page=2", "<span style="}},
      {[](http::Request& q, http::Response& r) { Blog().Search(q, r); },
       Call("/search?keyword=%22%3E%3Cscript%3E"),
       {"&gt;&lt;script&gt;", "没有找到相关文章"},
       {"\"><script>"}},
      {[](http::Request& q, http::Response& r) { Blog().PostDetails(q, r); },
       Call("/post/post-2").Route("slug", "post-2"),
       {"<h1 id='Intro'>Intro</h1>", "href=\"#setup\"", "href=\"#Details\"", "<table>",
        "<pre><code class=\"language-cpp\">", "上一篇", "下一篇", "/post/post-1", "/post/post-3"}},
      {[](http::Request& q, http::Response& r) { Blog().PostDetails(q, r); },
       Call("/post/post-6?lang=en").Route("slug", "post-6"),
       {"Yuque heading", "href=\"#yq\"", "Contents", "/post/post-7?lang=en"}},
      {[](http::Request& q, http::Response& r) { controller::Page().Detail(q, r); },
       Call("/page/about").Route("name", "about"),
       {"关于我", "<h2 id='你好'>你好</h2>", "aria-current=\"page\">关于"}},
      {[](http::Request& q, http::Response& r) { controller::Page().Detail(q, r); },
       Call("/page/missing").Route("name", "missing"),
       {"页面不存在"}},
      {[](http::Request& q, http::Response& r) { controller::Album().Index(q, r); },
       Call("/album"),
       {"src=\"/album/cover.png\"", "class=\"album-dir\" href=\"/album/2020\"",
        "aria-current=\"page\">相册"}},
      {[](http::Request& q, http::Response& r) { controller::Album().Index(q, r); },
       Call("/album/2020").Route("path", "2020"),
       {"src=\"/album/2020/a.jpg\"", "href=\"/album/2020\" aria-current=\"page\">2020</a>"}},
  };
  for (const auto& c : cases) {
    Answer a = Run(c.handler, c.call);
    // Every page must start with the doctype, close html, and contain no untranslated placeholder,
    // "<no value>", "<nil>" or "SECRET".
    SCOPED_TRACE(c.call.target);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.content_type, "text/html; charset=utf-8");
    // rfind with position 0 checks only a prefix; on failure the first 400 bytes of the body are
    // printed.
    ASSERT_EQ(a.body.rfind("<!DOCTYPE html>", 0), 0u) << a.body.substr(0, 400);
    EXPECT_NE(a.body.find("</html>"), std::string::npos);
    EXPECT_EQ(a.body.find("{#"), std::string::npos) << "untranslated placeholder";
    EXPECT_EQ(a.body.find("<no value>"), std::string::npos);
    EXPECT_EQ(a.body.find("<nil>"), std::string::npos);
    EXPECT_EQ(a.body.find("SECRET"), std::string::npos);
    for (const auto& text : c.expected) {
      EXPECT_NE(a.body.find(text), std::string::npos) << "missing: " << text;
    }
    for (const auto& text : c.unexpected) {
      EXPECT_EQ(a.body.find(text), std::string::npos) << "unexpected: " << text;
    }
  }
}

TEST_F(DefaultThemeTest, TheHomePageFallsBackToTheDefaultLanguageWithoutOne) {
  SiteConfig config;
  config.theme = "default";
  config.default_language = "";
  WriteConfig(config);
  // With no default language configured, the home page still translates every placeholder and
  // shows the same Chinese heading as the zh-CN case.
  Answer a = Run([](http::Request& q, http::Response& r) { Blog().Index(q, r); }, Call("/"));
  EXPECT_EQ(a.body.find("{#"), std::string::npos);
  EXPECT_NE(a.body.find("最新文章"), std::string::npos);
}

}  // namespace
}  // namespace vantry::testing
