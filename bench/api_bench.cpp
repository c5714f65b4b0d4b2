// What the JSON API adds to a content query: the postlist and details actions
// through the whole pipeline (Api::Index: registry, per-request copy, parameters,
// validation, envelope) against the bare DocService queries they answer from, on
// a temporary SQLite file with 1,000 documents of a few KB.
// Run: build/api_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "../tests/fixtures/api/api_request.h"
#include "api/api.h"
#include "framework/db/db.h"
#include "framework/log/log.h"
#include "service/docservice.h"

namespace vantry {
namespace {

// All benchmarks read the same 1,000 rows; the detail benchmarks ask for "bench-500", which lies
// inside this range.
constexpr int kDocs = 1000;

// Appends random words, each followed by a space, until there are at least `bytes` bytes. The
// result can overshoot by one word and its space. Sizes count UTF-8 bytes, so each Chinese
// character adds three.
std::string Words(std::mt19937& rng, size_t bytes) {
  static const char* words[] = {"语雀", "文档",   "server", "content", "tables",  "pages",
                                "博客", "themes", "render", "anchors", "summary", "站点"};
  std::string out;
  while (out.size() < bytes) {
    out += words[rng() % std::size(words)];
    out += ' ';
  }
  return out;
}

// The shared database and API of every benchmark, made once.
struct Site {
  // Stdout logging is switched off before seeding, so the 1,000 saves print nothing. The process
  // id in the file name keeps concurrent runs apart. Any file left under that name is removed
  // first.
  Site() {
    log::Logger::Instance().SetStdout(false);
    path = std::filesystem::temp_directory_path() /
           ("vantry-api-bench-" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(path);
    db::Settings settings;
    settings.engine = db::Engine::Sqlite;
    settings.path = path.string();
    db::Database::SetDefault(db::Database::Open(settings));
    // The fixed seed stores the same bodies on every run, so answer_bytes can be compared between
    // runs.
    std::mt19937 rng(7);
    service::DocService docs;
    for (int n = 1; n <= kDocs; ++n) {
      models::Doc doc;
      doc.DocId = n;
      doc.Slug = "bench-" + std::to_string(n);
      doc.Title = "第 " + std::to_string(n) + " 篇";
      // For odd n, BookId is 2 while the namespace and slug say "book1". For even n, BookId is 1
      // while they say "book0".
      doc.BookId = 1 + n % 2;
      doc.BookName = n % 2 ? "技术笔记" : "旅行";
      doc.BookNamespace = "me/book" + std::to_string(n % 2);
      doc.BookSlug = "book" + std::to_string(n % 2);
      doc.UserName = "me";
      doc.Public = 1;
      doc.Status = 1;
      doc.BodyMarkdown = Words(rng, 2500);
      doc.BodyHtml = "<p>" + Words(rng, 2500) + "</p>";
      doc.Description = Words(rng, 120);
      // Months cycle 1..12 and days stay in 1..28, so every date exists.
      doc.CreatedAt = Time::FromLocal(2020, 1 + n % 12, 1 + n % 28, 10, 0, 0);
      doc.UpdatedAt = doc.CreatedAt;
      docs.Save(doc);
    }
    // `api` was already built with a reference to `registry` before this body ran; the registry is
    // filled only now, after seeding.
    registry.Init();
  }
  // Also removes the SQLite write-ahead log and shared-memory files that sit next to the database
  // in WAL mode.
  ~Site() {
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + "-wal");
    std::filesystem::remove(path.string() + "-shm");
  }

  std::filesystem::path path;
  // Declared before `api`, which keeps a reference to it, so it is constructed first.
  api::Module registry;
  api::Api api{registry};
};

// Function-local static: the first benchmark to run builds the site before its timed loop starts,
// so seeding is never timed.
Site& TheSite() {
  static Site site;
  return site;
}

// The request is built inside the loop, so building it is timed along with Index. answer_bytes
// holds the body size from the last iteration.
void Call(benchmark::State& state, const std::string& action, const std::string& query) {
  Site& site = TheSite();
  size_t bytes = 0;
  for (auto _ : state) {
    http::Request request = testing::ApiCall("v1", "blog", action, query);
    http::Response response;
    site.api.Index(request, response);
    bytes = response.Body().size();
    benchmark::DoNotOptimize(response.Body().data());
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_DocServiceGetPostList(benchmark::State& state) {
  // Called only to make sure the database exists before the loop.
  TheSite();
  // The DocService is constructed inside the loop, so its construction is timed too.
  for (auto _ : state) benchmark::DoNotOptimize(service::DocService().GetPostList("", 1, 10));
}
BENCHMARK(BM_DocServiceGetPostList);

void BM_ApiPostList(benchmark::State& state) {
  Call(state, "postlist", "pageindex=1&pagesize=10");
}
BENCHMARK(BM_ApiPostList);

void BM_DocServiceGetBySlug(benchmark::State& state) {
  TheSite();
  for (auto _ : state) benchmark::DoNotOptimize(service::DocService().GetBySlug("bench-500"));
}
BENCHMARK(BM_DocServiceGetBySlug);

void BM_ApiDetails(benchmark::State& state) {
  Call(state, "details", "slug=bench-500");
}
BENCHMARK(BM_ApiDetails);

// The pipeline alone: a pipeline failure answered before any query.
void BM_ApiValidationFailure(benchmark::State& state) {
  Call(state, "details", "");
}
BENCHMARK(BM_ApiValidationFailure);

}  // namespace
}  // namespace vantry

BENCHMARK_MAIN();
