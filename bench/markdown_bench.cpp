// Markdown rendering speed: our renderer (cmark-gfm plus the passes for heading
// ids, definition lists, typographic signs and intra-word emphasis) against
// plain cmark-gfm with the same extensions and options, on the same ~100 KB
// document. Prints the speed ratio at the end (target: at least 0.7). On a busy
// machine run it as: markdown_bench --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdio>
#include <map>
#include <string>

#include "framework/markdown/markdown.h"

namespace {

// A blog post as authors write them: headings (some with ids), paragraphs with
// emphasis, links and typographic text, lists, code, a table, a quote and a
// definition list, repeated to the wanted size.
std::string Document(size_t bytes) {
  const std::string section =
      "## Section heading {#s}\n\n"
      "Some *emphasis*, **strong text**, `inline code` and a [link](https://example.com/a). "
      "It costs 1/2 of the price -- or 3/8 -- \"quoted\" and it's (c) 2021...\n"
      "A second line of the paragraph with www.example.org and ~~old~~ text, "
      "\u4e2d\u6587\u5185\u5bb9\u4e5f\u5728\u8fd9\u91cc\u3002\n\n"
      "### Details\n\n"
      "- first item with *words*\n- second item\n  - nested item\n- third item\n\n"
      "1. one\n2. two\n\n"
      "```cpp\nint main() { return 0; }\n```\n\n"
      "| Name | Value |\n|------|------:|\n| a | 1 |\n| b | 2 |\n\n"
      "> A quoted remark with _emphasis_.\n\n"
      "Term\n: Its definition.\n\n"
      "![picture](/img/p.png \"title\")\n\n---\n\n";
  std::string out;
  while (out.size() < bytes) out += section;
  return out;
}

std::string PlainCmarkGfm(const std::string& text) {
  constexpr int kOptions =
      CMARK_OPT_UNSAFE | CMARK_OPT_SMART | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE;
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(kOptions);
  for (const char* name : {"table", "strikethrough", "autolink"}) {
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  }
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* document = cmark_parser_finish(parser);
  char* html = cmark_render_html(document, kOptions, cmark_parser_get_syntax_extensions(parser));
  std::string result(html);
  cmark_get_default_mem_allocator()->free(html);
  cmark_node_free(document);
  cmark_parser_free(parser);
  return result;
}

void BM_PlainCmarkGfm(benchmark::State& state) {
  const std::string text = Document(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(PlainCmarkGfm(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainCmarkGfm)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_ToHtml(benchmark::State& state) {
  const std::string text = Document(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vantry::markdown::ToHtml(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ToHtml)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Remembers the CPU time per iteration of every run (the medians when run with
// repetitions) to print the ratio. CPU time, because a shared build machine
// inflates wall time unevenly between the two benchmarks.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        seconds_[run.run_name.str()] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const char* size : {"102400", "1048576"}) {
      const auto ours = seconds_.find(std::string("BM_ToHtml/") + size);
      const auto plain = seconds_.find(std::string("BM_PlainCmarkGfm/") + size);
      if (ours == seconds_.end() || plain == seconds_.end()) continue;
      std::printf("ToHtml speed relative to plain cmark-gfm, %s bytes: %.2fx (target >= 0.70)\n",
                  size, plain->second / ours->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
