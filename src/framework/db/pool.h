// Internal to the database layer: a pool of connections of one database.
//
// Connections are made on demand by the opener, handed out one caller at a time,
// and kept idle for reuse up to a limit. A connection past its lifetime, or one
// the caller marks broken, is closed instead of kept. When `max_open` connections
// exist, Acquire waits for one to come back (at most `wait` long). Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "framework/db/connection.h"

namespace vantry::db::internal {

class Pool {
 public:
  using Clock = std::chrono::steady_clock;
  using Opener = std::function<std::unique_ptr<Connection>(std::string* error)>;

  struct Limits {
    int max_idle = 10;
    int max_open = 0;  // 0: no limit
    std::chrono::seconds max_lifetime{0};
    std::chrono::milliseconds wait{30000};
  };

  // A connection lent to one caller; returned to the pool when destroyed.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    ~Lease();
    explicit operator bool() const { return connection_ != nullptr; }
    Connection* operator->() const { return connection_.get(); }
    // The connection is unusable: close it instead of keeping it.
    void Discard() { broken_ = true; }
    // Whether the connection came from the idle list (rather than freshly opened).
    bool reused() const { return reused_; }

   private:
    friend class Pool;
    void Return();
    Pool* pool_ = nullptr;
    std::unique_ptr<Connection> connection_;
    Clock::time_point born_;
    bool broken_ = false;
    bool reused_ = false;
  };

  Pool(Opener opener, Limits limits);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // An idle connection, or a new one. Empty with `error` set when none could be
  // opened or none came free in time.
  Lease Acquire(std::string* error);
  // A freshly opened connection, never an idle one.
  Lease AcquireNew(std::string* error);

  PoolStats Stats() const;
  void CloseIdle();

 private:
  struct Idle {
    std::unique_ptr<Connection> connection;
    Clock::time_point born;
  };
  Lease Open(std::unique_lock<std::mutex>& lock, std::string* error);
  bool Expired(Clock::time_point born, Clock::time_point now) const;
  void Release(std::unique_ptr<Connection> connection, Clock::time_point born, bool broken);

  Opener opener_;
  Limits limits_;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  std::deque<Idle> idle_;  // most recently returned at the back
  int open_ = 0;           // idle + lent + being opened
};

}  // namespace vantry::db::internal
