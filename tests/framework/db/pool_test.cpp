// The connection pool: limits on open and idle connections, lifetime, and
// broken connections, with stand-in connections that count themselves.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/db/pool.h"

namespace vantry::db::internal {
namespace {

// Shared by every fake connection of one test: live is opened minus closed, busy counts Run calls
// in progress and most_busy keeps the highest busy value seen.
struct Counters {
  std::atomic<int> opened{0}, closed{0}, live{0}, busy{0}, most_busy{0};
};

class FakeConnection : public Connection {
 public:
  explicit FakeConnection(Counters& c) : c_(c) {
    ++c_.opened;
    ++c_.live;
  }
  ~FakeConnection() override {
    ++c_.closed;
    --c_.live;
  }
  // Run raises busy, then lifts most_busy to the new count with a compare-exchange loop; a failed
  // compare_exchange_weak reloads seen, so the loop ends once most_busy is at least now. The 2 ms
  // sleep keeps calls overlapping, so concurrent leases show up in most_busy.
  Outcome Run(std::string_view, const std::vector<Value>&, bool) override {
    int now = ++c_.busy;
    int seen = c_.most_busy.load();
    while (now > seen && !c_.most_busy.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --c_.busy;
    return {};
  }

 private:
  Counters& c_;
};

// When refuse points to true, the opener writes "refused" into error and returns null, which is
// how the third test makes opening fail. The lambda holds c by reference, so the Counters must
// outlive the pool.
Pool::Opener Opener(Counters& c, std::atomic<bool>* refuse = nullptr) {
  return [&c, refuse](std::string* error) -> std::unique_ptr<Connection> {
    if (refuse && *refuse) {
      *error = "refused";
      return nullptr;
    }
    return std::make_unique<FakeConnection>(c);
  };
}

TEST(PoolTest, NeverOpensMoreThanTheLimitAndReusesIdleConnections) {
  Counters c;
  // The assertions below check idle connections against 2 and concurrent use against 3.
  Pool pool(Opener(c), Pool::Limits{2, 3, std::chrono::seconds(0), std::chrono::seconds(10)});
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        std::string error;
        auto lease = pool.Acquire(&error);
        ASSERT_TRUE(lease) << error;
        lease->Run("", {}, true);
      }
    });
  for (auto& t : threads) t.join();
  // Eight threads making 20 calls each is 160 Runs. No more than 3 may run at once, and opened
  // minus closed may never exceed 3.
  EXPECT_LE(c.most_busy.load(), 3);
  EXPECT_LE(c.opened.load(), 3 + c.closed.load());
  PoolStats stats = pool.Stats();
  EXPECT_LE(stats.idle, 2);  // idle ones beyond the limit were closed
  EXPECT_EQ(stats.open, stats.idle);
  EXPECT_EQ(c.live.load(), stats.open);
  // Fewer than 160 opens means some Acquire calls handed back an idle connection instead of
  // opening one per call.
  EXPECT_LT(c.opened.load(), 160);  // connections were reused
}

TEST(PoolTest, ClosesBrokenAndAgedConnectionsInsteadOfKeepingThem) {
  Counters c;
  Pool pool(Opener(c), Pool::Limits{4, 0, std::chrono::seconds(1), std::chrono::seconds(1)});
  std::string error;
  {
    auto lease = pool.Acquire(&error);
    // Discard closes the connection instead of returning it, so closed becomes 1 and the pool
    // counts no open connection.
    lease.Discard();
  }
  EXPECT_EQ(c.closed.load(), 1);
  EXPECT_EQ(pool.Stats().open, 0);

  { auto lease = pool.Acquire(&error); }
  EXPECT_EQ(pool.Stats().idle, 1);
  {
    auto reused = pool.Acquire(&error);
    EXPECT_TRUE(reused.reused());
    auto fresh = pool.AcquireNew(&error);
    EXPECT_FALSE(fresh.reused());
  }
  // There are three opens so far: the discarded one, the one released to idle and then reused, and
  // the one AcquireNew opened although an idle one had just been available.
  EXPECT_EQ(c.opened.load(), 3);

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // past the lifetime
  {
    auto lease = pool.Acquire(&error);
    // After 1.1 s the idle connections are past the one-second lifetime, so Acquire opens a fresh
    // one instead of reusing them.
    EXPECT_FALSE(lease.reused());
  }
  EXPECT_EQ(c.live.load(), pool.Stats().open);
  // CloseIdle leaving no live fake connection shows that every earlier lease went back to idle or
  // was closed.
  pool.CloseIdle();
  EXPECT_EQ(c.live.load(), 0);
  EXPECT_EQ(pool.Stats().open, 0);
}

TEST(PoolTest, ReportsWhyNoConnectionCameAndRecovers) {
  Counters c;
  std::atomic<bool> refuse{true};
  Pool pool(Opener(c, &refuse),
            Pool::Limits{2, 1, std::chrono::seconds(0), std::chrono::milliseconds(50)});
  std::string error;
  // The opener's message reaches the caller through the error argument.
  EXPECT_FALSE(pool.Acquire(&error));
  EXPECT_EQ(error, "refused");
  EXPECT_EQ(pool.Stats().open, 0);  // a failed open frees its slot

  refuse = false;
  auto held = pool.Acquire(&error);
  ASSERT_TRUE(held);
  // Clearing error makes the check below prove that the waiting path writes its own message.
  error.clear();
  EXPECT_FALSE(pool.Acquire(&error));  // the only slot is taken: waits, then gives up
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vantry::db::internal
