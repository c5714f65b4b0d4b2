/*
 * Builds the fixtures shared by the view tests: the record description of Post, one data map built
 * on first use, and Render, which runs template text through an engine. A static initializer sets
 * the process time zone to UTC before main runs, and Data refers to kUtc so that anything reading
 * the data also depends on that setting. Render turns a failed render into "ERROR: " plus the
 * engine's message, so a case compares output and error as one string.
 */
#include "test_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vantry::view::testing {

namespace {

// Every test of this program reads times in UTC.
const bool kUtc = [] {
  // The overwrite flag 1 replaces any TZ inherited from the environment, and tzset makes the C
  // time functions take it up.
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

}  // namespace

const RecordType& Post::Type() {
  // A function-local static, so the description is built once, on the first call.
  static const RecordType type =
      RecordBuilder<Post>("Post")
          .Field("Title", &Post::Title)
          .Field("Views", &Post::Views)
          .Field("CreatedAt", &Post::CreatedAt)
          .Field("secret", &Post::secret)
          .Method("Summary",
                  [](const Post& p, std::span<const Value> args) {
                    // Summary takes exactly one integer, the length of the cut: Summary 3 on "Tea
                    // time" gives "Tea". Any other argument list throws ValueError.
                    if (args.size() != 1 || !args[0].IsInt()) throw ValueError("want one length");
                    return Value(p.Title.substr(0, static_cast<size_t>(args[0].AsInt())));
                  })
          .Method("Boom",
                  [](const Post&, std::span<const Value>) -> Value { throw ValueError("boom"); })
          .Build();
  return type;
}

const Value& Data() {
  static const Value data = [] {
    (void)kUtc;
    Post post;
    post.Title = "Tea time";
    post.Views = 7;
    post.CreatedAt = Time::FromUtc(2019, 12, 10, 7, 22, 26);
    post.secret = "hidden";
    OrderedMap years;
    years.At(Value(2024)) = Value("y24");
    years.At(Value(2019)) = Value("y19");
    Map m;
    m["title"] = Value("Hello");
    m["n"] = Value(3);
    m["f"] = Value(1.5);
    m["zero"] = Value(0);
    m["yes"] = Value(true);
    m["no"] = Value(false);
    m["nil"] = Value();
    m["list"] = Value(List{Value(1), Value("two"), Value(3.5)});
    m["strs"] = Value(List{Value("a"), Value("b"), Value("c")});
    m["empty"] = Value(List{});
    m["m"] = Value(Map{{"b", Value(2)}, {"a", Value(1)}});
    m["nested"] = Value(Map{{"inner", Value(Map{{"x", Value("deep")}})}});
    m["years"] = Value(std::move(years));
    m["post"] = RecordValue(post);
    m["nopost"] = RecordValue<Post>(std::shared_ptr<const Post>());
    m["when"] = Value(Time::FromUtc(2019, 12, 10, 7, 22, 26));
    m["never"] = Value(Time{});
    // count answers how many arguments it got, so three arguments give 3.
    m["count"] = Value(Function(
        [](std::span<const Value> args) { return Value(static_cast<int64_t>(args.size())); }));
    return Value(std::move(m));
  }();
  return data;
}

std::string Render(Engine& engine, std::string_view text, const Value& data, const FuncMap& funcs) {
  RenderResult r = engine.RenderString(text, data, funcs, "t");
  if (!r.ok) {
    // A failed render must leave its output empty; the check records a failure but still returns
    // the message, so the case's own comparison reports it too.
    EXPECT_TRUE(r.output.empty()) << "a failing render wrote " << r.output;
    return "ERROR: " + r.error;
  }
  return r.output;
}

}  // namespace vantry::view::testing
