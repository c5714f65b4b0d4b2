/*
 * Implements the runtime side of record descriptions: parsing tag text into key/value pairs,
 * linear lookups of fields and methods by name or tag, and the ValueTraits conversions that field
 * setters call to turn a loosely typed Value into a C++ field. The conversions are lenient: null
 * becomes the type's zero, and numbers, booleans and text convert into one another, while kinds
 * with no mapping throw ValueError. RecordFields and RecordToLine read a record through each
 * field's get accessor in declaration order.
 */
#include "framework/value/record.h"

#include <cmath>
#include <cstdlib>

namespace vantry {

// For `orm:"id,primary" json:"id"` the loop yields (orm, id,primary) then (json, id); it stops at
// the first entry lacking a colon followed by a quote, keeping the pairs read so far.
Tags::Tags(std::string_view text) : raw_(text) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t colon = text.find(':', i);
    if (colon == std::string_view::npos || colon + 1 >= text.size() || text[colon + 1] != '"')
      break;
    std::string key(text.substr(i, colon - i));
    size_t j = colon + 2;
    std::string value;
    while (j < text.size() && text[j] != '"') {
      // A backslash makes the next character part of the value, so an escaped quote does not end
      // it.
      if (text[j] == '\\' && j + 1 < text.size()) ++j;
      value += text[j++];
    }
    items_.emplace_back(std::move(key), std::move(value));
    // Skips the closing quote; when the value runs to the end of the text, i passes the end and
    // the loop stops.
    i = j + 1;
  }
}

std::optional<std::string> Tags::Get(std::string_view key) const {
  // With a repeated key the first occurrence wins.
  for (const auto& [k, v] : items_)
    if (k == key) return v;
  return std::nullopt;
}

std::string Tags::Value(std::string_view key) const {
  return Get(key).value_or("");
}

RecordType::RecordType(std::string name, std::vector<FieldDesc> fields,
                       std::vector<MethodDesc> methods)
    : name_(std::move(name)), fields_(std::move(fields)), methods_(std::move(methods)) {}

const FieldDesc* RecordType::FindField(std::string_view name) const {
  for (const auto& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

const MethodDesc* RecordType::FindMethod(std::string_view name) const {
  for (const auto& m : methods_)
    if (m.name == name) return &m;
  return nullptr;
}

// Only the part before the first comma is compared, so orm:"id,primary" matches
// FindFieldByTag("orm", "id").
const FieldDesc* RecordType::FindFieldByTag(std::string_view tag, std::string_view value) const {
  for (const auto& f : fields_) {
    auto t = f.tags.Get(tag);
    if (!t) continue;
    std::string_view first(*t);
    first = first.substr(0, first.find(','));
    if (first == value) return &f;
  }
  return nullptr;
}

namespace {

// Whole-text integer first, then whole-text float truncated toward zero: "42" gives 42, "3.9"
// gives 3, "abc" and "" give 0.
int64_t TextToInt(const std::string& s) {
  if (s.empty()) return 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (end && *end == '\0') return v;
  double d = std::strtod(s.c_str(), &end);
  if (end && *end == '\0' && std::isfinite(d)) return static_cast<int64_t>(d);
  return 0;
}

}  // namespace

void ValueTraits<bool>::From(const vantry::Value& v, bool& out) {
  switch (v.kind()) {
    case vantry::Value::Kind::Null:
      out = false;
      break;
    case vantry::Value::Kind::Bool:
      out = v.AsBool();
      break;
    case vantry::Value::Kind::Int:
      out = v.AsInt() != 0;
      break;
    case vantry::Value::Kind::Float:
      out = v.AsFloat() != 0;
      break;
    case vantry::Value::Kind::String: {
      std::string s = v.AsString();
      // Compared case-insensitively: "No", "OFF", "0" and empty text are false; any other text,
      // such as "yes" or "2", is true.
      for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out = !(s.empty() || s == "0" || s == "no" || s == "off" || s == "false");
      break;
    }
    default:
      throw ValueError("cannot convert " + std::string(v.KindName()) + " to bool");
  }
}

void ValueTraits<int64_t>::From(const vantry::Value& v, int64_t& out) {
  switch (v.kind()) {
    case vantry::Value::Kind::Null:
      out = 0;
      break;
    case vantry::Value::Kind::Bool:
      out = v.AsBool() ? 1 : 0;
      break;
    case vantry::Value::Kind::Int:
      out = v.AsInt();
      break;
    case vantry::Value::Kind::Float:
      // The cast drops the fraction, e.g. -2.7 becomes -2.
      out = static_cast<int64_t>(v.AsFloat());
      break;
    case vantry::Value::Kind::String:
      out = TextToInt(v.AsString());
      break;
    default:
      throw ValueError("cannot convert " + std::string(v.KindName()) + " to int64");
  }
}

void ValueTraits<int>::From(const vantry::Value& v, int& out) {
  int64_t wide = 0;
  ValueTraits<int64_t>::From(v, wide);
  // Converted through the 64-bit path, then narrowed to int.
  out = static_cast<int>(wide);
}

void ValueTraits<double>::From(const vantry::Value& v, double& out) {
  switch (v.kind()) {
    case vantry::Value::Kind::Null:
      out = 0;
      break;
    case vantry::Value::Kind::Bool:
      out = v.AsBool() ? 1 : 0;
      break;
    case vantry::Value::Kind::Int:
    case vantry::Value::Kind::Float:
      // Int and Float both go through AsFloat.
      out = v.AsFloat();
      break;
    case vantry::Value::Kind::String:
      // strtod reads the leading number and ignores the rest: "12abc" gives 12, "abc" gives 0.
      out = std::strtod(v.AsString().c_str(), nullptr);
      break;
    default:
      throw ValueError("cannot convert " + std::string(v.KindName()) + " to float64");
  }
}

void ValueTraits<std::string>::From(const vantry::Value& v, std::string& out) {
  if (v.IsNull()) {
    out.clear();
    return;
  }
  if (v.IsString()) {
    out = v.AsString();
    return;
  }
  // Other kinds take their text from ToDisplayString.
  out = ToDisplayString(v);
}

void ValueTraits<Time>::From(const vantry::Value& v, Time& out) {
  if (v.IsTime()) {
    out = v.AsTime();
  } else if (v.IsNull()) {
    out = Time{};
  } else if (v.IsString()) {
    out = Time::ParseLocal(v.AsString());
  } else if (v.IsInt()) {
    // Integers are taken as Unix seconds.
    out = Time::FromUnix(v.AsInt());
  } else {
    throw ValueError("cannot convert " + std::string(v.KindName()) + " to datetime");
  }
}

vantry::Value ValueTraits<std::vector<std::string>>::To(const std::vector<std::string>& v) {
  List out(v.begin(), v.end());
  return vantry::Value(std::move(out));
}

void ValueTraits<std::vector<std::string>>::From(const vantry::Value& v,
                                                 std::vector<std::string>& out) {
  out.clear();
  if (v.IsNull()) return;
  // A single non-list value becomes a one-element list, e.g. "a" gives {"a"}.
  if (!v.IsList()) {
    std::string s;
    ValueTraits<std::string>::From(v, s);
    out.push_back(std::move(s));
    return;
  }
  for (const auto& e : v.AsList()) {
    std::string s;
    ValueTraits<std::string>::From(e, s);
    out.push_back(std::move(s));
  }
}

vantry::Value ValueTraits<std::vector<int64_t>>::To(const std::vector<int64_t>& v) {
  List out;
  out.reserve(v.size());
  for (int64_t i : v) out.emplace_back(i);
  return vantry::Value(std::move(out));
}

void ValueTraits<std::vector<int64_t>>::From(const vantry::Value& v, std::vector<int64_t>& out) {
  out.clear();
  if (v.IsNull()) return;
  // Unlike the string list, a scalar here is an error rather than a one-element list.
  if (!v.IsList()) throw ValueError("cannot convert " + std::string(v.KindName()) + " to []int64");
  for (const auto& e : v.AsList()) {
    int64_t i = 0;
    ValueTraits<int64_t>::From(e, i);
    out.push_back(i);
  }
}

Value RecordFields(const RecordRef& ref) {
  OrderedMap out;
  // A missing object or type yields an empty OrderedMap.
  if (!ref.type || !ref.object) return Value(std::move(out));
  for (const auto& f : ref.type->fields())
    out.entries.emplace_back(Value(f.name), f.get(ref.object.get()));
  return Value(std::move(out));
}

std::string RecordToLine(const RecordRef& ref) {
  if (!ref.type || !ref.object) return "<nil>";
  std::string out = "&{";
  bool first = true;
  for (const auto& f : ref.type->fields()) {
    if (!first) out += ' ';
    first = false;
    // Field values are joined by single blanks, e.g. two fields print as &{a b} with a and b in
    // display form.
    out += ToDisplayString(f.get(ref.object.get()));
  }
  return out + "}";
}

}  // namespace vantry
