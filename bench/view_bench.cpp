// Template rendering speed: a post list of 10 documents rendered through a
// layout that includes the page, and a post page with a 100 KB body, each
// against the same page built by hand-written string appends from the same
// records (the floor any engine has to pay). Prints the engine's time relative
// to that floor at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "framework/view/view.h"
#include "models/doc.h"

namespace {

namespace fs = std::filesystem;
using vantry::List;
using vantry::Map;
using vantry::Value;
using vantry::models::Doc;

// The layout includes the page named by .mainTpl, passing the same data. authorPortrait is empty
// in Common, so the if-branch emits nothing and HandLayout's footer begins directly with "
// env=dev".
constexpr const char* kLayout =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>${.title}</title>\n"
    "<link rel=\"stylesheet\" href=\"${.resPathUrl}/css/main.css\"></head>\n"
    "<body><header><h1><a href=\"/\">${.Config.app.title}</a></h1>"
    "<p>${.authorName}: ${.authorIntroduce}</p></header>\n"
    "<main>${include .mainTpl .}</main>\n"
    "<footer>${if .authorPortrait}<img src=\"${.authorPortrait}\">${end} env=${.env}</footer>"
    "</body></html>\n";

// `$i` is 0 only for the first article, which gets class "first". Inside `range .pages`, `.` is
// the page number itself. HandList mirrors strlimit as the first 80 bytes plus "...".
constexpr const char* kList =
    "${range $i, $p := .postList}<article${if eq $i 0} class=\"first\"${end}>\n"
    "  <h2><a href=\"${link2detail $p.Slug}\">${$p.Title}</a></h2>\n"
    "  <p class=\"meta\">${$p.CreatedAt.Format \"Y-m-d\"} · ${$p.BookName} · ${$p.LikesCount}</p>\n"
    "  <p>${strlimit $p.Description 80}</p>\n"
    "</article>\n${else}<p>none</p>${end}"
    "<nav>${range .pages}<a href=\"/?page=${.}\">${.}</a>${end}</nav>\n";

// CreatedAt is printed without Format, which HandDetail matches with Time::ToString. prexModel is
// docs[1], so the link is always written.
constexpr const char* kDetail =
    "<article><h1>${.model.Title}</h1>\n"
    "<p class=\"meta\">${.model.CreatedAt} · ${.model.BookName}</p>\n"
    "<div class=\"body\">${.model.BodyHtml}</div></article>\n"
    "${if .prexModel}<a href=\"${link2detail .prexModel.Slug}\">${.prexModel.Title}</a>${end}\n";

// Holds the temporary template tree, the records and the engine. TheSite builds it once, and main
// and all benchmarks share it.
struct Site {
  fs::path root;
  Doc docs[10];
  Doc big;
  vantry::view::FuncMap funcs;
  vantry::view::Engine engine;

  Site() {
    // mkdtemp rewrites the XXXXXX suffix in place, hence the writable `dir.data()`. Without a
    // directory no template can be written, so failure aborts.
    std::string dir = (fs::temp_directory_path() / "vantry-view-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    root = dir;
    fs::create_directories(root / "web/default/layout");
    // Each ofstream is a temporary, flushed and closed at the end of its statement, so the files
    // are complete before any render.
    std::ofstream(root / "web/default/layout/main.html") << kLayout;
    std::ofstream(root / "web/default/index.html") << kList;
    std::ofstream(root / "web/default/post_details.html") << kDetail;
    // Templates are named relative to this root, as "web/default/layout/main.html" in Render.
    engine.AddSearchPath(root.string());
    engine.SetGlobal("env", Value("dev"));
    // Returns "/post/" followed by the first argument, the same link that HandList and HandDetail
    // write.
    funcs["link2detail"] = [](std::span<const Value> a) {
      return Value("/post/" + a[0].AsString());
    };

    for (int i = 0; i < 10; ++i) {
      Doc& d = docs[i];
      d.Slug = "post-" + std::to_string(i);
      d.Title = "A post about tea, number " + std::to_string(i);
      d.BookName = "Notes";
      d.LikesCount = i * 3;
      // Days 4 to 13 all fall within March.
      d.CreatedAt = vantry::Time::FromLocal(2021, 3, 4 + i, 15, 6, 7);
      d.Description =
          "How to brew a good cup of tea, and why the water matters more than the "
          "leaves in most kitchens. Part " +
          std::to_string(i);
    }
    // big copies docs[0]'s fields, then its body grows until it reaches 100 << 10 = 102,400 bytes,
    // overshooting by at most one snippet.
    big = docs[0];
    while (big.BodyHtml.size() < 100 << 10)
      big.BodyHtml +=
          "<h2 id=\"s\">Section</h2><p>Some <em>emphasis</em>, <strong>strong</strong> "
          "text and a <a href=\"https://example.com\">link</a>. 中文内容也在这里。</p>\n";
  }
  ~Site() { fs::remove_all(root); }

  // Data shared by both pages; main_tpl chooses which page the layout includes.
  Map Common(std::string main_tpl) const {
    Map m;
    m["mainTpl"] = Value("web/default/" + main_tpl);
    m["title"] = Value("My blog");
    m["resPathUrl"] = Value("http://127.0.0.1:8000/template/default/static");
    m["authorName"] = Value("Ann");
    m["authorIntroduce"] = Value("Writes about tea");
    m["authorPortrait"] = Value("");
    m["Config"] = Value(Map{{"app", Value(Map{{"title", Value("Tea notes")}})}});
    return m;
  }

  // BM_ListPage builds this once before Render, so only rendering is timed.
  Value ListData() const {
    Map m = Common("index.html");
    List posts;
    for (const Doc& d : docs) posts.push_back(vantry::RecordValue(d));
    m["postList"] = Value(std::move(posts));
    m["pages"] = Value(List{Value(1), Value(2), Value(3)});
    return Value(std::move(m));
  }

  Value DetailData() const {
    Map m = Common("post_details.html");
    m["model"] = vantry::RecordValue(big);
    m["prexModel"] = vantry::RecordValue(docs[1]);
    return Value(std::move(m));
  }
};

Site& TheSite() {
  static Site site;
  return site;
}

// The same pages by hand, from the same records.
std::string HandLayout(const std::string& main) {
  // Hard-codes the values that Common supplies, with the empty portrait already left out.
  std::string out =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>My blog</title>\n"
      "<link rel=\"stylesheet\" href=\"http://127.0.0.1:8000/template/default/static/css/"
      "main.css\"></head>\n<body><header><h1><a href=\"/\">Tea notes</a></h1><p>Ann: Writes about "
      "tea</p></header>\n<main>";
  out += main;
  out += "</main>\n<footer> env=dev</footer></body></html>\n";
  return out;
}

std::string HandList(const Site& site) {
  std::string main;
  int i = 0;
  for (const Doc& d : site.docs) {
    main += i == 0 ? "<article class=\"first\">\n" : "<article>\n";
    main += "  <h2><a href=\"/post/" + d.Slug + "\">" + d.Title + "</a></h2>\n";
    main += "  <p class=\"meta\">" + d.CreatedAt.Format("Y-m-d") + " · " + d.BookName + " · " +
            std::to_string(d.LikesCount) + "</p>\n";
    // Every description here is longer than 80 ASCII bytes, so each is cut to 80 bytes plus "...".
    // The check in main confirms this matches strlimit.
    main += "  <p>" +
            (d.Description.size() > 80 ? d.Description.substr(0, 80) + "..." : d.Description) +
            "</p>\n</article>\n";
    ++i;
  }
  main += "<nav>";
  for (int p = 1; p <= 3; ++p)
    main += "<a href=\"/?page=" + std::to_string(p) + "\">" + std::to_string(p) + "</a>";
  main += "</nav>\n";
  return HandLayout(main);
}

std::string HandDetail(const Site& site) {
  const Doc& d = site.big;
  std::string main = "<article><h1>" + d.Title + "</h1>\n<p class=\"meta\">" +
                     d.CreatedAt.ToString() + " · " + d.BookName + "</p>\n<div class=\"body\">";
  main += d.BodyHtml;
  main += "</div></article>\n<a href=\"/post/" + site.docs[1].Slug + "\">" + site.docs[1].Title +
          "</a>\n";
  return HandLayout(main);
}

// Each iteration renders the whole layout and page. The first error stops the run. Throughput
// multiplies the last output size by the iteration count, since every render is the same size.
void Render(benchmark::State& state, const Value& data) {
  Site& site = TheSite();
  size_t bytes = 0;
  for (auto _ : state) {
    auto result = site.engine.RenderFile("web/default/layout/main.html", data, site.funcs);
    if (!result.ok) {
      state.SkipWithError(result.error.c_str());
      return;
    }
    bytes = result.output.size();
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ListPage(benchmark::State& state) {
  Render(state, TheSite().ListData());
}
BENCHMARK(BM_ListPage)->Unit(benchmark::kMicrosecond);

void BM_ListPageByHand(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HandList(TheSite()));
}
BENCHMARK(BM_ListPageByHand)->Unit(benchmark::kMicrosecond);

void BM_DetailPage100K(benchmark::State& state) {
  Render(state, TheSite().DetailData());
}
BENCHMARK(BM_DetailPage100K)->Unit(benchmark::kMicrosecond);

void BM_DetailPage100KByHand(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(HandDetail(TheSite()));
}
BENCHMARK(BM_DetailPage100KByHand)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keyed by benchmark_name, so aggregates get their own keys such as "BM_ListPage_mean". With
  // repetitions, each plain run overwrites the previous one under the same key.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) seconds_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints a line for each page and suffix where both the engine time and the hand-written time
  // were recorded. Without repetitions, only the plain names exist.
  void PrintRatios() const {
    for (std::string page : {"BM_ListPage", "BM_DetailPage100K"}) {
      for (std::string suffix : {"", "_mean"}) {
        auto engine = seconds_.find(page + suffix);
        auto hand = seconds_.find(page + "ByHand" + suffix);
        if (engine == seconds_.end() || hand == seconds_.end()) continue;
        std::printf("%s: the engine takes %.1fx the CPU time of hand-written appends\n",
                    page.c_str(), engine->second / hand->second);
      }
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  // The engine's output must be the hand-written page, or the comparison means nothing.
  Site& site = TheSite();
  // Runs before benchmark::Initialize, so a mismatch exits with status 1 before any timing or flag
  // parsing.
  for (auto [data, want] : {std::pair{site.ListData(), HandList(site)},
                            std::pair{site.DetailData(), HandDetail(site)}}) {
    auto result = site.engine.RenderFile("web/default/layout/main.html", data, site.funcs);
    if (!result.ok || result.output != want) {
      std::fprintf(stderr, "engine and hand-written page differ:\n%s\n---\n%s\n",
                   result.ok ? result.output.c_str() : result.error.c_str(), want.c_str());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
