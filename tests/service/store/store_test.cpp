// The content store's behaviours (records, saves, deletes, queries), run alike
// on SQLite and on MariaDB (skipped when no test server is configured).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <thread>

#include "../../fixtures/db/scratch_databases.h"
#include "service/bookservice.h"
#include "service/docservice.h"

namespace vantry {
namespace {

using models::Book;
using models::Doc;
using service::BookService;
using service::DocService;

// Builds a document in book "me/<book>" with every column filled, so round-trip tests can compare
// whole records; BookId is 7 whatever the book.
Doc MakeDoc(std::string slug, int64_t doc_id, int is_public = 1, std::string book = "Notes") {
  Doc d;
  d.DocId = doc_id;
  d.Slug = std::move(slug);
  d.Title = "Title of " + d.Slug;
  d.BookId = 7;
  d.BookNamespace = "me/" + book;
  d.BookSlug = book;
  d.BookName = book;
  d.UserId = 1;
  d.UserName = "Me";
  d.BodyMarkdown = "# " + d.Slug;
  d.BodyHtml = "<h1>" + d.Slug + "</h1>";
  d.BodyLake = "<p>" + d.Slug + "</p>";
  d.Public = is_public;
  d.CreatedAt = Time::FromUtc(2019, 12, 10, 7, 22, 26);
  d.UpdatedAt = Time::FromUtc(2020, 1, 2, 3, 4, 5);
  return d;
}

// Builds a book whose slug is the part of the namespace after the first slash.
Book MakeBook(std::string ns, int is_public = 1) {
  Book b;
  b.BookId = 3;
  b.Type = "Book";
  b.Namespace = std::move(ns);
  // Without a slash, find returns npos and npos + 1 wraps to 0, so the whole namespace becomes the
  // slug.
  b.Slug = b.Namespace.substr(b.Namespace.find('/') + 1);
  b.Name = "Book " + b.Slug;
  b.Public = is_public;
  b.CreatedAt = Time::FromUtc(2019, 1, 1, 0, 0, 0);
  return b;
}

// Keeps only the slugs, so list order can be compared as plain strings.
std::vector<std::string> Slugs(const std::vector<Doc>& docs) {
  std::vector<std::string> out;
  for (const Doc& d : docs) out.push_back(d.Slug);
  return out;
}

// Same digits, whatever the zone each value is shown in.
std::string Digits(const Time& t) {
  // An invalid time maps to "<absent>", so its absence is visible in a failure message.
  return t.valid ? t.ToString() : "<absent>";
}

// Runs every store test once per engine named by the parameter; the service members are built
// before SetUp and work through the default database set there.
class StoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      scratch_ = std::make_unique<scratch::ScratchSqlite>();
    } else {
      std::string error;
      auto maria = scratch::ScratchMariaDb::Create(&error);
      // GTEST_SKIP returns from SetUp with scratch_ still null, and gtest then skips the test
      // body.
      if (!maria) GTEST_SKIP() << "MariaDB not available: " << error;
      scratch_ = std::move(maria);
    }
    // Services and records reach the database through this process-wide default, so it must be set
    // before any of them runs a statement.
    db::Database::SetDefault(scratch_->database);
  }
  void TearDown() override {
    // The default is cleared before the scratch database is released, so no later test inherits
    // this one's database.
    db::Database::SetDefault(nullptr);
    scratch_.reset();
  }

  db::Database& database() { return *scratch_->database; }
  // Counts rows directly, including the non-public ones the services hide.
  int64_t Rows(const std::string& table) { return db::Table(table).Count().count; }
  // Saves documents in order; returns them with their ids.
  std::vector<Doc> SaveAll(std::vector<Doc> docs) {
    // Save fills in each Id; the argument is taken by value, so the filled copies are returned.
    for (Doc& d : docs) docs_.Save(d);
    return docs;
  }

  std::unique_ptr<scratch::ScratchDatabase> scratch_;
  DocService docs_;
  BookService books_;
};

TEST_P(StoreTest, SaveInsertsNewRecordsAndUpdatesByIdentityKeepingTheId) {
  Doc a = MakeDoc("a", 100), b = MakeDoc("b", 101);
  docs_.Save(a);
  docs_.Save(b);
  ASSERT_GT(a.Id, 0);
  EXPECT_GT(b.Id, a.Id);

  // The same slug from another repository overwrites every column in place.
  Doc again = MakeDoc("a", 555, 1, "Other");
  again.Title = "Rewritten";
  docs_.Save(again);
  EXPECT_EQ(again.Id, a.Id);
  EXPECT_EQ(Rows("doc"), 2);
  auto stored = docs_.GetBySlug("a");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Id, a.Id);
  EXPECT_EQ(stored->Title, "Rewritten");
  EXPECT_EQ(stored->DocId, 555);
  EXPECT_EQ(stored->BookName, "Other");

  // An empty slug is an identity like any other.
  Doc blank1 = MakeDoc("", 1), blank2 = MakeDoc("", 2);
  docs_.Save(blank1);
  docs_.Save(blank2);
  // The second blank save lands on the first blank's row, so the table grows from 2 rows to 3, not
  // 4.
  EXPECT_EQ(blank2.Id, blank1.Id);
  EXPECT_EQ(Rows("doc"), 3);

  // Books are identified by namespace.
  Book first = MakeBook("me/notes"), other = MakeBook("me/diary"), second = MakeBook("me/notes");
  second.Name = "Renamed";
  books_.Save(first);
  books_.Save(other);
  books_.Save(second);
  EXPECT_GT(first.Id, 0);
  EXPECT_NE(other.Id, first.Id);
  EXPECT_EQ(second.Id, first.Id);
  auto list = books_.GetList();
  ASSERT_EQ(list.size(), 2u);
  auto notes = std::find_if(list.begin(), list.end(),
                            [](const Book& b) { return b.Namespace == "me/notes"; });
  ASSERT_NE(notes, list.end());
  EXPECT_EQ(notes->Name, "Renamed");
  EXPECT_EQ(notes->Type, "Book");
}

// Four threads, each with its own DocService, race to insert the same new slug; exactly one row
// may result, and each caller must get that row's id.
TEST_P(StoreTest, OverlappingSavesOfOneNewRecordMakeOneRow) {
  constexpr int kThreads = 4;
  std::vector<int64_t> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      Doc d = MakeDoc("contended", 9);
      // Each thread has a separate service; the threads share only the default database.
      DocService().Save(d);
      ids[t] = d.Id;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(Rows("doc"), 1);
  auto stored = docs_.GetBySlug("contended");
  ASSERT_TRUE(stored);
  for (int64_t id : ids) EXPECT_EQ(id, stored->Id);
}

// Absent times are expected to be stored as NULL and to come back invalid; present times lose
// their fraction and keep their digits.
TEST_P(StoreTest, TimesRoundTripAsStoredDigitsAndAbsentTimesAsNull) {
  Doc d = MakeDoc("times", 1);
  d.CreatedAt = Time{};                                               // absent
  // The 999 ms fraction is dropped, so the seconds stay at 26 instead of rounding up to 27.
  d.UpdatedAt = Time::FromUtc(2019, 12, 10, 7, 22, 26, 999'000'000);  // fraction dropped
  docs_.Save(d);
  // Reads the raw row so the column itself is checked, not the service's mapping of it.
  auto raw = db::Table("doc").Where("slug=?", "times").One();
  ASSERT_TRUE(raw.row);
  EXPECT_TRUE(db::Column(*raw.row, "created_at")->IsNull());

  auto stored = docs_.GetBySlug("times");
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->CreatedAt.valid);
  EXPECT_EQ(Digits(stored->UpdatedAt), "2019-12-10 07:22:26");
  EXPECT_FALSE(stored->UpdatedAt.utc);  // read back in the local zone, digits unchanged
}

// Covers characters outside the Basic Multilingual Plane, a body of over 200,000 bytes, and quote
// and backslash characters.
TEST_P(StoreTest, TextRoundTripsIntactIncludingFourByteCharacters) {
  Doc d = MakeDoc("emoji", 1);
  d.Title = "表情 😀 𠮷野家";
  d.BodyMarkdown = std::string(200'000, 'x') + " 🎉";  // a long body
  d.BodyHtml = "<p>quote ' double \" backslash \\ nul-free</p>";
  docs_.Save(d);
  auto stored = docs_.GetBySlug("emoji");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Title, d.Title);
  EXPECT_EQ(stored->BodyMarkdown, d.BodyMarkdown);
  EXPECT_EQ(stored->BodyHtml, d.BodyHtml);
  // The search must match on a four-byte character and find exactly this one row.
  EXPECT_EQ(docs_.SearchList("😀", "", 1, 10).count, 1);
}

// Tags are not merged: a save writes the record's own empty Tags over the stored value.
TEST_P(StoreTest, SaveReplacesTagsWithTheRecordsEmptyText) {
  Doc d = MakeDoc("tagged", 1);
  docs_.Save(d);
  // Writes the column directly, bypassing the service, to plant a value the next save must
  // overwrite.
  ASSERT_TRUE(db::Table("doc").Where("id=?", d.Id).Update({{"tags", Value("old,tags")}}).ok());
  Doc fresh = MakeDoc("tagged", 1);
  docs_.Save(fresh);
  EXPECT_EQ(docs_.GetBySlug("tagged")->Tags, "");
}

// Clean on empty tables must do nothing and fail nothing.
TEST_P(StoreTest, CleanAndDeletesRemoveExactlyTheirRows) {
  docs_.Clean();  // empty table: nothing happens
  books_.Clean();
  auto saved = SaveAll({MakeDoc("a", 10), MakeDoc("b", 20), MakeDoc("c", 20), MakeDoc("d", 30)});

  // No row has doc_id 999, so all four rows stay.
  docs_.DeleteByDocId(999);
  EXPECT_EQ(Rows("doc"), 4);
  docs_.DeleteByDocId(20);  // every row with that Yuque id
  // The default list order is doc_id, newest first: d (30) comes before a (10), and b and c (both
  // 20) are gone.
  EXPECT_EQ(Slugs(docs_.GetPostList("", 1, 10).list), (std::vector<std::string>{"d", "a"}));
  docs_.DeleteBySlug("a");
  EXPECT_EQ(Slugs(docs_.GetPostList("", 1, 10).list), (std::vector<std::string>{"d"}));

  Book b = MakeBook("me/notes");
  books_.Save(b);
  books_.Clean();
  docs_.Clean();
  EXPECT_EQ(Rows("doc"), 0);
  EXPECT_EQ(Rows("book"), 0);

  // A reload after Clean gets new ids.
  Doc reloaded = MakeDoc("a", 10);
  docs_.Save(reloaded);
  // Ids are not reused after Clean: the new row's id exceeds the largest id from before it.
  EXPECT_GT(reloaded.Id, saved.back().Id);
}

// Only Public == 1 counts as public: rows with 0 and with 2 are hidden from every query.
TEST_P(StoreTest, QueriesNeverShowNonPublicRows) {
  SaveAll({MakeDoc("open", 1, 1), MakeDoc("hidden", 2, 0), MakeDoc("draft", 3, 2)});
  Book shown = MakeBook("me/shown", 1), hidden = MakeBook("me/hidden", 0);
  books_.Save(shown);
  books_.Save(hidden);

  EXPECT_FALSE(docs_.GetBySlug("hidden"));
  EXPECT_TRUE(docs_.GetBySlug("open"));
  auto all = docs_.SearchList("", "", 1, 10);
  EXPECT_EQ(Slugs(all.list), std::vector<std::string>{"open"});
  EXPECT_EQ(all.count, 1);
  // A hidden row cannot be found by searching for words in it either.
  EXPECT_EQ(docs_.SearchList("hidden", "", 1, 10).count, 0);
  // There is one public row, so the category list also counts one.
  EXPECT_EQ(docs_.GetCategoriesList("", "", 1, 10).count, 1);
  auto books = books_.GetList();
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0].Namespace, "me/shown");
}

TEST_P(StoreTest, ListsPageByDocIdNewestFirst) {
  // Saved out of doc_id order, so that id order and doc_id order differ.
  SaveAll({MakeDoc("d3", 3), MakeDoc("d5", 5), MakeDoc("d1", 1), MakeDoc("d4", 4), MakeDoc("d2", 2),
           MakeDoc("hidden", 6, 0)});
  struct Case {
    int64_t index, size;
    std::vector<std::string> slugs;
  };
  // index is 1-based, and any value at or below 1, down to INT64_MIN, gives the first page.
  // INT64_MAX is past the end and must not overflow. The hidden doc_id 6 never appears and is
  // never counted, so count is 5 in every case.
  const Case cases[] = {
      {1, 2, {"d5", "d4"}},
      {2, 2, {"d3", "d2"}},
      {3, 2, {"d1"}},
      {4, 2, {}},            // past the last page
      {0, 2, {"d5", "d4"}},  // page 0 and below: the first page
      {-7, 2, {"d5", "d4"}},
      {INT64_MIN, 2, {"d5", "d4"}},
      {INT64_MAX, 2, {}},
      {1, 10, {"d5", "d4", "d3", "d2", "d1"}},
      {1, 0, {}},  // no page size: no rows, still the count
      {1, -3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.index) + " size " + std::to_string(c.size));
    // All three list queries share the same paging and order, so each case is checked on each of
    // them.
    for (const auto& page :
         {docs_.GetPostList("", c.index, c.size), docs_.SearchList("", "", c.index, c.size),
          docs_.GetCategoriesList("", "", c.index, c.size)}) {
      EXPECT_EQ(Slugs(page.list), c.slugs);
      EXPECT_EQ(page.count, 5);
    }
  }
}

// The order text is accepted only as comma-separated column names, each with an optional asc or
// desc in any case; anything else falls back to the default doc_id descending: c (3), a (2), b
// (1).
TEST_P(StoreTest, OrderTextAcceptsOnlyColumnsAndFallsBackToTheDefault) {
  SaveAll({MakeDoc("b", 1), MakeDoc("c", 3), MakeDoc("a", 2)});
  struct Case {
    std::string order;
    std::vector<std::string> slugs;
  };
  // A bare column sorts ascending: "doc_id" gives b (1), a (2), c (3); titles are "Title of
  // <slug>", so "title desc" gives c, b, a.
  const Case cases[] = {
      {"slug asc", {"a", "b", "c"}},
      {"slug DESC", {"c", "b", "a"}},
      {"doc_id", {"b", "a", "c"}},
      {"title desc, doc_id", {"c", "b", "a"}},
      {"slug; DROP TABLE doc", {"c", "a", "b"}},  // refused: the default order
      {"no_such_column", {"c", "a", "b"}},
      {"slug sideways", {"c", "a", "b"}},
      {"(select 1)", {"c", "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    auto page = docs_.GetPostList(c.order, 1, 10);
    EXPECT_EQ(Slugs(page.list), c.slugs);
    EXPECT_EQ(page.count, 3);
  }
  // None of the refused texts ran, so the table still holds three rows.
  EXPECT_EQ(Rows("doc"), 3);
}

// The keyword is passed as a bound LIKE parameter: quotes and backslashes match themselves, while
// % and _ keep their wildcard meaning.
TEST_P(StoreTest, KeywordsAreBoundWithTheirWildcardsKept) {
  auto doc = [](std::string slug, std::string title, std::string html, std::string book) {
    Doc d = MakeDoc(std::move(slug), 1, 1, std::move(book));
    d.Title = std::move(title);
    d.BodyHtml = std::move(html);
    return d;
  };
  int64_t next = 1;
  // Each document gets its own doc_id from next, and hidden is made non-public so it never
  // matches.
  for (Doc d :
       {doc("n500", "Top 500 tips", "<p>x</p>", "Tips"), doc("abc", "abc", "<p>y</p>", "Misc"),
        doc("quote", "O'Brien's \"notes\"", "<p>z</p>", "Misc"),
        doc("path", "C:\\temp\\new", "<p>w</p>", "Misc"),
        doc("markup", "plain", "<strong>bold</strong>", "Misc"),
        doc("hidden", "Top 500 hidden", "", "Tips")}) {
    d.DocId = next++;
    if (d.Slug == "hidden") d.Public = 0;
    docs_.Save(d);
  }
  struct Case {
    std::string keyword;
    std::vector<std::string> slugs;
  };
  // Only public rows match: "Top 500 hidden" would also fit "50%" and "TOP".
  const Case search[] = {
      {"50%", {"n500"}},  // % is a wildcard: 50% finds 500
      {"a_c", {"abc"}},   // _ matches one character
      {"TOP", {"n500"}},  // case follows the collation (case-insensitive)
      {"O'Brien", {"quote"}},
      {"\"notes\"", {"quote"}},
      {"C:\\temp\\new", {"path"}},  // backslashes are plain characters
      {"\\", {"path"}},
      {"<strong>", {"markup"}},  // the HTML is searched, markup included
      {"'; DROP TABLE doc; --", {}},
      {"nothing like it", {}},
  };
  for (const Case& c : search) {
    SCOPED_TRACE(c.keyword);
    auto page = docs_.SearchList(c.keyword, "", 1, 10);
    auto slugs = Slugs(page.list);
    // Sorted, because the search's own order is not what is being checked.
    std::sort(slugs.begin(), slugs.end());
    EXPECT_EQ(slugs, c.slugs);
    EXPECT_EQ(page.count, static_cast<int64_t>(c.slugs.size()));
  }
  // The category keyword matches the book, not the title: "tip" finds only the public document in
  // Tips.
  EXPECT_EQ(Slugs(docs_.GetCategoriesList("tip", "", 1, 10).list),
            std::vector<std::string>{"n500"});
  // M_sc matches Misc, and all four of its documents are public.
  EXPECT_EQ(docs_.GetCategoriesList("M_sc", "", 1, 10).count, 4);
  // No book name contains a quote, so the title O'Brien's is not matched here.
  EXPECT_EQ(docs_.GetCategoriesList("'", "", 1, 10).count, 0);
  EXPECT_EQ(Rows("doc"), 6);
}

// Neighbours follow save order (row id), regardless of doc_id or book, and non-public rows are
// stepped over.
TEST_P(StoreTest, NeighboursFollowTheRowIdAndSkipNonPublicRows) {
  auto saved = SaveAll({MakeDoc("first", 50, 1, "A"), MakeDoc("hidden", 10, 0, "A"),
                        MakeDoc("second", 40, 1, "B"), MakeDoc("third", 5, 1, "A")});
  struct Case {
    size_t index;
    const char* prev;
    const char* next;
  };
  const Case cases[] = {
      {0, nullptr, "second"},
      {1, "first", "second"},  // a hidden document still has public neighbours
      {2, "first", "third"},   // across repositories, by id not doc_id
      {3, "second", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(saved[c.index].Slug);
    // GetPrev and GetNext work from the given document's id, so a hidden document still gets
    // public neighbours.
    auto prev = docs_.GetPrev(saved[c.index]);
    auto next = docs_.GetNext(saved[c.index]);
    EXPECT_EQ(prev ? prev->Slug : "<none>", c.prev ? c.prev : "<none>");
    EXPECT_EQ(next ? next->Slug : "<none>", c.next ? c.next : "<none>");
  }
}

// Exercises the record methods directly, without the services.
TEST_P(StoreTest, RecordOperationsWriteEveryColumn) {
  Doc d = MakeDoc("rec", 1);
  db::Result inserted = d.Insert();
  ASSERT_TRUE(inserted.ok()) << inserted.error;
  ASSERT_GT(inserted.last_insert_id, 0);
  d.Id = inserted.last_insert_id;
  // Insert writes the Id it holds, so inserting after setting it collides with the existing row.
  EXPECT_FALSE(d.Insert().ok());  // the same id again: a duplicate key

  d.Title = "updated";
  EXPECT_EQ(d.Update().rows_affected, 1);
  EXPECT_EQ(docs_.GetBySlug("rec")->Title, "updated");

  d.Title = "saved";
  EXPECT_TRUE(d.Save().ok());
  d.Title = "replaced";
  // Replace keeps the same Id, so the row is rewritten, not added.
  EXPECT_TRUE(d.Replace().ok());
  auto stored = docs_.GetBySlug("rec");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Id, d.Id);
  EXPECT_EQ(stored->Title, "replaced");

  EXPECT_EQ(d.Delete().rows_affected, 1);
  EXPECT_EQ(Rows("doc"), 0);

  Book b = MakeBook("me/rec");
  // Save on a book with no Id inserts it and reports the new id.
  db::Result made = b.Save();
  ASSERT_TRUE(made.ok()) << made.error;
  b.Id = made.last_insert_id;
  b.Name = "changed";
  EXPECT_TRUE(b.Update().ok());
  EXPECT_EQ(books_.GetList().at(0).Name, "changed");
}

// With the default pointed at a database that cannot be opened, every call must return quietly:
// ids stay 0, lookups come back empty, counts are 0, and deletes and Clean do nothing.
TEST_P(StoreTest, UnreachableDatabaseGivesEmptyAnswersAndNoIds) {
  db::Settings dead = scratch_->settings;
  // Only the connection target changes: MySql settings get a port with no listener, SQLite gets a
  // path in a directory that does not exist.
  if (dead.engine == db::Engine::MySql) {
    dead.host = "127.0.0.1";
    dead.port = 1;  // nothing listens there
  } else {
    dead.path = "/nonexistent-dir/for/sure/store.db";
  }
  db::Database::SetDefault(db::Database::Open(dead));
  Doc d = MakeDoc("x", 1);
  docs_.Save(d);
  docs_.Insert(d);
  // d.Id stays 0 after both Save and Insert.
  EXPECT_EQ(d.Id, 0);
  Book b = MakeBook("me/x");
  books_.Save(b);
  EXPECT_EQ(b.Id, 0);
  EXPECT_FALSE(docs_.GetBySlug("x"));
  auto page = docs_.GetPostList("", 1, 10);
  EXPECT_TRUE(page.list.empty());
  EXPECT_EQ(page.count, 0);
  EXPECT_FALSE(docs_.GetPrev(d));
  EXPECT_TRUE(books_.GetList().empty());
  docs_.Clean();
  docs_.DeleteByDocId(1);

  // Back to the working database: the services recover on their own.
  db::Database::SetDefault(scratch_->database);
  docs_.Save(d);
  EXPECT_GT(d.Id, 0);
}

// Kills server-side connections to check that a dropped pooled connection is replaced before the
// next statement, for a read and for an insert.
TEST_P(StoreTest, LostConnectionsAreReplacedForTheNextStatement) {
  auto* maria = dynamic_cast<scratch::ScratchMariaDb*>(scratch_.get());
  if (!maria) GTEST_SKIP() << "a server connection exists only on MariaDB";
  // Several pooled connections, all idle.
  std::vector<std::thread> readers;
  // Concurrent reads make the pool hold several connections, so more than one gets dropped.
  for (int i = 0; i < 3; ++i) readers.emplace_back([] { DocService().GetPostList("", 1, 10); });
  for (auto& t : readers) t.join();
  Doc d = MakeDoc("before", 1);
  docs_.Save(d);

  // The server drops them all, as a restart would.
  ASSERT_EQ(scratch::KillConnectionsTo(*maria->admin(), maria->settings.name), "");
  auto found = docs_.GetBySlug("before");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Id, d.Id);

  // A write as the first statement on a dropped connection.
  ASSERT_EQ(scratch::KillConnectionsTo(*maria->admin(), maria->settings.name), "");
  // Called on a record, not a service, so the record path must recover too.
  db::Result inserted = MakeDoc("after", 2).Insert();
  ASSERT_TRUE(inserted.ok()) << inserted.error;
  EXPECT_GT(inserted.last_insert_id, d.Id);
  EXPECT_EQ(docs_.GetPostList("", 1, 10).count, 2);
}

// The parameter string doubles as the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values("sqlite", "mariadb"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vantry
