// The blog actions end to end (pipeline, content store on a temporary SQLite
// database, envelope), answers compared byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "../../fixtures/api/api_request.h"
#include "api/api.h"
#include "framework/db/db.h"
#include "framework/log/log.h"
#include "service/bookservice.h"
#include "service/docservice.h"

namespace vantry::api {
namespace {

using vantry::testing::ApiCall;

// Every field but the id, slug, title, book name and public flag is fixed, so Item can rebuild the
// expected JSON from those five.
models::Doc MakeDoc(int64_t doc_id, std::string slug, std::string title, std::string book_name,
                    int is_public) {
  models::Doc doc;
  doc.DocId = doc_id;
  doc.Slug = std::move(slug);
  doc.Title = std::move(title);
  doc.BookId = 7;
  doc.BookNamespace = "ann/" + book_name;
  doc.BookSlug = book_name;
  doc.BookName = std::move(book_name);
  doc.UserId = 3;
  doc.UserName = "ann";
  doc.BodyMarkdown = "# Hi";
  doc.BodyHtml = "<h1>Hi</h1>";
  doc.CreatorId = 5;
  doc.Public = is_public;
  doc.Status = 1;
  doc.LikesCount = 2;
  doc.CommentsCount = 1;
  doc.CreatedAt = Time::FromLocal(2019, 12, 10, 7, 22, 26);
  doc.Tags = "t";
  doc.Description = "about " + doc.Title;
  return doc;
}

// The JSON of one list item of MakeDoc's document (no updated_at).
std::string Item(int64_t doc_id, const std::string& slug, const std::string& title,
                 const std::string& book_name) {
  // Keys appear in sorted order and the creation time prints without a zone, because answers are
  // compared byte for byte. updated_at comes out null.
  return R"({"book_id":7,"book_name":")" + book_name + R"(","book_namespace":"ann/)" + book_name +
         R"(","book_slug":")" + book_name +
         R"(","comments_count":1,"created_at":"2019-12-10 07:22:26","creator_id":5,"description":"about )" +
         title + R"(","doc_id":)" + std::to_string(doc_id) +
         R"(,"likes_count":2,"public":1,"slug":")" + slug + R"(","status":1,"title":")" + title +
         R"(","updated_at":null,"user_id":3,"user_name":"ann"})";
}

std::string Ok(const std::string& data) {
  return R"({"code":200,"data":)" + data + R"(,"message":"success"})";
}

const std::string kNotFound = R"({"code":404,"data":null,"message":"数据不存在"})";

class BlogActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::Logger::Instance().SetStdout(false);
    // The process id and test name make the file unique per test, so parallel runs never share a
    // database. A file left by an earlier run is removed first.
    path_ = std::filesystem::temp_directory_path() /
            ("vantry-api-blog-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
    std::filesystem::remove(path_);
    db::Settings settings;
    settings.engine = db::Engine::Sqlite;
    settings.path = path_.string();
    // The previous default is kept for TearDown because DocService and BookService are built with
    // no database of their own.
    previous_ = db::Database::Default();
    db::Database::SetDefault(db::Database::Open(settings));
    // api_ is constructed from registry_, so registry_ must stay declared before it. Init fills
    // the registry before any call.
    registry_.Init();
  }
  void TearDown() override {
    db::Database::SetDefault(previous_);
    std::filesystem::remove(path_);
    // SQLite can leave write-ahead log and shared-memory files beside the database.
    std::filesystem::remove(path_.string() + "-wal");
    std::filesystem::remove(path_.string() + "-shm");
    log::Logger::Instance().SetStdout(true);
  }

  // Document 104 is private, which is why the list counts below are 3, not 4.
  void SaveDocs() {
    service::DocService docs;
    for (auto doc :
         {MakeDoc(101, "alpha", "Alpha", "notes", 1), MakeDoc(102, "beta", "Beta", "life", 1),
          MakeDoc(103, "gamma", "Gamma notes", "notes", 1),
          MakeDoc(104, "hidden", "Hidden", "notes", 0)})
      docs.Save(doc);
  }

  // The call goes through the same dispatch entry as a live request, so routing, the envelope and
  // JSON encoding are all part of the comparison.
  std::string Call(http::Request request) {
    http::Response response;
    api_.Index(request, response);
    return response.Body();
  }

  std::filesystem::path path_;
  std::shared_ptr<db::Database> previous_;
  Module registry_;
  Api api_{registry_};
};

TEST_F(BlogActionsTest, CategoriesListsPublicRepositoryNames) {
  // An empty store answers an empty list, not null.
  EXPECT_EQ(Call(ApiCall("v1", "blog", "categories")), Ok("[]"));

  service::BookService books;
  for (auto [name, is_public] :
       {std::pair{"笔记", 1}, std::pair{"私密", 0}, std::pair{"<生活>", 1}}) {
    models::Book book;
    book.Name = name;
    book.Namespace = std::string("ann/") + name;
    book.Public = is_public;
    books.Save(book);
  }
  EXPECT_EQ(Call(ApiCall("v1", "blog", "categories")),
            Ok(R"([{"name":"笔记"},{"name":"\u003c生活\u003e"}])"));
}

TEST_F(BlogActionsTest, DetailsOfAPublicDocumentOnly) {
  SaveDocs();
  EXPECT_EQ(
      Call(ApiCall("v1", "blog", "details", "slug=alpha")),
      Ok(R"({"body_html":"\u003ch1\u003eHi\u003c/h1\u003e","body_markdown":"# Hi","book_id":7,"book_name":"notes","book_namespace":"ann/notes","book_slug":"notes","comments_count":1,"created_at":"2019-12-10 07:22:26","creator_id":5,"description":"about Alpha","doc_id":101,"likes_count":2,"public":1,"slug":"alpha","status":1,"title":"Alpha","updated_at":null,"user_id":3,"user_name":"ann"})"));
  // A private document and a missing one give the same 404 answer.
  EXPECT_EQ(Call(ApiCall("v1", "blog", "details", "slug=hidden")), kNotFound);
  EXPECT_EQ(Call(ApiCall("v1", "blog", "details", "slug=nothing")), kNotFound);
}

TEST_F(BlogActionsTest, ListsPageTheirDocumentsAndAlwaysCount) {
  SaveDocs();
  const std::string alpha = Item(101, "alpha", "Alpha", "notes");
  const std::string beta = Item(102, "beta", "Beta", "life");
  const std::string gamma = Item(103, "gamma", "Gamma notes", "notes");
  auto page = [](std::string list, int count) {
    return Ok(R"({"count":)" + std::to_string(count) + R"(,"list":[)" + list + "]}");
  };
  struct Case {
    std::string action, query, want;
  } cases[] = {
      {"postlist", "pageindex=1&pagesize=2", page(gamma + "," + beta, 3)},
      {"postlist", "pageindex=2&pagesize=2", page(alpha, 3)},
      {"postlist", "pageindex=5&pagesize=2", page("", 3)},
      {"postlist", "pageindex=1", page("", 3)},
      {"postlist", "pageindex=0&pagesize=1", page(gamma, 3)},
      {"postlistbycategories", "pageindex=1&pagesize=10",
       page(gamma + "," + beta + "," + alpha, 3)},
      {"postlistbycategories", "keyword=note&pageindex=1&pagesize=10",
       page(gamma + "," + alpha, 2)},
      {"postlistbycategories", "keyword=none&pageindex=1&pagesize=10", page("", 0)},
      {"postlistbysearch", "keyword=Gamma&pageindex=1&pagesize=10", page(gamma, 1)},
      {"postlistbysearch", "keyword=Hidden&pageindex=1&pagesize=10", page("", 0)},
      {"postlistbysearch", "pageindex=1&pagesize=1", page(gamma, 3)},
  };
  // Items come in descending doc id order. count is the total of public matches whatever the page.
  // A page past the end or a missing pagesize gives an empty list, and pageindex 0 gives the first
  // page. keyword=note matches the two documents of the notes book, and no search finds the
  // private document.
  for (const auto& c : cases)
    EXPECT_EQ(Call(ApiCall("v1", "blog", c.action, c.query)), c.want) << c.action << "?" << c.query;
}

}  // namespace
}  // namespace vantry::api
