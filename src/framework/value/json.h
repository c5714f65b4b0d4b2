// JSON for Values: decoding any JSON text into a Value tree and encoding a Value
// (records by their `json` tags) as compact JSON with object members in byte
// order of their keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/value/value.h"

namespace vantry::json {

struct EncodeOptions {
  // Write "<", ">", "&" as \u003c \u003e \u0026 (and always U+2028/U+2029 as
  // escapes, invalid UTF-8 as \ufffd).
  bool escape_html = true;
  // Pretty-print with this many blanks per level; 0 = compact, no line breaks.
  int indent = 0;
};

// Compact JSON text. Records become objects named by their `json` tags (the
// field name when absent; a tag "-" leaves the field out); absent times become
// null, other times "Y-m-d H:i:s"; functions become null; floats use the
// shortest form; ordered maps keep their order (keys printed as text).
std::string Encode(const Value& v, const EncodeOptions& options = {});

// The Value of a JSON text: objects become Maps, arrays Lists, integers that fit
// 64 bits Int, other numbers Float. nullopt (and `error` set) when invalid, or
// when arrays and objects nest deeper than 1000 levels.
std::optional<Value> Decode(std::string_view text, std::string* error = nullptr);

// How deep Decode lets arrays and objects nest: the tree is built and freed
// recursively, and a hostile text of nothing but "[" would otherwise exhaust
// the stack. Real documents nest a few levels.
inline constexpr int kMaxNesting = 1000;

// Whether the arrays and objects of a JSON text nest deeper than kMaxNesting
// (brackets inside strings do not count); for parsers that build their own tree.
bool NestsTooDeep(std::string_view text);

// Dotted-path lookup over a decoded tree: "data.book.slug", "data.3.slug" (a
// numeric part indexes a list). nullptr when any part finds nothing.
const Value* Path(const Value& root, std::string_view dotted);

}  // namespace vantry::json
