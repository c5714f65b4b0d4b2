// The full Yuque load of 1,000 generated documents from the stand-in into SQLite
// (and MariaDB when VANTRY_TEST_MYSQL_* are set), with image localisation off and
// on (three images per document). Reports documents per second; the reference in
// the same run is fetching the same 1,000 document answers without storing them,
// which is the stand-in's own limit. peak_rss_MiB stays flat from 1 to 1,000
// documents: the load keeps one document in memory at a time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "../tests/fixtures/yuque/yuque_fixture.h"
#include "service/yuqueservice.h"

namespace {

using namespace vantry::testing;
constexpr int kDocs = 1000;

StandIn& SharedStandIn() {
  static StandIn standin({"--synthetic", std::to_string(kDocs)});
  return standin;
}

// Peak resident memory of this process so far, in MiB.
double PeakRssMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void FullLoad(benchmark::State& state, Backend backend, bool images) {
  if (backend == Backend::MariaDb && !MariaDbAvailable()) {
    state.SkipWithError("VANTRY_TEST_MYSQL_* not set");
    return;
  }
  StandIn& standin = SharedStandIn();
  if (!standin.running()) {
    state.SkipWithError("the Yuque stand-in did not start");
    return;
  }
  TempDir dir;
  TestDatabase database(backend, dir.path());
  if (!database.ready()) {
    state.SkipWithError("no database");
    return;
  }
  WriteConfig(dir.path(), standin.api(),
              SiteOptions().Books(R"(["bench/load"])").ReplaceImage(images).Timeout(30));
  vantry::log::Logger::Instance().SetStdout(false);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    vantry::service::YuQueService().Load();
    seconds += Seconds(start);
  }
  state.counters["docs_per_second"] = kDocs * static_cast<double>(state.iterations()) / seconds;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  auto stored = database.database().Query("SELECT COUNT(1) AS n FROM doc");
  if (!stored.ok() || stored.rows.empty() || stored.rows[0].begin()->second != vantry::Value(kDocs))
    state.SkipWithError("not every document was stored");
}

// Reference: the same document requests, answers dropped.
void FetchOnly(benchmark::State& state) {
  StandIn& standin = SharedStandIn();
  TempDir dir;
  WriteConfig(dir.path(), standin.api(), SiteOptions().Books(R"(["bench/load"])"));
  vantry::service::YuQueClient client = vantry::service::YuQueService().getClient();
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kDocs; ++i) {
      char slug[16];
      std::snprintf(slug, sizeof slug, "doc-%05d", i);
      benchmark::DoNotOptimize(
          client.Get(std::string("/repos/bench/load/docs/") + slug + "?raw=1"));
    }
    seconds += Seconds(start);
  }
  state.counters["docs_per_second"] = kDocs * static_cast<double>(state.iterations()) / seconds;
}

BENCHMARK(FetchOnly)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullLoad, sqlite_images_off, Backend::Sqlite, false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullLoad, sqlite_images_on, Backend::Sqlite, true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullLoad, mariadb_images_off, Backend::MariaDb, false)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullLoad, mariadb_images_on, Backend::MariaDb, true)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
