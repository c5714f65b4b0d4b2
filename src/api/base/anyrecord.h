// A described record of any type, held by shared pointer: the parameter record
// an action fills from the request and the data records it describes.
//
// An empty AnyRecord stands for "no record". Copies share the record. One
// AnyRecord belongs to one request; it is not meant to be written from several
// threads at once.
#pragma once

#include <memory>
#include <utility>

#include "framework/value/record.h"

namespace vantry::api::base {

class AnyRecord {
 public:
  AnyRecord() = default;

  // A record of type R holding `value` (zero-valued by default).
  template <DescribedRecord R>
  static AnyRecord Make(R value = R{}) {
    AnyRecord out;
    out.object_ = std::make_shared<R>(std::move(value));
    out.type_ = &DescriptionOf<R>();
    return out;
  }

  explicit operator bool() const { return object_ != nullptr; }
  // nullptr for no record.
  const RecordType* type() const { return type_; }
  void* data() { return object_.get(); }
  const void* data() const { return object_.get(); }

  // The record as an R, or nullptr when it holds another type (or nothing).
  template <DescribedRecord R>
  R* As() {
    return type_ == &DescriptionOf<R>() ? static_cast<R*>(object_.get()) : nullptr;
  }
  template <DescribedRecord R>
  const R* As() const {
    return type_ == &DescriptionOf<R>() ? static_cast<const R*>(object_.get()) : nullptr;
  }

  // A Value sharing the record (null for no record), for printing and JSON.
  Value ToValue() const {
    if (!object_) return Value();
    return Value(RecordRef{object_, type_});
  }

 private:
  std::shared_ptr<void> object_;
  const RecordType* type_ = nullptr;
};

}  // namespace vantry::api::base
