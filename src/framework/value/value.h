// One dynamic value type shared by the configuration tree, JSON, database rows,
// the template engine and the API metadata.
//
// A Value is null, a boolean, a 64-bit integer, a double, a text, a time, a list,
// a map (keys in ascending byte order), an ordered map (entries in insertion
// order, keys of any kind), a reference to a described record (see record.h) or a
// callable function. Lists and maps are held by shared pointer: copying a Value is
// cheap and copies share the container. Build containers first, then share them;
// a Value that is read by several threads must no longer be modified.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "framework/value/time.h"

namespace vantry {

class Value;
class RecordType;

using List = std::vector<Value>;
using Map = std::map<std::string, Value, std::less<>>;
struct OrderedMap;

// A callable exposed to templates. Arguments come in call order; a function
// signals failure by throwing ValueError (or any std::exception).
using Function = std::function<Value(std::span<const Value> args)>;

// Thrown by conversions and functions that cannot do what was asked.
class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A shared, read-only reference to a described record.
struct RecordRef {
  std::shared_ptr<const void> object;
  const RecordType* type = nullptr;
};

class Value {
 public:
  enum class Kind { Null, Bool, Int, Float, String, Time, List, Map, OrderedMap, Record, Function };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(static_cast<int64_t>(i)) {}
  Value(long i) : v_(static_cast<int64_t>(i)) {}
  Value(long long i) : v_(static_cast<int64_t>(i)) {}
  Value(unsigned i) : v_(static_cast<int64_t>(i)) {}
  Value(unsigned long i) : v_(static_cast<int64_t>(i)) {}
  Value(unsigned long long i) : v_(static_cast<int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Time t) : v_(t) {}
  Value(List l) : v_(std::make_shared<List>(std::move(l))) {}
  Value(Map m) : v_(std::make_shared<Map>(std::move(m))) {}
  Value(OrderedMap m);
  Value(RecordRef r) : v_(std::move(r)) {}
  Value(Function f) : v_(std::make_shared<Function>(std::move(f))) {}
  Value(std::shared_ptr<List> l) : v_(std::move(l)) {}
  Value(std::shared_ptr<Map> m) : v_(std::move(m)) {}
  Value(std::shared_ptr<OrderedMap> m) : v_(std::move(m)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsBool() const { return kind() == Kind::Bool; }
  bool IsInt() const { return kind() == Kind::Int; }
  bool IsFloat() const { return kind() == Kind::Float; }
  bool IsNumber() const { return IsInt() || IsFloat(); }
  bool IsString() const { return kind() == Kind::String; }
  bool IsTime() const { return kind() == Kind::Time; }
  bool IsList() const { return kind() == Kind::List; }
  bool IsMap() const { return kind() == Kind::Map; }
  bool IsOrderedMap() const { return kind() == Kind::OrderedMap; }
  bool IsRecord() const { return kind() == Kind::Record; }
  bool IsFunction() const { return kind() == Kind::Function; }

  // Exact accessors. REQUIRES: the value is of that kind (else ValueError).
  bool AsBool() const;
  int64_t AsInt() const;
  double AsFloat() const;  // an Int is widened
  const std::string& AsString() const;
  const Time& AsTime() const;
  const List& AsList() const;
  const Map& AsMap() const;
  const OrderedMap& AsOrderedMap() const;
  const RecordRef& AsRecord() const;
  const Function& AsFunction() const;

  // Mutable access to a container; the container is shared with copies.
  List& MutableList();
  Map& MutableMap();

  // Map lookup; nullptr when this is not a map or the key is absent.
  const Value* Find(std::string_view key) const;

  // Truth as templates see it: false, 0, 0.0, nil, "", empty list or map and an
  // absent time are false; everything else is true.
  bool Truthy() const;

  // Name of the kind, for error messages ("string", "int", "list", …).
  std::string_view KindName() const;

  // Structural equality (lists and maps compare element by element; records and
  // functions by identity; an Int equals a Float of the same numeric value).
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, Time, std::shared_ptr<List>,
               std::shared_ptr<Map>, std::shared_ptr<OrderedMap>, RecordRef,
               std::shared_ptr<Function>>
      v_;
};

// Entries kept in the order they were added; walked in that order by templates.
struct OrderedMap {
  std::vector<std::pair<Value, Value>> entries;

  // The value under a key equal to `key`, or nullptr.
  Value* Find(const Value& key);
  const Value* Find(const Value& key) const;
  // The value under `key`, added (null) at the end when absent.
  Value& At(const Value& key);
};

inline Value::Value(OrderedMap m) : v_(std::make_shared<OrderedMap>(std::move(m))) {}

// Text of a value as templates print it: integers in decimal, floats in their
// shortest round-trip form, booleans true/false, null "<nil>", times
// "Y-m-d H:i:s" (absent: empty), lists "[a b c]", maps "map[k:v k2:v2]".
std::string ToDisplayString(const Value& v);

// Shortest decimal text that reads back as the same double (as Go's %v).
std::string FormatFloat(double d);

}  // namespace vantry
