// The Yuque pages of Blog: list pages with their pagers and year maps, and the
// post page with its neighbours and redirects.
#include <gtest/gtest.h>

#include "controller/blog.h"
#include "site_fixture.h"

namespace vantry::testing {
namespace {

using controller::Blog;

// Each handler builds a new Blog per request, so no controller state carries over between runs.
Handler Index() {
  return [](http::Request& q, http::Response& r) { Blog().Index(q, r); };
}
Handler PostList() {
  return [](http::Request& q, http::Response& r) { Blog().Post(q, r); };
}
Handler Categories() {
  return [](http::Request& q, http::Response& r) { Blog().Categories(q, r); };
}
Handler CategoriesSearch() {
  return [](http::Request& q, http::Response& r) { Blog().CategoriesSearch(q, r); };
}
Handler Search() {
  return [](http::Request& q, http::Response& r) { Blog().Search(q, r); };
}
Handler PostDetails() {
  return [](http::Request& q, http::Response& r) { Blog().PostDetails(q, r); };
}

// "25 24 … " for ids from..to descending.
std::string Ids(int from, int to) {
  std::string out;
  for (int i = from; i >= to; --i) out += std::to_string(i) + " ";
  return out;
}

class BlogTest : public SiteTest {
 protected:
  // 25 public documents (ids and doc ids 1…25), odd ones in the repository
  // "travel", even ones in "food"; then two hidden ones with the newest doc ids.
  void SeedTwentyFive() {
    std::vector<models::Doc> docs;
    for (int i = 1; i <= 25; ++i) {
      models::Doc d = MakeDoc("doc-" + std::to_string(i), "Doc " + std::to_string(i));
      d.BookName = i % 2 ? "travel" : "food";
      // Document 7 is the only public one whose title holds "abc", so searching "abc" finds id 7
      // alone, even though both hidden documents hold it too.
      if (i == 7) d.Title = "Green abc tea";
      docs.push_back(d);
    }
    // Status 0 and status 2 keep these out of every public list; they take ids 26 and 27.
    docs.push_back(MakeDoc("hidden-1", "Hidden abc", 0));
    docs.push_back(MakeDoc("hidden-2", "Hidden abc", 2));
    docs.back().BookName = "travel";
    Seed(docs);
  }
};

TEST_F(BlogTest, IndexShowsOnePageOfPublicDocumentsNewestFirst) {
  SeedTwentyFive();
  struct Case {
    std::string target;
    std::string ids, pager, urls;
  } cases[] = {
      {"/", Ids(25, 16), "1/3 first=1 last=2 pages=[1 2 3]", "/?page=1 /?page=2 /?page=3 "},
      {"/?page=2", Ids(15, 6), "2/3 first=1 last=3 pages=[1 2 3]", "/?page=1 /?page=2 /?page=3 "},
      {"/?page=3", Ids(5, 1), "3/3 first=2 last=3 pages=[1 2 3]", "/?page=1 /?page=2 /?page=3 "},
      {"/?page=abc", Ids(25, 16), "1/3 first=1 last=2 pages=[1 2 3]",
       "/?page=1 /?page=2 /?page=3 "},
      {"/?page=9", "", "3/3 first=2 last=3 pages=[1 2 3]", "/?page=1 /?page=2 /?page=3 "},
      {"/index?lang=en&page=-1", Ids(25, 16), "1/3 first=1 last=2 pages=[1 2 3]",
       "/index?lang=en&page=1 /index?lang=en&page=2 /index?lang=en&page=3 "},
  };
  for (const auto& c : cases) {
    Answer a = Run(Index(), Call(c.target));
    SCOPED_TRACE(c.target);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.Var("code"), "home");
    EXPECT_EQ(a.Var("mainTpl"), "template/web/test/index.html");
    EXPECT_EQ(a.Var("dataList"), c.ids);
    EXPECT_EQ(a.Var("pager"), c.pager);
    EXPECT_EQ(a.Var("pagerUrls"), c.urls);
    EXPECT_EQ(a.Var("title"), "Site Title");
  }
}

TEST_F(BlogTest, IndexLanguageTranslatesOnlyTheHomePage) {
  SiteConfig config;
  config.default_language = "zh-CN";
  WriteConfig(config);
  struct Case {
    Handler handler;
    std::string target, language, placeholder;
  } cases[] = {
      {Index(), "/", "zh-CN", "你好"},
      {Index(), "/?lang=en", "en", "Hi"},
      {PostList(), "/post?lang=en", "", "{#hello}"},
      {Search(), "/search?lang=en", "", "{#hello}"},
  };
  for (const auto& c : cases) {
    Answer a = Run(c.handler, Call(c.target));
    EXPECT_EQ(a.Var("I18nLanguage"), c.language) << c.target;
    EXPECT_EQ(a.Var("placeholder"), c.placeholder) << c.target;
  }
}

TEST_F(BlogTest, PostGroupsThePageByYearNewestFirst) {
  std::vector<models::Doc> docs = {
      MakeDoc("undated", "Undated", 1, "not a time"),
      MakeDoc("y2019", "2019", 1, "2019-12-31 23:59:59"),
      MakeDoc("a2021", "2021 again", 1, "2021-01-01 00:00:00"),
      MakeDoc("b2020", "2020", 1, "2020-06-01 12:00:00"),
      MakeDoc("c2021", "2021", 1, "2021-08-01 12:00:00"),
      MakeDoc("hidden", "Hidden", 0, "2022-01-01 00:00:00"),
  };
  Seed(docs);  // ids 1…6; doc ids 1…6, so the page runs 5, 4, 3, 2, 1
  Answer a = Run(PostList(), Call("/post"));
  EXPECT_EQ(a.Var("code"), "post");
  // Years come newest first, and ids within a year newest first; the document whose time does not
  // parse lands under year 0 at the end, and the hidden one appears nowhere.
  EXPECT_EQ(a.Var("dataMap"), "2021:5,3,;2020:4,;2019:2,;0:1,;");
  EXPECT_EQ(a.Var("postCount"), "5");
  EXPECT_EQ(a.Var("pager"), "1/1 first=1 last=1 pages=[1]");
}

TEST_F(BlogTest, PostCountsEveryPublicDocumentOnEveryPage) {
  SeedTwentyFive();
  SiteConfig config;
  config.list_page_size = 10;
  config.pager_len = 2;
  WriteConfig(config);
  // Page 3 at ten per page holds ids 5 to 1; postCount still counts all 25 public documents, and
  // pager_len 2 shows only pages 2 and 3.
  Answer a = Run(PostList(), Call("/post?page=3"));
  EXPECT_EQ(a.Var("postCount"), "25");
  EXPECT_EQ(a.Var("dataMap"), "2021:5,4,3,2,1,;");
  EXPECT_EQ(a.Var("pager"), "3/3 first=2 last=3 pages=[2 3]");
}

TEST_F(BlogTest, PageSizesBelowOneCountAsTen) {
  SeedTwentyFive();
  SiteConfig config;
  // Zero and negative sizes both fall back to ten, so the index shows ids 25 to 16 and search gets
  // three pages.
  config.index_page_size = 0;
  config.list_page_size = -2;
  WriteConfig(config);
  EXPECT_EQ(Run(Index(), Call("/")).Var("dataList"), Ids(25, 16));
  EXPECT_EQ(Run(Search(), Call("/search")).Var("pager"), "1/3 first=1 last=2 pages=[1 2 3]");
}

TEST_F(BlogTest, CategoriesListsThePublicRepositories) {
  models::Book open, closed, other;
  open.Namespace = "me/travel";
  open.Name = "travel";
  open.Public = 1;
  closed.Namespace = "me/diary";
  closed.Name = "diary";
  closed.Public = 0;
  other.Namespace = "me/food";
  other.Name = "food";
  other.Public = 1;
  // Only books with Public 1 are listed, in seeded order; this page sets no pager.
  Seed({}, {open, closed, other});
  Answer a = Run(Categories(), Call("/categories"));
  EXPECT_EQ(a.Var("code"), "categories");
  EXPECT_EQ(a.Var("dataList"), "travel,food,");
  EXPECT_EQ(a.Var("pager"), "<unset>");
}

TEST_F(BlogTest, CategoriesSearchTakesTheKeywordFromTheRouteOrTheQuery) {
  SeedTwentyFive();
  struct Case {
    std::string target, route_keyword, data_map, pager, first_url;
  } cases[] = {
      {"/categories/travel", "travel", "2021:25,23,21,19,17,15,13,11,9,7,;",
       "1/2 first=1 last=2 pages=[1 2]", "/categories/travel?page=1"},
      {"/categories/travel?page=abc", "travel", "2021:25,23,21,19,17,15,13,11,9,7,;",
       "1/2 first=1 last=2 pages=[1 2]", "/categories/travel?page=1"},
      {"/categories/travel?page=2", "travel", "2021:5,3,1,;", "2/2 first=1 last=2 pages=[1 2]",
       "/categories/travel?page=1"},
      {"/categories/travel?keyword=food", "travel", "2021:24,22,20,18,16,14,12,10,8,6,;",
       "1/2 first=1 last=2 pages=[1 2]", "/categories/travel?keyword=food&page=1"},
      {"/categories/nothing", "nothing", "", "1/0 first=1 last=0 pages=[]", ""},
  };
  for (const auto& c : cases) {
    Answer a = Run(CategoriesSearch(), Call(c.target).Route("keyword", c.route_keyword));
    SCOPED_TRACE(c.target);
    EXPECT_EQ(a.Var("code"), "categories");
    EXPECT_EQ(a.Var("dataMap"), c.data_map);
    EXPECT_EQ(a.Var("pager"), c.pager);
    EXPECT_EQ(a.Var("pagerUrls").substr(0, c.first_url.size()), c.first_url);
  }
  EXPECT_EQ(Run(CategoriesSearch(), Call("/categories/travel").Route("keyword", "travel"))
                .Var("postCount"),
            "13");
}

TEST_F(BlogTest, SearchFindsPublicDocumentsAndKeepsTheKeyword) {
  SeedTwentyFive();
  struct Case {
    std::string target, keyword, ids, urls;
  } cases[] = {
      {"/search?keyword=", "", Ids(25, 16),
       "/search?keyword=&page=1 /search?keyword=&page=2 /search?keyword=&page=3 "},
      {"/search", "", Ids(25, 16), "/search?page=1 /search?page=2 /search?page=3 "},
      {"/search?keyword=abc", "abc", "7 ", "/search?keyword=abc&page=1 "},
      {"/search?keyword=Doc+1&page=2", "Doc 1", "1 ",
       "/search?keyword=Doc+1&page=1 /search?keyword=Doc+1&page=2 "},
  };
  for (const auto& c : cases) {
    Answer a = Run(Search(), Call(c.target));
    SCOPED_TRACE(c.target);
    EXPECT_EQ(a.Var("code"), "search");
    EXPECT_EQ(a.Var("keyword"), c.keyword);
    EXPECT_EQ(a.Var("dataList"), c.ids);
    EXPECT_EQ(a.Var("pagerUrls"), c.urls);
  }
}

TEST_F(BlogTest, PostDetailsShowsThePublicDocumentAndItsPublicNeighbours) {
  // Neighbours skip documents that are not public, so hello's previous is first, past private, and
  // last's previous is untitled, past draft; the two ends show none.
  std::vector<models::Doc> docs = {
      MakeDoc("first", "First"), MakeDoc("private", "Private", 0), MakeDoc("hello", "Hello"),
      MakeDoc("untitled", ""),   MakeDoc("draft", "Draft", 2),     MakeDoc("last", "Last"),
  };
  docs[2].Description = "All about hello";
  Seed(docs);
  struct Case {
    std::string target, slug, model, prev, next, title, description;
  } cases[] = {
      {"/post/hello", "hello", "hello", "first", "untitled", "Hello", "All about hello"},
      {"/post/first", "first", "first", "none", "hello", "First", "Site Description"},
      {"/post/last", "last", "last", "untitled", "none", "Last", "Site Description"},
      {"/post/untitled", "untitled", "untitled", "hello", "last", "Site Title", "Site Description"},
      {"/post/hello?slug=last", "hello", "last", "untitled", "none", "Last", "Site Description"},
  };
  for (const auto& c : cases) {
    Answer a = Run(PostDetails(), Call(c.target).Route("slug", c.slug));
    SCOPED_TRACE(c.target);
    EXPECT_EQ(a.status, 200);
    EXPECT_FALSE(a.ended);
    EXPECT_EQ(a.Var("code"), "post_details");
    EXPECT_EQ(a.Var("canShow"), "true");
    EXPECT_EQ(a.Var("model"), c.model);
    EXPECT_EQ(a.Var("prexModel"), c.prev);
    EXPECT_EQ(a.Var("nextModel"), c.next);
    EXPECT_EQ(a.Var("title"), c.title);
    EXPECT_EQ(a.Var("description"), c.description);
  }
}

TEST_F(BlogTest, UnknownOrHiddenPostsRedirectHome) {
  Seed({MakeDoc("hello", "Hello"), MakeDoc("private", "Private", 0), MakeDoc("draft", "Draft", 2)});
  // Unknown, private, draft and empty slugs all end the response with a 302 to "/" and no body.
  for (std::string slug : {"nothing-here", "private", "draft", ""}) {
    Answer a = Run(PostDetails(), Call("/post/" + slug).Route("slug", slug));
    SCOPED_TRACE(slug);
    EXPECT_TRUE(a.ended);
    EXPECT_EQ(a.status, 302);
    EXPECT_EQ(a.location, "/");
    EXPECT_EQ(a.body, "");
  }
}

TEST_F(BlogTest, YearMapPutsUndatedDocumentsLast) {
  std::vector<models::Doc> docs = {
      MakeDoc("a", "A", 1, "2020-01-01 00:00:00"), MakeDoc("b", "B", 1, "bad"),
      MakeDoc("c", "C", 1, "2023-03-01 00:00:00"), MakeDoc("d", "D", 1, "2020-05-01 00:00:00")};
  // YearMap returns an ordered map keyed by year in descending order, each year holding its
  // documents as a list; "bad" does not parse and sorts under 0, after every real year.
  Value years = controller::YearMap(docs);
  ASSERT_TRUE(years.IsOrderedMap());
  std::string order;
  for (const auto& [year, list] : years.AsOrderedMap().entries) {
    order += std::to_string(year.AsInt()) + ":" + std::to_string(list.AsList().size()) + " ";
  }
  EXPECT_EQ(order, "2023:1 2020:2 0:1 ");
}

}  // namespace
}  // namespace vantry::testing
