// The table model and row mapping, on a scratch SQLite file (and on MariaDB
// where the engines differ in what they are handed).
#include <gtest/gtest.h>

#include <mutex>

#include "../../fixtures/db/scratch_databases.h"
#include "framework/db/db.h"
#include "framework/log/log.h"

namespace vantry::db {
namespace {

// `Scratch` has only a json tag, so it is no column. Its initial "kept" shows that reading a row
// leaves such fields alone.
struct Note {
  int64_t Id = 0;
  std::string Title;
  int Stars = 0;
  Time When;
  std::string Scratch = "kept";  // not a column

  // Built once on first call and then reused. The orm tags map fields to columns: `Id` is the
  // primary key "id", and `When` is stored as "at".
  static const RecordType& Type() {
    static const RecordType type = RecordBuilder<Note>("Note")
                                       .Field("Id", &Note::Id, R"(orm:"id,primary" json:"id")")
                                       .Field("Title", &Note::Title, R"(orm:"title")")
                                       .Field("Stars", &Note::Stars, R"(orm:"stars")")
                                       .Field("When", &Note::When, R"(orm:"at")")
                                       .Field("Scratch", &Note::Scratch, R"(json:"scratch")")
                                       .Build();
    return type;
  }
};

// Every test runs once per engine. On "mariadb" SetUp skips the test when no server can be
// reached.
class ModelTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      scratch_ = std::make_unique<scratch::ScratchSqlite>();
      ASSERT_TRUE(scratch_->database
                      ->Exec("CREATE TABLE note (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "title TEXT NOT NULL UNIQUE, stars INTEGER NOT NULL DEFAULT 0, "
                             "at DATETIME NULL)")
                      .ok());
    } else {
      std::string error;
      auto maria = scratch::ScratchMariaDb::Create(&error);
      if (!maria) GTEST_SKIP() << "MariaDB not available: " << error;
      scratch_ = std::move(maria);
      ASSERT_TRUE(scratch_->database
                      ->Exec("CREATE TABLE note (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                             "title VARCHAR(100) NOT NULL UNIQUE, stars INT NOT NULL DEFAULT 0, "
                             "at DATETIME NULL)")
                      .ok());
    }
    // Replaces the member's default model with one bound to the scratch database.
    notes_ = Model("note", scratch_->database);
  }

  // Reads each row back as a `Note`, keeping the query's order.
  std::vector<std::string> Titles(const RowsResult& rows) {
    std::vector<std::string> out;
    for (const Row& r : rows.rows) out.push_back(FromRow<Note>(r).Title);
    return out;
  }

  void Add(const std::vector<std::pair<std::string, int>>& notes) {
    for (const auto& [title, stars] : notes) {
      Note n;
      n.Title = title;
      n.Stars = stars;
      // `Id` stays 0, so the database assigns one.
      ASSERT_TRUE(notes_.Insert(ToRow(n)).ok());
    }
  }

  std::unique_ptr<scratch::ScratchDatabase> scratch_;
  Model notes_{"note"};
};

TEST_P(ModelTest, ConditionsOrderAndPagingBuildOneStatement) {
  Add({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}});
  struct Case {
    const char* label;
    Model query;
    std::vector<std::string> titles;
  };
  // Each `Where` is ANDed with its condition kept in parentheses. With stars a=1..e=5, "title=a or
  // title=e" AND "stars>2" leaves only e; without grouping, a would match too. Likewise stars>1
  // AND (stars<4 or title=e) gives b, c, e. An offset works without a limit.
  const Case cases[] = {
      {"two conditions are joined with AND",
       notes_.Where("stars>?", 1).Where("stars<? or title=?", 4, "e").Order("id"),
       {"b", "c", "e"}},
      {"a condition with OR stays grouped",
       notes_.Where("title=? or title=?", "a", "e").Where("stars>?", 2),
       {"e"}},
      {"several order columns", notes_.Where("stars>=?", 4).Order("stars desc, title"), {"e", "d"}},
      {"limit and offset", notes_.Order("id").Limit(2).Offset(1), {"b", "c"}},
      {"an offset alone", notes_.Order("id").Offset(3), {"d", "e"}},
      {"condition arguments as a list",
       notes_.WhereArgs("title in (?,?)", {Value("c"), Value("a")}).Order("title"),
       {"a", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RowsResult rows = c.query.All();
    ASSERT_TRUE(rows.ok()) << rows.error;
    EXPECT_EQ(Titles(rows), c.titles);
  }
  // `Count` ignores `Order` and `Limit`: three rows have more than two stars.
  EXPECT_EQ(notes_.Where("stars>?", 2).Order("title").Limit(1).Count().count, 3);  // no paging
  // `One` returns the first row in order, e with five stars. A query matching nothing gives an
  // empty `row`.
  RowResult one = notes_.Order("stars desc").One();
  ASSERT_TRUE(one.row);
  EXPECT_EQ(FromRow<Note>(*one.row).Title, "e");
  EXPECT_FALSE(notes_.Where("title=?", "zzz").One().row);
}

TEST_P(ModelTest, RefusedOrderingsFallBackAndAreLogged) {
  Add({{"a", 2}, {"b", 1}});
  std::mutex mu;
  std::vector<std::string> lines;
  log::Logger::Instance().SetSink([&](std::string_view line) {
    std::lock_guard lock(mu);
    lines.emplace_back(line);
  });
  // The first ordering is refused. The second, "stars asc", is used instead, with one warning
  // logged. The count of two shows the refused text never ran.
  RowsResult rows = notes_.Order("stars; DELETE FROM note", "stars asc").All();
  log::Logger::Instance().SetSink(nullptr);
  EXPECT_EQ(Titles(rows), (std::vector<std::string>{"b", "a"}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[WARN]"), std::string::npos);
  EXPECT_EQ(notes_.Count().count, 2);
}

TEST_P(ModelTest, WritesGiveIdsAndUpsertsKeepTheKey) {
  Note n;
  n.Title = "first";
  Result inserted = notes_.Insert(ToRow(n));  // id 0: the database picks one
  ASSERT_TRUE(inserted.ok()) << inserted.error;
  ASSERT_GT(inserted.last_insert_id, 0);
  EXPECT_EQ(inserted.rows_affected, 1);

  n.Title = "second";
  // `Id` is still 0, so `Save` inserts a new row.
  Result second = notes_.Save(ToRow(n));
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_GT(second.last_insert_id, inserted.last_insert_id);

  // A new record colliding on another unique key updates that row; its id stays
  // and is handed back.
  n.Title = "first";
  n.Stars = 9;
  Result collided = notes_.Save(ToRow(n));
  ASSERT_TRUE(collided.ok()) << collided.error;
  EXPECT_EQ(collided.last_insert_id, inserted.last_insert_id);
  RowResult row = notes_.Where("title=?", "first").One();
  ASSERT_TRUE(row.row);
  EXPECT_EQ(FromRow<Note>(*row.row).Id, inserted.last_insert_id);
  EXPECT_EQ(FromRow<Note>(*row.row).Stars, 9);
  EXPECT_EQ(notes_.Count().count, 2);

  // `Insert` does not update on a unique-key collision. It fails with an error.
  Result duplicate = notes_.Insert(ToRow(n));
  EXPECT_FALSE(duplicate.ok());
  EXPECT_FALSE(duplicate.error.empty());
}

TEST_P(ModelTest, RefusesStatementsThatCannotBeRight) {
  Add({{"a", 1}});
  struct Case {
    const char* label;
    std::string error;
  };
  // Each statement is refused before running: an update or delete with no condition, fewer or more
  // values than `?` marks, a list bound to one `?`, an unknown column, and an empty row. The count
  // staying 1 shows none ran.
  const Case cases[] = {
      {"update without condition", notes_.Update({{"stars", Value(2)}}).error},
      {"delete without condition", notes_.Delete().error},
      {"too few values", notes_.Where("title=? and stars=?", "a").All().error},
      {"too many values", notes_.Where("title=?", "a", 1).Count().error},
      {"a list cannot be bound", notes_.Where("title=?", Value(List{Value(1)})).All().error},
      {"unknown column", notes_.Insert({{"nope", Value(1)}}).error},
      {"nothing to write", notes_.Insert({}).error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(c.error.empty());
  }
  EXPECT_EQ(notes_.Count().count, 1);
  // An explicit condition, even "1=1", lets an update touch every row.
  EXPECT_EQ(notes_.Where("1=1").Update({{"stars", Value(5)}}).rows_affected, 1);
  EXPECT_EQ(notes_.Where("title=?", "a").Delete().rows_affected, 1);
}

TEST_P(ModelTest, RowsMapToRecordsThroughTheirColumns) {
  Note n;
  n.Title = "mapped";
  n.Stars = 3;
  n.When = Time::FromLocal(2021, 3, 4, 15, 6, 7);
  Row row = ToRow(n);
  // Four columns are written: id, title, stars, at.
  EXPECT_EQ(row.size(), 4u);  // the field without a column is not written
  EXPECT_EQ(PrimaryColumn(Note::Type()), "id");
  ASSERT_TRUE(notes_.Insert(row).ok());

  Note absent;
  absent.Title = "no time";
  ASSERT_TRUE(notes_.Insert(ToRow(absent)).ok());

  RowsResult rows = notes_.Order("id").All();
  ASSERT_EQ(rows.rows.size(), 2u);
  // A `Note` whose `When` was never set stores NULL in "at". A set time reads back as a time
  // value.
  EXPECT_TRUE(Column(rows.rows[0], "at")->IsTime());
  EXPECT_TRUE(Column(rows.rows[1], "at")->IsNull());
  Note back = FromRow<Note>(rows.rows[0]);
  EXPECT_GT(back.Id, 0);
  EXPECT_EQ(back.Title, "mapped");
  EXPECT_EQ(back.Stars, 3);
  EXPECT_EQ(back.When, n.When);
  EXPECT_EQ(back.Scratch, "kept");
  Note none = FromRow<Note>(rows.rows[1]);
  EXPECT_FALSE(none.When.valid);

  // Fills an existing record from a hand-made row. The NULL title leaves the earlier value in
  // place.
  Row odd{{"stars", Value("not a number")}, {"title", Value()}};
  Note target;
  target.Title = "before";
  FillFromRow(Note::Type(), odd, &target);
  EXPECT_EQ(target.Title, "before");  // NULL leaves the field as it was
}

TEST_P(ModelTest, DebugLogsEveryStatementWithItsValues) {
  // A second connection is opened with debug turned on in its settings.
  Settings s = scratch_->settings;
  s.debug = true;
  auto debugged = Database::Open(s);
  std::mutex mu;
  std::vector<std::string> lines;
  // The logger's debug switch is on only around the one statement. The sink is cleared before the
  // switch is turned back off.
  log::Logger::Instance().SetDebug(true);
  log::Logger::Instance().SetSink([&](std::string_view line) {
    std::lock_guard lock(mu);
    lines.emplace_back(line);
  });
  Model("note", debugged).Where("title=?", "logged").Count();
  log::Logger::Instance().SetSink(nullptr);
  log::Logger::Instance().SetDebug(false);
  // One statement gives one line, showing the SQL and the bound value in quotes.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[DEBU]"), std::string::npos);
  EXPECT_NE(lines[0].find("SELECT COUNT(1)"), std::string::npos);
  EXPECT_NE(lines[0].find("\"logged\""), std::string::npos);
}

// The parameter names each instance, so results read as …/sqlite and …/mariadb.
INSTANTIATE_TEST_SUITE_P(Engines, ModelTest, ::testing::Values("sqlite", "mariadb"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vantry::db
