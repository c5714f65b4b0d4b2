// The scheduler: jobs run on six-field schedules in local time.
//
// A schedule has six fields separated by blanks: seconds (0-59), minutes
// (0-59), hours (0-23), day of month (1-31), month (1-12 or JAN-DEC) and day of
// week (0-6 or SUN-SAT, 7 is Sunday too). A field is "*" (or "?" for the two day
// fields), a value, a range "a-b", a step "*/n" or "a-b/n" or "a/n", or a
// comma-separated list of these. As in cron, when both day fields are
// restricted a day matching either one qualifies. The shorthands "@yearly"
// ("@annually"), "@monthly", "@weekly", "@daily" ("@midnight") and "@hourly"
// are accepted too.
//
// The process-wide Scheduler runs every job on its own single thread, one job
// at a time; a run that is missed because an earlier job was still running is
// skipped, not caught up. Add, Start and Stop are safe to call from any thread.
#pragma once

#include <bitset>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry::cron {

using Clock = std::chrono::system_clock;

// A parsed schedule: the allowed values of each field.
struct Schedule {
  std::bitset<60> seconds;
  std::bitset<60> minutes;
  std::bitset<24> hours;
  std::bitset<32> days_of_month;  // bits 1-31
  std::bitset<13> months;         // bits 1-12
  std::bitset<7> days_of_week;    // 0 = Sunday
  bool any_day_of_month = false;  // the field was "*" or "?"
  bool any_day_of_week = false;
};

// The schedule of a text, or nullopt with `error` telling what is wrong.
std::optional<Schedule> Parse(std::string_view spec, std::string* error = nullptr);

// The first moment strictly after `from`, to the second, that the schedule
// names in local time; nullopt when it names none in the next ten years
// (such as February 30).
std::optional<Clock::time_point> NextRun(const Schedule& schedule, Clock::time_point from);
std::optional<Clock::time_point> NextRun(std::string_view spec, Clock::time_point from);

class Scheduler {
 public:
  static Scheduler& Instance();

  Scheduler();
  ~Scheduler();  // stops the thread
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Adds a job under a unique name. False, with the reason logged, for a bad
  // schedule or a name already in use. Jobs added after Start run too.
  bool Add(std::string_view spec, std::string_view name, std::function<void()> job);
  // Removes a job; false when no job has that name.
  bool Remove(std::string_view name);
  // The names of the jobs, in the order they were added.
  std::vector<std::string> Names() const;

  // Starts the scheduler's thread (once; later calls do nothing).
  void Start();
  // Stops the thread after the job now running, if any, has returned.
  void Stop();

 private:
  struct State;
  State* state_;
};

}  // namespace vantry::cron
