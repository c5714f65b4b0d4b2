// The process-wide cache: entries without expiry, safe under concurrent use.
#include "framework/cache/cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vantry::cache {
namespace {

// Instance is one object shared by all tests, so each test starts with Clear. Setting an existing
// key replaces its value, removing a key never set does nothing, and Snapshot orders keys
// ascending, so "app.author.name" sorts before "app.author.portrait".
TEST(CacheTest, SetGetOverwriteRemove) {
  Cache& cache = Cache::Instance();
  cache.Clear();
  EXPECT_FALSE(cache.Get("app.author.name").has_value());
  cache.Set("app.author.name", Value("作者"));
  cache.Set("app.author.portrait", Value("/p.png"));
  cache.Set("app.author.name", Value("新作者"));
  ASSERT_TRUE(cache.Get("app.author.name").has_value());
  EXPECT_EQ(cache.Get("app.author.name")->AsString(), "新作者");
  EXPECT_TRUE(cache.Contains("app.author.portrait"));

  const Map snapshot = cache.Snapshot();
  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(snapshot.begin()->first, "app.author.name");  // keys ascending

  cache.Remove("app.author.portrait");
  cache.Remove("never.set");
  EXPECT_FALSE(cache.Contains("app.author.portrait"));
  cache.Clear();
  EXPECT_TRUE(cache.Snapshot().empty());
}

// Four threads write 2000 rounds each to one shared key and to a key of their own while reading
// back and taking snapshots. Any read of "shared" that is missing, not a string or lacking ':'
// counts as torn. Each own key must end at the last round, 1999.
TEST(CacheTest, ConcurrentWritersAndReaders) {
  Cache& cache = Cache::Instance();
  cache.Clear();
  constexpr int kThreads = 4, kRounds = 2000;
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string value = std::to_string(t) + ":" + std::to_string(i);
        cache.Set("shared", Value(value));
        cache.Set("own." + std::to_string(t), Value(int64_t{i}));
        const auto read = cache.Get("shared");
        if (!read || !read->IsString() || read->AsString().find(':') == std::string::npos) ++torn;
        if (i % 100 == 0) cache.Snapshot();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(torn, 0);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(cache.Get("own." + std::to_string(t))->AsInt(), kRounds - 1);
  }
}

}  // namespace
}  // namespace vantry::cache
