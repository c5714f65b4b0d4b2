/*
 * Reads fields out of a decoded JSON tree by dotted path. json::Path finds the node, and JsonText,
 * JsonInt and ParseYuqueTime convert it. A missing node gives "", 0 or an empty Time, so callers
 * never have to check whether a field is there.
 */
#include "utility/jsonpath.h"

#include <charconv>
#include <cmath>

#include "framework/value/json.h"
#include "utility/yuquetime.h"

namespace vantry::utility {
namespace {

// Truncation toward zero; 0 for values an int64 cannot hold.
int64_t TruncateToInt(double d) {
  // 2^63 is exact as a double. Values from -2^63 up to just below 2^63 fit an int64, and NaN or
  // infinity give 0 before the cast could go wrong.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!std::isfinite(d) || d >= kLimit || d < -kLimit) return 0;
  return static_cast<int64_t>(d);
}

int64_t TextToInt(std::string_view s) {
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  // Only one leading plus is dropped, so "++1" still fails and gives 0.
  if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
  if (begin == end) return 0;
  int64_t i = 0;
  // An integer is tried first and must use up the whole text. "12" gives 12; "12.7" stops at the
  // dot and falls through to the double parse, giving 12; "1e3" gives 1000; "abc" gives 0. An
  // integer too large for int64 fails here, is read as a double, and TruncateToInt then gives 0.
  auto ri = std::from_chars(begin, end, i);
  if (ri.ec == std::errc() && ri.ptr == end) return i;
  double d = 0;
  auto rd = std::from_chars(begin, end, d, std::chars_format::general);
  if (rd.ec == std::errc() && rd.ptr == end) return TruncateToInt(d);
  return 0;
}

}  // namespace

std::string JsonText(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return "";
    case Value::Kind::String:
      return v.AsString();
    case Value::Kind::Int:
      return std::to_string(v.AsInt());
    case Value::Kind::Float:
      return FormatFloat(v.AsFloat());
    case Value::Kind::Bool:
      return v.AsBool() ? "true" : "false";
    case Value::Kind::List:
    case Value::Kind::Map:
      // HTML characters such as '<' stay literal in the returned text instead of being escaped.
      return json::Encode(v, json::EncodeOptions{.escape_html = false});
    default:
      return ToDisplayString(v);
  }
}

int64_t JsonInt(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Int:
      return v.AsInt();
    case Value::Kind::Float:
      return TruncateToInt(v.AsFloat());
    case Value::Kind::String:
      return TextToInt(v.AsString());
    case Value::Kind::Bool:
      return v.AsBool() ? 1 : 0;
    default:
      return 0;
  }
}

std::string PathString(const Value& root, std::string_view path) {
  const Value* v = json::Path(root, path);
  return v ? JsonText(*v) : std::string();
}

int64_t PathInt(const Value& root, std::string_view path) {
  const Value* v = json::Path(root, path);
  return v ? JsonInt(*v) : 0;
}

Time PathTime(const Value& root, std::string_view path) {
  const Value* v = json::Path(root, path);
  if (!v || !v->IsString()) return Time{};
  return ParseYuqueTime(v->AsString());
}

size_t PathCount(const Value& root, std::string_view path) {
  const Value* v = json::Path(root, path);
  // An explicit null counts as no elements, just like a missing path.
  if (!v || v->IsNull()) return 0;
  if (v->IsList()) return v->AsList().size();
  return 1;
}

}  // namespace vantry::utility
