/*
 * Keeps one process-wide map behind a reader-writer lock. The single Cache from Instance reaches
 * its State through state(), a function-local static, so every method locks the same mutex and
 * works on the same map. Get hands back its own Value object, so a later Set or Remove does not
 * change what a caller already holds.
 */
#include "framework/cache/cache.h"

#include <mutex>
#include <shared_mutex>

namespace vantry::cache {

// Readers share the lock; a writer holds it alone. Values are shared,
// read-only trees, so handing out copies is cheap and safe.
struct Cache::State {
  mutable std::shared_mutex mutex;
  Map entries;
};

Cache& Cache::Instance() {
  static Cache cache;
  return cache;
}

Cache::State& Cache::state() const {
  static State state;
  return state;
}

void Cache::Set(std::string_view key, Value value) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  // A key that is already present is overwritten.
  s.entries.insert_or_assign(std::string(key), std::move(value));
}

std::optional<Value> Cache::Get(std::string_view key) const {
  const State& s = state();
  std::shared_lock lock(s.mutex);
  const auto it = s.entries.find(key);
  if (it == s.entries.end()) return std::nullopt;
  return it->second;
}

bool Cache::Contains(std::string_view key) const {
  const State& s = state();
  std::shared_lock lock(s.mutex);
  return s.entries.find(key) != s.entries.end();
}

void Cache::Remove(std::string_view key) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  const auto it = s.entries.find(key);
  if (it != s.entries.end()) s.entries.erase(it);
}

void Cache::Clear() {
  State& s = state();
  std::unique_lock lock(s.mutex);
  s.entries.clear();
}

Map Cache::Snapshot() const {
  const State& s = state();
  std::shared_lock lock(s.mutex);
  // The copy is made while the shared lock is held, so the snapshot reflects a single moment.
  return s.entries;
}

}  // namespace vantry::cache
