/*
 * Gives Value its checked accessors, template truthiness, kind names and structural equality,
 * along with OrderedMap lookup and the text that templates print. Each accessor reads the variant
 * with std::get_if and, on a mismatch, throws through WrongKind, so callers either test the kind
 * first or let ValueError propagate. Equality, OrderedMap lookup and display all recurse through
 * the container kinds, so nested lists and maps are handled element by element. FormatFloat serves
 * both ToDisplayString and any caller that needs Go-style float text.
 */
#include "framework/value/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "framework/value/record.h"

namespace vantry {

namespace {

// Every failed accessor ends here, so a kind mismatch always surfaces as a ValueError naming both
// kinds, such as "value is string, not int"; [[noreturn]] lets the accessors end without a return
// statement.
[[noreturn]] void WrongKind(const Value& v, std::string_view want) {
  throw ValueError("value is " + std::string(v.KindName()) + ", not " + std::string(want));
}

}  // namespace

bool Value::AsBool() const {
  if (auto* p = std::get_if<bool>(&v_)) return *p;
  WrongKind(*this, "bool");
}

int64_t Value::AsInt() const {
  if (auto* p = std::get_if<int64_t>(&v_)) return *p;
  WrongKind(*this, "int");
}

double Value::AsFloat() const {
  if (auto* p = std::get_if<double>(&v_)) return *p;
  // Only this accessor crosses kinds: Value(3).AsFloat() gives 3.0, while AsInt on 3.0 throws.
  if (auto* p = std::get_if<int64_t>(&v_)) return static_cast<double>(*p);
  WrongKind(*this, "float");
}

const std::string& Value::AsString() const {
  if (auto* p = std::get_if<std::string>(&v_)) return *p;
  WrongKind(*this, "string");
}

const Time& Value::AsTime() const {
  if (auto* p = std::get_if<Time>(&v_)) return *p;
  WrongKind(*this, "time");
}

const List& Value::AsList() const {
  if (auto* p = std::get_if<std::shared_ptr<List>>(&v_)) return **p;
  WrongKind(*this, "list");
}

const Map& Value::AsMap() const {
  if (auto* p = std::get_if<std::shared_ptr<Map>>(&v_)) return **p;
  WrongKind(*this, "map");
}

const OrderedMap& Value::AsOrderedMap() const {
  if (auto* p = std::get_if<std::shared_ptr<OrderedMap>>(&v_)) return **p;
  WrongKind(*this, "ordered map");
}

const RecordRef& Value::AsRecord() const {
  if (auto* p = std::get_if<RecordRef>(&v_)) return *p;
  WrongKind(*this, "record");
}

const Function& Value::AsFunction() const {
  if (auto* p = std::get_if<std::shared_ptr<Function>>(&v_)) return **p;
  WrongKind(*this, "function");
}

// The reference points into the container shared by every copy of this Value, so an edit here is
// seen through all of them.
List& Value::MutableList() {
  if (auto* p = std::get_if<std::shared_ptr<List>>(&v_)) return **p;
  WrongKind(*this, "list");
}

Map& Value::MutableMap() {
  if (auto* p = std::get_if<std::shared_ptr<Map>>(&v_)) return **p;
  WrongKind(*this, "map");
}

// A non-map, including an OrderedMap, yields nullptr rather than a throw; the std::less<>
// comparator lets the string_view key search without building a std::string.
const Value* Value::Find(std::string_view key) const {
  auto* p = std::get_if<std::shared_ptr<Map>>(&v_);
  if (!p) return nullptr;
  auto it = (*p)->find(key);
  return it == (*p)->end() ? nullptr : &it->second;
}

bool Value::Truthy() const {
  switch (kind()) {
    case Kind::Null:
      return false;
    case Kind::Bool:
      return AsBool();
    case Kind::Int:
      return AsInt() != 0;
    case Kind::Float:
      return AsFloat() != 0.0;
    case Kind::String:
      return !AsString().empty();
    case Kind::Time:
      return AsTime().valid;
    case Kind::List:
      return !AsList().empty();
    case Kind::Map:
      return !AsMap().empty();
    case Kind::OrderedMap:
      return !AsOrderedMap().entries.empty();
    case Kind::Record:
      // A Record whose object pointer is null is false even though its kind is Record.
      return AsRecord().object != nullptr;
    case Kind::Function:
      return true;
  }
  // Reached only if the variant index lies outside the enumerated kinds.
  return false;
}

std::string_view Value::KindName() const {
  switch (kind()) {
    case Kind::Null:
      return "nil";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Float:
      return "float64";
    case Kind::String:
      return "string";
    case Kind::Time:
      return "time";
    case Kind::List:
      return "list";
    case Kind::Map:
      return "map";
    case Kind::OrderedMap:
      return "ordered map";
    case Kind::Record:
      return "record";
    case Kind::Function:
      return "func";
  }
  return "?";
}

bool operator==(const Value& a, const Value& b) {
  // Numbers are matched before the kind check, so Int 2 equals Float 2.0; two Ints compare exactly
  // without passing through double.
  if (a.IsNumber() && b.IsNumber()) {
    if (a.IsInt() && b.IsInt()) return a.AsInt() == b.AsInt();
    return a.AsFloat() == b.AsFloat();
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::Bool:
      return a.AsBool() == b.AsBool();
    case Value::Kind::String:
      return a.AsString() == b.AsString();
    case Value::Kind::Time:
      return a.AsTime() == b.AsTime();
    case Value::Kind::List:
      // The container operators call this operator for each element, so nested lists and maps
      // compare recursively; maps also compare their keys.
      return a.AsList() == b.AsList();
    case Value::Kind::Map:
      return a.AsMap() == b.AsMap();
    case Value::Kind::OrderedMap:
      return a.AsOrderedMap().entries == b.AsOrderedMap().entries;
    case Value::Kind::Record:
      return a.AsRecord().object == b.AsRecord().object;
    case Value::Kind::Function:
      // Identity is the address of the shared Function object: copies of one Value are equal, but
      // two Values built from the same callable are not.
      return &a.AsFunction() == &b.AsFunction();
    default:
      return false;
  }
}

Value* OrderedMap::Find(const Value& key) {
  // A linear scan using Value equality, so a Float 1.0 key finds an entry stored under Int 1.
  for (auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

const Value* OrderedMap::Find(const Value& key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

Value& OrderedMap::At(const Value& key) {
  if (Value* v = Find(key)) return *v;
  // The returned reference lives in the vector, so a later append through At can move it.
  entries.emplace_back(key, Value());
  return entries.back().second;
}

std::string FormatFloat(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  // Shortest round-trip digits, written as Go's %v does: exponent form when
  // the exponent is below -4 or at least 21.
  char buf[64];
  // With no precision, to_chars gives the shortest digits that read back exactly; the scientific
  // form is produced first only to learn the decimal exponent.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  auto e = sci.find('e');
  int exp = std::stoi(sci.substr(e + 1));
  // For example, 1e-05 has exponent -5 and keeps the form "1e-05", while 123.5 has exponent 2 and
  // falls through to fixed notation.
  if (exp < -4 || exp >= 21) {
    std::string mant = sci.substr(0, e);
    char sign = exp < 0 ? '-' : '+';
    int ae = std::abs(exp);
    // The exponent is padded to at least two digits, so 1e21 prints as "1e+21" and 1e-7 as
    // "1e-07".
    std::string es = ae < 10 ? "0" + std::to_string(ae) : std::to_string(ae);
    return mant + "e" + sign + es;
  }
  res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string ToDisplayString(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return "<nil>";
    case Value::Kind::Bool:
      return v.AsBool() ? "true" : "false";
    case Value::Kind::Int:
      return std::to_string(v.AsInt());
    case Value::Kind::Float:
      return FormatFloat(v.AsFloat());
    case Value::Kind::String:
      return v.AsString();
    case Value::Kind::Time:
      return v.AsTime().ToString();
    // Elements are separated by single spaces and strings are not quoted, so a list holding "a b"
    // prints the same as one holding "a" and "b".
    case Value::Kind::List: {
      std::string out = "[";
      bool first = true;
      for (const auto& e : v.AsList()) {
        if (!first) out += ' ';
        first = false;
        out += ToDisplayString(e);
      }
      return out + "]";
    }
    case Value::Kind::Map: {
      std::string out = "map[";
      bool first = true;
      // Keys come out in std::map's ascending byte order, not in insertion order.
      for (const auto& [k, e] : v.AsMap()) {
        if (!first) out += ' ';
        first = false;
        out += k + ":" + ToDisplayString(e);
      }
      return out + "]";
    }
    case Value::Kind::OrderedMap: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [k, e] : v.AsOrderedMap().entries) {
        if (!first) out += ' ';
        first = false;
        out += ToDisplayString(k) + ":" + ToDisplayString(e);
      }
      return out + "]";
    }
    case Value::Kind::Record:
      return RecordToLine(v.AsRecord());
    case Value::Kind::Function:
      return "<func>";
  }
  return "";
}

}  // namespace vantry
