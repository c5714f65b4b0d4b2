// The process-wide key-value cache, without expiry. Safe for concurrent use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/value/value.h"

namespace vantry::cache {

class Cache {
 public:
  static Cache& Instance();
  void Set(std::string_view key, Value value);
  std::optional<Value> Get(std::string_view key) const;
  bool Contains(std::string_view key) const;
  void Remove(std::string_view key);
  void Clear();
  // A copy of every entry, keys ascending.
  Map Snapshot() const;

 private:
  Cache() = default;
  struct State;
  State& state() const;
};

}  // namespace vantry::cache
