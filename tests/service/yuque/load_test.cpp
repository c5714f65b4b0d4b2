// The full load against the Yuque stand-in: what reaches the tables, the cache,
// standard output, the log and the stand-in, and how each failure is contained.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../fixtures/yuque/site_test.h"
#include "service/bookservice.h"
#include "service/docservice.h"
#include "service/yuqueservice.h"

namespace vantry::testing {
namespace {

using service::YuQueService;

// Everything comes from YuqueSiteTest, and the suite runs once per store backend.
class YuqueLoadTest : public YuqueSiteTest {};

// The lines that must appear, in this order, among everything else logged.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  // Each search starts at the previous match itself, so the order is enforced. A wanted line given
  // twice in a row is satisfied by a single logged line.
  auto it = lines.begin();
  for (const auto& w : wanted) {
    it = std::find(it, lines.end(), w);
    ASSERT_NE(it, lines.end()) << "missing or out of order: " << w;
  }
}

// Capture has to start before Load so the book namespaces and the author map written to standard
// output can be inspected.
TEST_P(YuqueLoadTest, FullLoadFillsBothTablesFromYuque) {
  ::testing::internal::CaptureStdout();
  YuQueService().Load();
  std::string out = ::testing::internal::GetCapturedStdout();

  // Books come back in load order, so index 0 is the first configured namespace.
  std::vector<models::Book> books = Books();
  ASSERT_EQ(books.size(), 2u);
  const models::Book& notes = books[0];
  EXPECT_EQ(notes.Namespace, "vantry-demo/tech-notes");
  EXPECT_EQ(books[1].Namespace, "vantry-demo/travel");
  EXPECT_EQ(notes.BookId, 2001);
  EXPECT_EQ(notes.Type, "Book");
  EXPECT_EQ(notes.Slug, "tech-notes");
  EXPECT_EQ(notes.Name, "技术笔记");
  EXPECT_EQ(notes.UserId, 1001);
  EXPECT_EQ(notes.CreatorId, 1001);
  EXPECT_EQ(notes.Public, 1);
  EXPECT_EQ(notes.ItemCount, 7);
  EXPECT_EQ(notes.LikesCount, 12);
  EXPECT_EQ(notes.WatchesCount, 30);
  EXPECT_NE(notes.Toc.find("[C++20 协程入门](cpp20-coroutines)"), std::string::npos);
  EXPECT_NE(notes.TocYml.find("type: DOC"), std::string::npos);
  EXPECT_EQ(notes.CreatedAt.ToString(), "2019-05-20 08:00:00");  // Yuque's UTC digits

  // Every sample document is stored, private ones included.
  EXPECT_EQ(DocSlugs(), SampleSlugs());
  auto doc = Doc("cpp20-coroutines");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->DocId, 30001);
  EXPECT_EQ(doc->Title, "C++20 协程入门");
  EXPECT_EQ(doc->BookId, 2001);
  EXPECT_EQ(doc->BookNamespace, "vantry-demo/tech-notes");
  EXPECT_EQ(doc->BookSlug, "tech-notes");
  EXPECT_EQ(doc->BookName, "技术笔记");
  EXPECT_EQ(doc->UserId, 1001);
  EXPECT_EQ(doc->UserName, "林远 Lin Yuan");
  EXPECT_EQ(doc->CreatorId, 1001);
  EXPECT_EQ(doc->Public, 1);
  EXPECT_EQ(doc->Status, 1);
  EXPECT_EQ(doc->LikesCount, 8);
  EXPECT_EQ(doc->CommentsCount, 2);
  EXPECT_EQ(doc->CreatedAt.ToString(), "2023-02-11 06:20:00");
  EXPECT_EQ(doc->UpdatedAt.ToString(), "2023-03-01 10:00:00");
  EXPECT_EQ(doc->Tags, "");
  EXPECT_EQ(doc->Description, "从 co_await 到 promise_type：用一个生成器理解 C++20 协程。");
  EXPECT_EQ(doc->BodyMarkdown.rfind("# C++20 协程入门\n", 0), 0u);
  EXPECT_NE(doc->BodyHtml.find("<h2 id=\"u5fb8fe\">一个最小的生成器</h2>"), std::string::npos);
  EXPECT_EQ(doc->BodyLake.rfind("<!doctype lake>", 0), 0u);

  EXPECT_EQ(Doc("draft-roadmap")->Public, 0);        // private: stored like any other
  // A document without created_at keeps an invalid time while its updated_at stays valid.
  EXPECT_FALSE(Doc("sqlite-wal")->CreatedAt.valid);  // no created_at: NULL
  EXPECT_TRUE(Doc("sqlite-wal")->UpdatedAt.valid);

  EXPECT_NE(out.find("vantry-demo/tech-notes"), std::string::npos);
  EXPECT_NE(out.find("vantry-demo/travel"), std::string::npos);
  // The author's cache keys are printed as one map line, sorted by key, with the portrait already
  // pointing at the local copy.
  EXPECT_NE(out.find("map[app.author.introduce:写代码，也写游记。Backend engineer who writes about "
                     "C++, databases and travel. app.author.name:林远 Lin Yuan "
                     "app.author.portrait:/upload/authorPortrait.png]\n"),
            std::string::npos)
      << out;

  ExpectInOrder(logs_.Lines(), {
                                   "[INFO] 移除旧数据",
                                   "[INFO] 加载数据start",
                                   "[INFO] 加载仓库信息: vantry-demo/tech-notes",
                                   "[INFO] 加载仓库文档: vantry-demo/tech-notes",
                                   "[INFO] 加载文档信息: vantry-demo/tech-notes cpp20-coroutines",
                                   "[INFO] BodyHtml共有图片 1",
                                   "[INFO] BodyMarkdown共有图片 1",
                                   "[INFO] 加载文档信息: vantry-demo/tech-notes re2-notes",
                                   "[INFO] BodyHtml共有图片 0",
                                   "[INFO] BodyMarkdown共有图片 0",
                                   "[INFO] 加载仓库信息: vantry-demo/travel",
                                   "[INFO] 加载仓库文档: vantry-demo/travel",
                                   "[INFO] 加载数据end",
                               });
  // The whole answer of each document is logged.
  EXPECT_TRUE(logs_.HasPrefix("[INFO] {\n  \"data\": {\n    \"id\": 30001,"));
}

// Requests are split by the "/api/v2/" prefix. Yuque API calls must carry the three configured
// headers, and image downloads must carry none of them.
TEST_P(YuqueLoadTest, RequestsCarryTheThreeHeadersInLoadOrder) {
  YuQueService().Load();
  std::vector<RecordedRequest> requests = standin_->Requests();
  std::vector<std::string> api;
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "GET");
    if (r.path.rfind("/api/v2/", 0) == 0) {
      api.push_back(r.path);
      EXPECT_EQ(r.Header("Content-Type"), "application/json") << r.path;
      EXPECT_EQ(r.Header("User-Agent"), "vantry-test-agent") << r.path;
      EXPECT_EQ(r.Header("X-Auth-Token"), kToken) << r.path;
    } else {
      // Image downloads go out without the Yuque headers.
      EXPECT_FALSE(r.HasHeader("X-Auth-Token")) << r.path;
      EXPECT_NE(r.Header("User-Agent"), "vantry-test-agent") << r.path;
    }
  }
  // Asserted first so that indexing api[0..3] below cannot run past the end.
  ASSERT_GE(api.size(), 4u);
  EXPECT_EQ(api[0], "/api/v2/user");
  EXPECT_EQ(api[1], "/api/v2/repos/vantry-demo/tech-notes");
  EXPECT_EQ(api[2], "/api/v2/repos/vantry-demo/tech-notes/docs");
  EXPECT_EQ(api[3], "/api/v2/repos/vantry-demo/tech-notes/docs/cpp20-coroutines?raw=1");
  // user, 2 repositories, 2 lists, 12 documents; nothing is asked twice.
  EXPECT_EQ(api.size(), 1u + 2 + 2 + 12);
}

// A stale book and document are saved first. Load must clear both tables even when the book list
// is an empty JSON array or an empty JSON string.
TEST_P(YuqueLoadTest, EmptyBookListStillEmptiesTablesAndLoadsTheUser) {
  models::Book book;
  book.Namespace = "old/book";
  service::BookService().Save(book);
  models::Doc doc;
  doc.Slug = "old-doc";
  service::DocService().Save(doc);
  ASSERT_EQ(Docs().size(), 1u);

  for (const char* books : {"[]", "\"\""}) {
    SCOPED_TRACE(books);
    Configure(SiteOptions().Books(books));
    // Reset between runs so Paths() shows only this Load's requests: the user and the avatar, and
    // nothing else.
    standin_->Reset();
    YuQueService().Load();
    EXPECT_TRUE(Books().empty());
    EXPECT_TRUE(Docs().empty());
    EXPECT_EQ(cache::Cache::Instance().Get("app.author.name"), Value("林远 Lin Yuan"));
    std::vector<std::string> paths = standin_->Paths();
    EXPECT_EQ(paths, (std::vector<std::string>{"/api/v2/user", "/images/avatar.png"}));
  }
}

// Dropping the travel repository request loses only that book row. Its document list is still
// fetched, so all 12 documents are stored, and an error is logged.
TEST_P(YuqueLoadTest, FailingRepositoryRequestStillLoadsItsDocuments) {
  standin_->Fault({{"kind", "drop"}, {"match", "^/api/v2/repos/vantry-demo/travel$"}});
  YuQueService().Load();
  std::vector<models::Book> books = Books();
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0].Namespace, "vantry-demo/tech-notes");
  EXPECT_EQ(DocSlugs(), SampleSlugs());
  EXPECT_TRUE(logs_.HasPrefix("[ERRO] "));
}

// Each fault of the stand-in ends only the step that met it.
TEST_P(YuqueLoadTest, FaultsAreLoggedAndSkipped) {
  // Defaults are an error logged, the user loaded and a 5 second timeout. Each case names the
  // documents it expects to be lost.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fault;
    std::set<std::string> missing;  // documents that must not be stored
    bool error_logged = true;
    bool user_loaded = true;
    int timeout_seconds = 5;
  };
  // The slow case makes the server wait 4 seconds against a 1 second timeout, so only that
  // document times out.
  const Case cases[] = {
      {"document answer is not JSON",
       {{"kind", "nonjson"}, {"match", "/docs/re2-notes"}},
       {"re2-notes"}},
      {"document answer is empty",
       {{"kind", "empty"}, {"match", "/docs/re2-notes"}},
       {"re2-notes"}},
      {"document connection dropped",
       {{"kind", "drop"}, {"match", "/docs/re2-notes"}},
       {"re2-notes"}},
      {"document answer too slow",
       {{"kind", "slow"}, {"seconds", "4"}, {"match", "/docs/re2-notes"}},
       {"re2-notes"},
       true,
       true,
       1},
      {"document answer is a server error",
       {{"kind", "status500"}, {"match", "/docs/re2-notes"}},
       {"re2-notes"}},
      {"document answer is Yuque's not-found error",
       {{"kind", "notfound"}, {"match", "/docs/re2-notes"}},
       {"re2-notes"}},
      {"document list fails",
       {{"kind", "status500"}, {"match", "/tech-notes/docs$"}},
       {"cpp20-coroutines", "mysql-index-tuning", "http-keepalive", "re2-notes", "draft-roadmap",
        "sqlite-wal", "git-workflow"}},
      {"user answer is a server error",
       {{"kind", "status500"}, {"match", "/user$"}},
       {},
       true,
       false},
      {"document list not JSON",
       {{"kind", "nonjson"}, {"match", "/travel/docs$"}},
       {"kyoto-autumn", "iceland-ring-road", "packing-list", "chengdu-food", "hello-yuque"}},
      {"user answer not JSON", {{"kind", "nonjson"}, {"match", "/user$"}}, {}, true, false},
      {"user connection dropped", {{"kind", "drop"}, {"match", "/user$"}}, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(SiteOptions().Timeout(c.timeout_seconds));
    standin_->Reset();
    standin_->Fault(c.fault);
    // Cleared so that the author key below reflects this run alone.
    cache::Cache::Instance().Clear();
    // Marks where this run's log lines begin, so errors from earlier cases are not counted.
    size_t logged_before = logs_.Lines().size();
    YuQueService().Load();

    // Expected slugs are all samples minus the case's missing set. For example, the re2-notes
    // cases expect the other 11 of 12.
    std::set<std::string> want;
    std::set_difference(SampleSlugs().begin(), SampleSlugs().end(), c.missing.begin(),
                        c.missing.end(), std::inserter(want, want.end()));
    EXPECT_EQ(DocSlugs(), want);
    // A failed document request must not leave behind a row with an empty slug.
    EXPECT_FALSE(Doc("")) << "an error answer was saved as an empty document";
    // Book rows do not depend on the failing request, so both remain in every case.
    EXPECT_EQ(Books().size(), 2u);
    EXPECT_EQ(cache::Cache::Instance().Contains("app.author.name"), c.user_loaded);
    std::vector<std::string> lines = logs_.Lines();
    bool error = std::any_of(lines.begin() + static_cast<long>(logged_before), lines.end(),
                             [](const std::string& l) { return l.rfind("[ERRO] ", 0) == 0; });
    EXPECT_EQ(error, c.error_logged);
    // However a step fails, Load still runs to its end marker.
    EXPECT_EQ(lines.back(), "[INFO] 加载数据end");
  }
}

// A 200 answer with no "data" field is saved as a row whose slug, title and body are empty, whose
// flags are 0 and whose times are invalid.
TEST_P(YuqueLoadTest, AnswerWithoutDataIsSavedWithEmptyValues) {
  standin_->Fault({{"kind", "answer"},
                   {"match", "/docs/re2-notes"},
                   {"status", "200"},
                   {"body", R"({"status":404,"message":"Not Found"})"}});
  YuQueService().Load();
  auto blank = Doc("");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->Title, "");
  EXPECT_EQ(blank->BodyHtml, "");
  EXPECT_EQ(blank->Public, 0);
  EXPECT_FALSE(blank->CreatedAt.valid);
  // The blank row takes re2-notes' place, so the total stays at the sample count.
  EXPECT_EQ(Docs().size(), SampleSlugs().size());
}

// Two traversal namespaces and one with a space are rejected, leaving only travel. The injected
// document list holds a traversal slug, a valid slug, and an entry with no slug.
TEST_P(YuqueLoadTest, NamespacesAndSlugsOutsideYuquesCharacterSetAreNotRequested) {
  Configure(SiteOptions().Books(
      R"(["../../user", "vantry-demo/tech-notes/../travel", "a b/c", "vantry-demo/travel"])"));
  standin_->Fault({{"kind", "answer"},
                   {"match", "/travel/docs$"},
                   {"body", R"({"data":[{"slug":"../../../user"},{"slug":"kyoto-autumn"},{}]})"}});
  YuQueService().Load();

  // No rejected value may reach the request path.
  for (const std::string& path : standin_->Paths()) {
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
    EXPECT_EQ(path.find(' '), std::string::npos) << path;
  }
  EXPECT_EQ(DocSlugs(), std::set<std::string>{"kyoto-autumn"});
  ASSERT_EQ(Books().size(), 1u);
  EXPECT_TRUE(logs_.Has("[WARN] 语雀仓库路径不合法，已跳过: ../../user"));
  EXPECT_TRUE(logs_.Has("[WARN] 语雀仓库路径不合法，已跳过: vantry-demo/tech-notes/../travel"));
  EXPECT_TRUE(logs_.Has("[WARN] 语雀文档路径不合法，已跳过: vantry-demo/travel ../../../user"));
  // The entry with no slug is logged with an empty slug after the namespace.
  EXPECT_TRUE(logs_.Has("[WARN] 语雀文档路径不合法，已跳过: vantry-demo/travel "));
}

// Unlike the image tests, the load tests also run against MariaDB.
INSTANTIATE_TEST_SUITE_P(Store, YuqueLoadTest, ::testing::Values(Backend::Sqlite, Backend::MariaDb),
                         BackendParamName);

}  // namespace
}  // namespace vantry::testing
