// Rates of the content queries of a page view, with 10,000 documents of a few KB
// each, on SQLite (a temporary file) and on MariaDB (the server named by
// VANTRY_TEST_MYSQL_*; left out when unset). Run: build/store_bench
#include <benchmark/benchmark.h>

#include <iostream>
#include <random>

#include "../tests/fixtures/db/scratch_databases.h"
#include "service/docservice.h"

namespace vantry {
namespace {

// With 10 rows per page, page 500 asks for rows 4,991 to 5,000 of the list's ordering, halfway
// through the table.
constexpr int kDocs = 10000;
constexpr const char* kKeyword = "kubernetes";  // in about one document of a hundred

// Each paragraph is `open`, then 60 random words each followed by a space, then `close`.
// Paragraphs are added until the text reaches `bytes`, so it can overshoot by up to one paragraph.
std::string Paragraphs(std::mt19937& rng, size_t bytes, const char* open, const char* close) {
  static const char* words[] = {"语雀",    "文档", "the",     "server",  "copies",
                                "content", "into", "tables",  "and",     "serves",
                                "pages",   "博客", "themes",  "quickly", "markdown",
                                "render",  "with", "anchors", "summary", "站点"};
  std::string out;
  while (out.size() < bytes) {
    out += open;
    for (int w = 0; w < 60; ++w) {
      out += words[rng() % std::size(words)];
      out += ' ';
    }
    out += close;
  }
  return out;
}

// Fills `doc` (as the loader would) in batches of multi-row INSERTs.
std::string Seed(db::Database& database) {
  // The fixed seed gives both engines identical content.
  std::mt19937 rng(42);
  const std::vector<std::string> columns = {
      "doc_id",     "slug",    "title",      "book_id",       "book_namespace", "book_slug",
      "book_name",  "user_id", "user_name",  "body_markdown", "body_html",      "body_lake",
      "creator_id", "public",  "status",     "likes_count",   "comments_count", "created_at",
      "updated_at", "tags",    "description"};
  std::string head = "INSERT INTO " + database.Quote("doc") + "(";
  for (size_t i = 0; i < columns.size(); ++i) head += (i ? "," : "") + database.Quote(columns[i]);
  head += ") VALUES ";
  std::string marks = "(" + std::string(columns.size() * 2 - 1, '?') + ")";
  for (size_t i = 2; i < marks.size() - 1; i += 2) marks[i] = ',';

  constexpr int kBatch = 100;
  // kDocs is a multiple of kBatch, so every batch is full and no row goes past kDocs.
  for (int start = 0; start < kDocs; start += kBatch) {
    std::string sql = head;
    std::vector<Value> args;
    for (int n = start; n < start + kBatch; ++n) {
      sql += (n > start ? "," : "") + marks;
      std::string html = Paragraphs(rng, 3000, "<p>", "</p>");
      if (n % 100 == 7) html += std::string("<p>") + kKeyword + "</p>";
      Time at = Time::FromLocal(2020, 1 + n % 12, 1 + n % 28, n % 24, n % 60, 0);
      // The values must follow `columns` one for one. 7919 shares no factor with 10,000, so (n *
      // 7919) % kDocs is a permutation of 0..9999: ids are unique but not in slug order (n=1 gives
      // 1007919, n=2 gives 1005838). Every 50th document has public 0.
      for (Value v : {Value(1000000 + (n * 7919) % kDocs),
                      Value("doc-" + std::to_string(n)),
                      Value("Document number " + std::to_string(n)),
                      Value(5 + n % 8),
                      Value("me/book" + std::to_string(n % 8)),
                      Value("book" + std::to_string(n % 8)),
                      Value("Book " + std::to_string(n % 8)),
                      Value(1),
                      Value("Me"),
                      Value(Paragraphs(rng, 2500, "", "\n\n")),
                      Value(html),
                      Value(Paragraphs(rng, 3000, "<p>", "</p>")),
                      Value(1),
                      Value(n % 50 ? 1 : 0),
                      Value(1),
                      Value(n % 13),
                      Value(n % 5),
                      Value(at),
                      Value(at),
                      Value(""),
                      Value("")})
        args.push_back(std::move(v));
    }
    // One statement per batch of 100 rows; the first failed batch returns its error and main
    // exits.
    db::Result r = database.Exec(sql, std::move(args));
    if (!r.ok()) return r.error;
  }
  return "";
}

struct Engine {
  std::string name;
  std::unique_ptr<scratch::ScratchDatabase> scratch;
};

// Function-local static shared by main and the benchmarks. RegisterBenchmark receives pointers
// into this vector, so main adds every engine before registering any benchmark.
std::vector<Engine>& Engines() {
  static std::vector<Engine> engines;
  return engines;
}

// Both engines run in one process, so each benchmark points the default database at its own engine
// before its loop.
void Use(const Engine& e) {
  db::Database::SetDefault(e.scratch->database);
}

void PostListPage(benchmark::State& state, const Engine* e, int64_t page) {
  Use(*e);
  service::DocService docs;
  for (auto _ : state) {
    auto result = docs.GetPostList("", page, 10);
    // A page with fewer than 10 rows marks the run as an error instead of timing a short answer.
    if (result.list.size() != 10) state.SkipWithError("short page");
    benchmark::DoNotOptimize(result);
  }
}

void Search(benchmark::State& state, const Engine* e) {
  Use(*e);
  service::DocService docs;
  for (auto _ : state) {
    auto result = docs.SearchList(kKeyword, "", 1, 10);
    if (result.count == 0) state.SkipWithError("keyword not found");
    benchmark::DoNotOptimize(result);
  }
}

void BySlug(benchmark::State& state, const Engine* e) {
  Use(*e);
  service::DocService docs;
  int n = 0;
  for (auto _ : state) {
    // Slugs cycle through doc-0..doc-9999, so consecutive iterations look up different rows.
    auto doc = docs.GetBySlug("doc-" + std::to_string(n++ % kDocs));
    benchmark::DoNotOptimize(doc);
  }
}

void Neighbours(benchmark::State& state, const Engine* e) {
  Use(*e);
  service::DocService docs;
  // Looked up once, outside the timing; only the two neighbour queries are measured.
  auto middle = docs.GetBySlug("doc-5001");
  if (!middle) {
    state.SkipWithError("no document");
    return;
  }
  for (auto _ : state) {
    auto prev = docs.GetPrev(*middle);
    auto next = docs.GetNext(*middle);
    benchmark::DoNotOptimize(prev);
    benchmark::DoNotOptimize(next);
  }
}

}  // namespace
}  // namespace vantry

int main(int argc, char** argv) {
  using namespace vantry;
  benchmark::Initialize(&argc, argv);
  // SQLite is always measured. MariaDB is measured only when Create succeeds; otherwise the reason
  // is printed.
  Engines().push_back({"sqlite", std::make_unique<scratch::ScratchSqlite>()});
  std::string why;
  if (auto maria = scratch::ScratchMariaDb::Create(&why))
    Engines().push_back({"mariadb", std::move(maria)});
  else
    std::cerr << "MariaDB left out: " << why << "\n";

  for (Engine& e : Engines()) {
    // Each engine is seeded before its benchmarks are registered. A failed seed ends the process
    // with status 1 before anything runs.
    std::string error = Seed(*e.scratch->database);
    if (!error.empty()) {
      std::cerr << e.name << ": seeding failed: " << error << "\n";
      return 1;
    }
    const Engine* p = &e;
    benchmark::RegisterBenchmark((e.name + "/GetPostList/page1").c_str(), PostListPage, p, 1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((e.name + "/GetPostList/page500").c_str(), PostListPage, p, 500)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((e.name + "/SearchList/keyword").c_str(), Search, p)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((e.name + "/GetBySlug").c_str(), BySlug, p)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((e.name + "/GetPrev+GetNext").c_str(), Neighbours, p)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Clears the default before the scratch databases are destroyed by clear(), so the default never
  // refers to a destroyed database.
  db::Database::SetDefault(nullptr);
  Engines().clear();
  return 0;
}
