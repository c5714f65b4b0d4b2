/*
 * Decodes text of unknown shape for display: only a JSON object is returned as itself, with every
 * integer turned into a floating-point value, and anything else becomes an empty object or null.
 */
#include "utility/jsonhelper.h"

#include <utility>

#include "framework/value/json.h"

namespace vantry::utility {

namespace {

// Works recursively, so integers inside lists and maps at any depth change too, e.g. {"a":[1,"2"]}
// becomes {"a":[1.0,"2"]}; other kinds are returned as they are.
Value NumbersAsFloats(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Int:
      return Value(static_cast<double>(v.AsInt()));
    case Value::Kind::List: {
      List out;
      out.reserve(v.AsList().size());
      for (const auto& e : v.AsList()) out.push_back(NumbersAsFloats(e));
      return Value(std::move(out));
    }
    case Value::Kind::Map: {
      Map out;
      for (const auto& [k, e] : v.AsMap()) out.emplace(k, NumbersAsFloats(e));
      return Value(std::move(out));
    }
    default:
      return v;
  }
}

}  // namespace

Value JsonHelper::Decode(std::string_view text) {
  std::optional<Value> decoded = json::Decode(text);
  if (!decoded) return Value(Map{});
  // Checked before the map test, so the literal null does not fall into the empty-Map case.
  if (decoded->IsNull()) return Value();
  if (!decoded->IsMap()) return Value(Map{});
  return NumbersAsFloats(*decoded);
}

}  // namespace vantry::utility
