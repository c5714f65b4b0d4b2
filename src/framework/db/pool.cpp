/*
 * Lends connections under one mutex: Acquire takes the most recently returned idle connection or
 * opens a new one, AcquireNew always opens one and frees a slot by closing the oldest idle one. A
 * Lease gives its connection back through Release when destroyed or assigned over. `open_` counts
 * idle, lent and being-opened connections, and paths that free a slot or return a connection
 * notify `freed_`, where full callers wait until `wait` runs out. Connections are opened and
 * closed outside the lock.
 */
#include "framework/db/pool.h"

#include <utility>
#include <vector>

namespace vantry::db::internal {

Pool::Lease::Lease(Lease&& other) noexcept {
  *this = std::move(other);
}

Pool::Lease& Pool::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    // Gives back the connection already held before taking another, so assigning over a lease does
    // not lose its slot.
    Return();
    // The moved-from lease keeps no pool, so its destructor gives nothing back.
    pool_ = std::exchange(other.pool_, nullptr);
    connection_ = std::move(other.connection_);
    born_ = other.born_;
    broken_ = other.broken_;
    reused_ = other.reused_;
  }
  return *this;
}

Pool::Lease::~Lease() {
  Return();
}

void Pool::Lease::Return() {
  // An empty or moved-from lease has nothing to give back.
  if (pool_ && connection_) pool_->Release(std::move(connection_), born_, broken_);
  pool_ = nullptr;
  connection_.reset();
}

Pool::Pool(Opener opener, Limits limits) : opener_(std::move(opener)), limits_(limits) {
  // Example: max_idle 10 with max_open 4 becomes 4.
  if (limits_.max_open > 0 && limits_.max_idle > limits_.max_open)
    limits_.max_idle = limits_.max_open;
}

Pool::~Pool() {
  CloseIdle();
}

bool Pool::Expired(Clock::time_point born, Clock::time_point now) const {
  // A max_lifetime of 0 means connections never expire.
  return limits_.max_lifetime.count() > 0 && now - born >= limits_.max_lifetime;
}

Pool::Lease Pool::Acquire(std::string* error) {
  std::vector<std::unique_ptr<Connection>> expired;  // closed outside the lock
  Lease lease;
  {
    std::unique_lock lock(mu_);
    auto deadline = Clock::now() + limits_.wait;
    for (;;) {
      auto now = Clock::now();
      // Takes from the back, the most recently returned; expired ones free their slot and are
      // closed when `expired` is destroyed after the lock is released.
      while (!idle_.empty()) {
        Idle item = std::move(idle_.back());
        idle_.pop_back();
        if (Expired(item.born, now)) {
          --open_;
          expired.push_back(std::move(item.connection));
          continue;
        }
        lease.pool_ = this;
        lease.connection_ = std::move(item.connection);
        lease.born_ = item.born;
        lease.reused_ = true;
        break;
      }
      if (lease) break;
      if (limits_.max_open <= 0 || open_ < limits_.max_open) {
        // Slots freed by expired connections may let other waiters proceed.
        if (!expired.empty()) freed_.notify_all();
        lease = Open(lock, error);
        break;
      }
      // A wake-up that finds the pool still full loops again; giving up needs a timeout with no
      // idle connection and no free slot.
      if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
          open_ >= limits_.max_open) {
        if (error) *error = "database: no connection came free in time (all in use)";
        break;
      }
    }
  }
  return lease;
}

Pool::Lease Pool::AcquireNew(std::string* error) {
  std::unique_lock lock(mu_);
  auto deadline = Clock::now() + limits_.wait;
  // With max_open 0 there is no limit, so this never waits.
  while (limits_.max_open > 0 && open_ >= limits_.max_open) {
    if (!idle_.empty()) {  // make room by closing an idle one
      auto victim = std::move(idle_.front().connection);
      idle_.pop_front();
      --open_;
      lock.unlock();
      victim.reset();
      lock.lock();
      continue;
    }
    if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && open_ >= limits_.max_open &&
        idle_.empty()) {
      if (error) *error = "database: no connection came free in time (all in use)";
      return {};
    }
  }
  return Open(lock, error);
}

// Opens outside the lock with the slot reserved; REQUIRES: `lock` held.
Pool::Lease Pool::Open(std::unique_lock<std::mutex>& lock, std::string* error) {
  // The slot is counted before unlocking, so concurrent callers respect max_open; it is released
  // and a waiter woken if opening fails.
  ++open_;
  lock.unlock();
  std::string why;
  auto connection = opener_(&why);
  auto born = Clock::now();
  lock.lock();
  Lease lease;
  if (!connection) {
    --open_;
    freed_.notify_one();
    if (error) *error = why;
    return lease;
  }
  lease.pool_ = this;
  lease.connection_ = std::move(connection);
  lease.born_ = born;
  return lease;
}

void Pool::Release(std::unique_ptr<Connection> connection, Clock::time_point born, bool broken) {
  {
    std::lock_guard lock(mu_);
    // Kept only if not broken, not expired and the idle list is below max_idle; otherwise the slot
    // is freed.
    if (!broken && !Expired(born, Clock::now()) &&
        static_cast<int>(idle_.size()) < limits_.max_idle) {
      idle_.push_back(Idle{std::move(connection), born});
    } else {
      --open_;
    }
  }
  freed_.notify_one();
  connection.reset();  // closes a connection that was not kept, outside the lock
}

PoolStats Pool::Stats() const {
  std::lock_guard lock(mu_);
  return PoolStats{open_, static_cast<int>(idle_.size())};
}

void Pool::CloseIdle() {
  std::deque<Idle> closing;
  {
    std::lock_guard lock(mu_);
    // Only idle connections are counted off; lent ones return later through Release. `closing`
    // closes them when it goes out of scope, after the lock.
    open_ -= static_cast<int>(idle_.size());
    closing.swap(idle_);
  }
  freed_.notify_all();
}

}  // namespace vantry::db::internal
