// Record descriptions: one list of fields (name, type name, tags) and operations
// per record type, serving the database mapping, JSON, templates and the API
// metadata alike.
//
// A record type T declares `static const RecordType& Type();` built once with
// RecordBuilder:
//
//   const RecordType& Book::Type() {
//     static const RecordType type = RecordBuilder<Book>("Book")
//         .Field("Id", &Book::Id, R"(orm:"id,primary" json:"id")")
//         .Field("Name", &Book::Name, R"(orm:"name" json:"name")")
//         .Method("Title", [](const Book& b, std::span<const Value>) { return Value(b.Name); })
//         .Build();
//     return type;
//   }
//
// A record that has a field named Type (Book) declares
// `static const RecordType& Describe();` instead; DescriptionOf<R>() finds either.
//
// Tags are written as in `key:"value" key2:"value2"`. Fields keep declaration
// order. A RecordType is immutable after Build and safe for concurrent use.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/value/value.h"

namespace vantry {

// Parsed `key:"value"` tag list, in written order.
class Tags {
 public:
  Tags() = default;
  explicit Tags(std::string_view text);
  // The value of `key`, or nullopt when the tag is absent.
  std::optional<std::string> Get(std::string_view key) const;
  // The value of `key`, or empty text.
  std::string Value(std::string_view key) const;
  const std::string& Raw() const { return raw_; }

 private:
  std::string raw_;
  std::vector<std::pair<std::string, std::string>> items_;
};

struct FieldDesc {
  std::string name;       // field name, upper camel case ("BookName")
  std::string type_name;  // "string", "int", "int64", "bool", "float64", "datetime", "[]string", …
  Tags tags;
  std::function<Value(const void*)> get;
  std::function<void(void*, const Value&)> set;  // converts; throws ValueError when it cannot
};

struct MethodDesc {
  std::string name;
  std::function<Value(const void*, std::span<const Value>)> call;
};

class RecordType {
 public:
  RecordType(std::string name, std::vector<FieldDesc> fields, std::vector<MethodDesc> methods);
  const std::string& name() const { return name_; }
  const std::vector<FieldDesc>& fields() const { return fields_; }
  const std::vector<MethodDesc>& methods() const { return methods_; }
  // nullptr when there is no such field or method (names are case-sensitive).
  const FieldDesc* FindField(std::string_view name) const;
  const MethodDesc* FindMethod(std::string_view name) const;
  // The field whose tag `tag` (first comma-separated part) equals `value`.
  const FieldDesc* FindFieldByTag(std::string_view tag, std::string_view value) const;

 private:
  std::string name_;
  std::vector<FieldDesc> fields_;
  std::vector<MethodDesc> methods_;
};

// Conversion between C++ field types and Value. Specialised for the field types
// records use: bool, int, int64_t, double, std::string, Time, Value,
// std::vector<std::string>, std::vector<int64_t>, std::shared_ptr<R> and
// std::vector<std::shared_ptr<R>> of described records R.
template <class T, class Enable = void>
struct ValueTraits;

template <>
struct ValueTraits<bool> {
  static constexpr const char* kTypeName = "bool";
  static Value To(bool v) { return Value(v); }
  static void From(const Value& v, bool& out);
};
template <>
struct ValueTraits<int> {
  static constexpr const char* kTypeName = "int";
  static Value To(int v) { return Value(v); }
  static void From(const Value& v, int& out);
};
template <>
struct ValueTraits<int64_t> {
  static constexpr const char* kTypeName = "int64";
  static Value To(int64_t v) { return Value(v); }
  static void From(const Value& v, int64_t& out);
};
template <>
struct ValueTraits<double> {
  static constexpr const char* kTypeName = "float64";
  static Value To(double v) { return Value(v); }
  static void From(const Value& v, double& out);
};
template <>
struct ValueTraits<std::string> {
  static constexpr const char* kTypeName = "string";
  static Value To(const std::string& v) { return Value(v); }
  static void From(const Value& v, std::string& out);
};
template <>
struct ValueTraits<Time> {
  static constexpr const char* kTypeName = "datetime";
  static Value To(const Time& v) { return Value(v); }
  static void From(const Value& v, Time& out);
};
template <>
struct ValueTraits<Value> {
  static constexpr const char* kTypeName = "interface{}";
  static Value To(const Value& v) { return v; }
  static void From(const Value& v, Value& out) { out = v; }
};
template <>
struct ValueTraits<std::vector<std::string>> {
  static constexpr const char* kTypeName = "[]string";
  static Value To(const std::vector<std::string>& v);
  static void From(const Value& v, std::vector<std::string>& out);
};
template <>
struct ValueTraits<std::vector<int64_t>> {
  static constexpr const char* kTypeName = "[]int64";
  static Value To(const std::vector<int64_t>& v);
  static void From(const Value& v, std::vector<int64_t>& out);
};

template <class R>
concept RecordWithType = requires {
  { R::Type() } -> std::same_as<const RecordType&>;
};
template <class R>
concept RecordWithDescribe = requires {
  { R::Describe() } -> std::same_as<const RecordType&>;
};
template <class R>
concept DescribedRecord = RecordWithType<R> || RecordWithDescribe<R>;

// The description of a record type: R::Describe() when declared, else R::Type().
template <DescribedRecord R>
const RecordType& DescriptionOf() {
  if constexpr (RecordWithDescribe<R>)
    return R::Describe();
  else
    return R::Type();
}

// A reference Value to a copy of `record` (or to the shared record itself).
template <DescribedRecord R>
Value RecordValue(std::shared_ptr<const R> record) {
  if (!record) return Value();
  return Value(RecordRef{std::static_pointer_cast<const void>(record), &DescriptionOf<R>()});
}
template <DescribedRecord R>
Value RecordValue(const R& record) {
  return RecordValue<R>(std::make_shared<const R>(record));
}
// The record behind a reference Value, or nullptr when it is not an R.
template <DescribedRecord R>
const R* RecordCast(const Value& v) {
  if (!v.IsRecord() || v.AsRecord().type != &DescriptionOf<R>()) return nullptr;
  return static_cast<const R*>(v.AsRecord().object.get());
}

template <DescribedRecord R>
struct ValueTraits<std::shared_ptr<R>> {
  static inline const std::string kTypeName = "*" + DescriptionOf<R>().name();
  static Value To(const std::shared_ptr<R>& v) { return RecordValue<R>(v); }
  static void From(const Value& v, std::shared_ptr<R>& out) {
    const R* r = RecordCast<R>(v);
    out = r ? std::make_shared<R>(*r) : nullptr;
  }
};
template <DescribedRecord R>
struct ValueTraits<std::vector<std::shared_ptr<R>>> {
  static inline const std::string kTypeName = "[]*" + DescriptionOf<R>().name();
  static Value To(const std::vector<std::shared_ptr<R>>& v) {
    List out;
    out.reserve(v.size());
    for (const auto& r : v) out.push_back(RecordValue<R>(r));
    return Value(std::move(out));
  }
  static void From(const Value& v, std::vector<std::shared_ptr<R>>& out) {
    out.clear();
    if (!v.IsList()) return;
    for (const auto& e : v.AsList()) {
      const R* r = RecordCast<R>(e);
      out.push_back(r ? std::make_shared<R>(*r) : nullptr);
    }
  }
};

template <class T>
class RecordBuilder {
 public:
  explicit RecordBuilder(std::string name) : name_(std::move(name)) {}

  template <class F>
  RecordBuilder& Field(std::string name, F T::*member, std::string_view tags = {}) {
    FieldDesc f;
    f.name = std::move(name);
    f.type_name = ValueTraits<F>::kTypeName;
    f.tags = Tags(tags);
    f.get = [member](const void* obj) {
      return ValueTraits<F>::To(static_cast<const T*>(obj)->*member);
    };
    f.set = [member](void* obj, const Value& v) {
      ValueTraits<F>::From(v, static_cast<T*>(obj)->*member);
    };
    fields_.push_back(std::move(f));
    return *this;
  }

  // fn: Value(const T&, std::span<const Value> args); throws ValueError on bad arguments.
  template <class Fn>
  RecordBuilder& Method(std::string name, Fn fn) {
    methods_.push_back(MethodDesc{std::move(name), [fn](const void* obj, std::span<const Value> a) {
                                    return fn(*static_cast<const T*>(obj), a);
                                  }});
    return *this;
  }

  RecordType Build() { return RecordType(name_, std::move(fields_), std::move(methods_)); }

 private:
  std::string name_;
  std::vector<FieldDesc> fields_;
  std::vector<MethodDesc> methods_;
};

// Field values of a record by field name, in declaration order (an OrderedMap
// keyed by field name). Useful for printing a record on one line.
Value RecordFields(const RecordRef& ref);

// One line describing a record: `&{Field1 Field2 …}` with the values printed
// as templates print them, as the diagnostic prints expect.
std::string RecordToLine(const RecordRef& ref);

}  // namespace vantry
