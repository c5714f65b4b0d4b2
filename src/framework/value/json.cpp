/*
 * Converts between Value trees and JSON text. Encode hands the root to an Encoder, which recurses
 * through Write, uses Member for each object entry and Newline for optional indentation, while
 * EncodeString does all string escaping and UTF-8 checking. Decode first rejects over-deep nesting
 * with NestsTooDeep, then parses with nlohmann::json and rebuilds the result as Values through
 * FromNlohmann. Path walks a decoded tree by a dotted key.
 */
#include "framework/value/json.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "framework/value/record.h"

namespace vantry::json {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when invalid.
size_t Utf8Length(std::string_view s, size_t i) {
  // The lead byte fixes the length and the first payload bits; e.g. bytes C3 A9 give n = 2 and cp
  // = (0x03 << 6) | 0x29 = 0xE9.
  auto b = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, as is any continuation byte not of the
  // form 10xxxxxx.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to cp 0, below 0x80 for n = 2), code points past
  // U+10FFFF and UTF-16 surrogate halves.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
      cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

void EncodeString(std::string& out, std::string_view s, bool escape_html) {
  static const char* kHex = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || (escape_html && (c == '<' || c == '>' || c == '&'))) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    size_t n = Utf8Length(s, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    std::string_view seq = s.substr(i, n);
    // Valid multi-byte sequences are copied unchanged, except the two three-byte sequences of
    // U+2028 and U+2029.
    if (seq == "\xE2\x80\xA8") {
      out += "\\u2028";
    } else if (seq == "\xE2\x80\xA9") {
      out += "\\u2029";
    } else {
      out.append(seq);
    }
    i += n;
  }
  out += '"';
}

class Encoder {
 public:
  explicit Encoder(const EncodeOptions& o) : o_(o) {}

  // Appends the JSON of v to out; depth is the nesting level and only affects indentation.
  void Write(std::string& out, const Value& v, int depth) {
    switch (v.kind()) {
      case Value::Kind::Null:
      case Value::Kind::Function:
        out += "null";
        return;
      case Value::Kind::Bool:
        out += v.AsBool() ? "true" : "false";
        return;
      case Value::Kind::Int:
        out += std::to_string(v.AsInt());
        return;
      case Value::Kind::Float: {
        double d = v.AsFloat();
        // JSON has no NaN or infinity, so non-finite floats are written as null.
        if (!std::isfinite(d)) {
          out += "null";
          return;
        }
        char buf[64];
        // to_chars without a format gives the shortest text that reads back as the same double.
        auto res = std::to_chars(buf, buf + sizeof buf, d);
        out.append(buf, res.ptr);
        return;
      }
      case Value::Kind::String:
        EncodeString(out, v.AsString(), o_.escape_html);
        return;
      case Value::Kind::Time: {
        const Time& t = v.AsTime();
        // An invalid Time encodes as null; a valid one as the quoted text of Time::ToString.
        if (!t.valid)
          out += "null";
        else
          EncodeString(out, t.ToString(), o_.escape_html);
        return;
      }
      case Value::Kind::List: {
        const List& l = v.AsList();
        out += '[';
        for (size_t i = 0; i < l.size(); ++i) {
          if (i) out += ',';
          // With indent 2 at depth 0, [1,2] becomes "[\n  1,\n  2\n]"; the closing newline is
          // written only for a non-empty list, so [] stays on one line.
          Newline(out, depth + 1);
          Write(out, l[i], depth + 1);
        }
        if (!l.empty()) Newline(out, depth);
        out += ']';
        return;
      }
      case Value::Kind::Map: {
        const Map& m = v.AsMap();
        out += '{';
        bool first = true;
        // Members follow the Map's own iteration order.
        for (const auto& [k, e] : m) {
          Member(out, k, e, depth, first);
        }
        if (!m.empty()) Newline(out, depth);
        out += '}';
        return;
      }
      case Value::Kind::OrderedMap: {
        const auto& entries = v.AsOrderedMap().entries;
        out += '{';
        bool first = true;
        for (const auto& [k, e] : entries) Member(out, ToDisplayString(k), e, depth, first);
        if (!entries.empty()) Newline(out, depth);
        out += '}';
        return;
      }
      case Value::Kind::Record: {
        const RecordRef& r = v.AsRecord();
        if (!r.object || !r.type) {
          out += "null";
          return;
        }
        // Members by their JSON names, in byte order of the names.
        std::map<std::string, Value> members;
        for (const auto& f : r.type->fields()) {
          // A tag such as json:"title,omitempty" yields the name title; options after the comma
          // are dropped.
          std::string name = f.tags.Value("json");
          name = name.substr(0, name.find(','));
          if (name == "-") continue;
          if (name.empty()) name = f.name;
          // emplace keeps the first field when two fields map to the same JSON name.
          members.emplace(name, f.get(r.object.get()));
        }
        out += '{';
        bool first = true;
        for (const auto& [k, e] : members) Member(out, k, e, depth, first);
        if (!members.empty()) Newline(out, depth);
        out += '}';
        return;
      }
    }
  }

 private:
  void Newline(std::string& out, int depth) {
    if (o_.indent <= 0) return;
    out += '\n';
    out.append(static_cast<size_t>(depth * o_.indent), ' ');
  }

  // first is shared by all members of one object, so a comma precedes every member but the first.
  void Member(std::string& out, const std::string& key, const Value& v, int depth, bool& first) {
    if (!first) out += ',';
    first = false;
    Newline(out, depth + 1);
    EncodeString(out, key, o_.escape_html);
    out += o_.indent > 0 ? ": " : ":";
    Write(out, v, depth + 1);
  }

  const EncodeOptions& o_;
};

// Unsigned integers above INT64_MAX cannot be an Int and become Float, e.g. 18446744073709551615;
// JSON types not listed here become null.
Value FromNlohmann(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null:
      return Value();
    case nlohmann::json::value_t::boolean:
      return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return Value(j.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      uint64_t u = j.get<uint64_t>();
      if (u <= static_cast<uint64_t>(INT64_MAX)) return Value(static_cast<int64_t>(u));
      return Value(static_cast<double>(u));
    }
    case nlohmann::json::value_t::number_float:
      return Value(j.get<double>());
    case nlohmann::json::value_t::string:
      return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      List l;
      l.reserve(j.size());
      for (const auto& e : j) l.push_back(FromNlohmann(e));
      return Value(std::move(l));
    }
    case nlohmann::json::value_t::object: {
      Map m;
      for (auto it = j.begin(); it != j.end(); ++it) m.emplace(it.key(), FromNlohmann(it.value()));
      return Value(std::move(m));
    }
    default:
      return Value();
  }
}

}  // namespace

std::string Encode(const Value& v, const EncodeOptions& options) {
  std::string out;
  Encoder(options).Write(out, v, 0);
  return out;
}

// Counts bracket depth without parsing; a backslash inside a string skips the next character so an
// escaped quote does not end the string. A text of 1001 '[' returns true at the last one.
bool NestsTooDeep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<Value> Decode(std::string_view text, std::string* error) {
  if (NestsTooDeep(text)) {
    if (error)
      *error = "arrays and objects nest deeper than " + std::to_string(kMaxNesting) + " levels";
    return std::nullopt;
  }
  try {
    // Parse failures throw; their message goes to error.
    auto j = nlohmann::json::parse(text.begin(), text.end());
    return FromNlohmann(j);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

// Resolves one dot-separated part per step: for {"data":[…]} the path "data.3.slug" takes data by
// key, then list element 3, then slug by key.
const Value* Path(const Value& root, std::string_view dotted) {
  const Value* cur = &root;
  size_t start = 0;
  while (true) {
    size_t dot = dotted.find('.', start);
    std::string_view part =
        dotted.substr(start, dot == std::string_view::npos ? dotted.npos : dot - start);
    if (cur->IsMap()) {
      cur = cur->Find(part);
    } else if (cur->IsList()) {
      size_t idx = 0;
      auto res = std::from_chars(part.data(), part.data() + part.size(), idx);
      // A list part must be entirely decimal digits and in range, so "1x", or "3" on a two-element
      // list, fails.
      if (res.ec != std::errc() || res.ptr != part.data() + part.size() ||
          idx >= cur->AsList().size())
        return nullptr;
      cur = &cur->AsList()[idx];
    } else {
      // A scalar cannot be descended into while parts remain.
      return nullptr;
    }
    // A missing key ends the walk with nullptr.
    if (!cur) return nullptr;
    if (dot == std::string_view::npos) return cur;
    start = dot + 1;
  }
}

}  // namespace vantry::json
