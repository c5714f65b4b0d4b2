// Template text over fixed data: the lexer, the parser and the executor of the
// template engine, with the system's template functions and one include
// directory. The limits are low so that no input can run for long; a failing
// render must write nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "boot/templatefunc.h"
#include "framework/log/log.h"
#include "framework/value/record.h"
#include "framework/view/view.h"
#include "models/doc.h"

namespace {

using namespace vantry;

Value FixedData() {
  models::Doc doc;
  doc.Id = 7;
  doc.Slug = "tea-time";
  doc.Title = "Tea time";
  doc.BookName = "Notes";
  doc.BodyMarkdown =
      "# Tea {#tea}\n\n## Green\n\nSome *text* here.\n\n### Sencha\n\n<!--more-->\nRest.";
  doc.CreatedAt = Time::FromUtc(2019, 12, 10, 7, 22, 26);
  doc.Tags = "tea,green";

  OrderedMap years;
  years.At(Value(2024)) = Value("y24");
  years.At(Value(2019)) = Value("y19");
  Map m;
  m["title"] = Value("Hello <b>world</b> & 'friends'");
  m["n"] = Value(3);
  m["big"] = Value(int64_t{9'000'000'000'000'000'000});
  m["f"] = Value(1.5);
  m["zero"] = Value(0);
  m["yes"] = Value(true);
  m["nil"] = Value();
  m["list"] = Value(List{Value(1), Value("two"), Value(3.5)});
  m["strs"] = Value(List{Value("a"), Value("b"), Value("c")});
  m["empty"] = Value(List{});
  m["m"] = Value(Map{{"b", Value(2)}, {"a", Value(1)}});
  m["nested"] = Value(Map{{"inner", Value(Map{{"x", Value("deep")}})}});
  m["years"] = Value(std::move(years));
  m["model"] = RecordValue(doc);
  m["docs"] = Value(List{RecordValue(doc), RecordValue(doc)});
  m["when"] = Value(Time::FromUtc(2019, 12, 10, 7, 22, 26));
  m["never"] = Value(Time{});
  m["text"] = Value("中文 text\twith\nlines and é");
  return Value(std::move(m));
}

view::Engine& FuzzEngine() {
  static view::Engine* engine = [] {
    setenv("TZ", "UTC", 1);
    log::Logger::Instance().SetStdout(false);
    auto* e = new view::Engine;
    e->AddSearchPath(VANTRY_SOURCE_DIR "/tests/fuzz/templates");
    for (auto& [name, fn] : boot::TemplateFunctions()) e->AddFunc(name, std::move(fn));
    view::Limits limits;
    limits.max_depth = 40;
    limits.max_output_bytes = size_t{1} << 20;
    limits.max_steps = 20'000;
    e->SetLimits(limits);
    return e;
  }();
  return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Value fixed = FixedData();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  view::RenderResult r = FuzzEngine().RenderString(text, fixed, {}, "fuzz");
  if (!r.ok && !r.output.empty()) abort();  // a failing render writes nothing
  if (!r.ok && r.error.empty()) abort();    // and says why
  return 0;
}
