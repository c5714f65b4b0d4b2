// The scheduler's thread and its table of jobs.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/cron/cron.h"
#include "framework/log/log.h"

namespace vantry::cron {
namespace {

// The longest wait between two looks at the table, so that a change of the
// system clock is noticed.
constexpr auto kLongestWait = std::chrono::seconds(60);

struct Job {
  std::string name;
  Schedule schedule;
  std::function<void()> run;
  std::optional<Clock::time_point> next;  // none: the schedule names no future time
};

void RunGuarded(const Job& job) {
  try {
    job.run();
  } catch (const std::exception& e) {
    log::Error("cron job", job.name, "failed:", e.what());
  } catch (...) {
    log::Error("cron job", job.name, "failed with an unknown exception");
  }
}

}  // namespace

struct Scheduler::State {
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<Job>> jobs;
  std::thread thread;
  bool stopping = false;

  void Loop() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      const auto now = Clock::now();
      std::shared_ptr<Job> due;
      std::optional<Clock::time_point> earliest;
      for (const auto& job : jobs) {
        if (!job->next) continue;
        if (*job->next <= now) {
          due = job;
          break;
        }
        if (!earliest || *job->next < *earliest) earliest = job->next;
      }
      if (due) {
        // A run missed while an earlier job ran is skipped: the next run
        // counts from now.
        due->next = NextRun(due->schedule, now);
        lock.unlock();
        RunGuarded(*due);
        lock.lock();
        continue;
      }
      const auto wake = std::min(earliest.value_or(now + kLongestWait), now + kLongestWait);
      changed.wait_until(lock, wake);
    }
  }
};

Scheduler& Scheduler::Instance() {
  static Scheduler scheduler;
  return scheduler;
}

Scheduler::Scheduler() : state_(new State) {}

Scheduler::~Scheduler() {
  Stop();
  delete state_;
}

bool Scheduler::Add(std::string_view spec, std::string_view name, std::function<void()> job) {
  std::string error;
  auto schedule = Parse(spec, &error);
  if (!schedule) {
    log::Error("cron job", name, "not added:", error);
    return false;
  }
  std::lock_guard lock(state_->mutex);
  for (const auto& existing : state_->jobs) {
    if (existing->name == name) {
      log::Error("cron job", name, "not added: the name is already in use");
      return false;
    }
  }
  auto entry = std::make_shared<Job>();
  entry->name = std::string(name);
  entry->schedule = *schedule;
  entry->run = std::move(job);
  entry->next = NextRun(entry->schedule, Clock::now());
  state_->jobs.push_back(std::move(entry));
  state_->changed.notify_all();
  return true;
}

bool Scheduler::Remove(std::string_view name) {
  std::lock_guard lock(state_->mutex);
  auto& jobs = state_->jobs;
  const auto it =
      std::find_if(jobs.begin(), jobs.end(), [&](const auto& job) { return job->name == name; });
  if (it == jobs.end()) return false;
  jobs.erase(it);
  state_->changed.notify_all();
  return true;
}

std::vector<std::string> Scheduler::Names() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> names;
  for (const auto& job : state_->jobs) names.push_back(job->name);
  return names;
}

void Scheduler::Start() {
  std::lock_guard lock(state_->mutex);
  if (state_->thread.joinable()) return;
  // Runs that fell due before the start are not made up for.
  const auto now = Clock::now();
  for (const auto& job : state_->jobs) job->next = NextRun(job->schedule, now);
  state_->stopping = false;
  state_->thread = std::thread([state = state_] { state->Loop(); });
}

void Scheduler::Stop() {
  std::thread thread;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->thread.joinable()) return;
    state_->stopping = true;
    state_->changed.notify_all();
    thread = std::move(state_->thread);
  }
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // a job stopped its own scheduler: the loop ends after it
  } else {
    thread.join();
  }
}

}  // namespace vantry::cron
