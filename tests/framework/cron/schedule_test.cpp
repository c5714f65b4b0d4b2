// Six-field schedules: parsing and the next run in local time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "framework/cron/cron.h"

namespace vantry::cron {
namespace {

// Runs a test body in the given time zone and restores the previous one.
class ZoneGuard {
 public:
  // `std::optional` separates "TZ was unset" from "TZ was empty". `tzset` makes `mktime` and
  // `localtime_r` use the new zone at once.
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Restores the exact earlier state, unsetting TZ if it had no value, then calls `tzset` again.
  ~ZoneGuard() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Builds a time point from local calendar fields. Year and month are converted to `std::tm`'s
// 1900-based and zero-based forms. `tm_isdst = -1` lets `mktime` decide whether summer time
// applies, which the Berlin cases rely on.
Clock::time_point Local(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&tm));
}

// Renders in local time with the weekday, so each expected string checks the day of week too. No
// next run is shown as "never".
std::string Show(std::optional<Clock::time_point> t) {
  if (!t) return "never";
  const std::time_t secs = Clock::to_time_t(*t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %a", &tm);
  return text;
}

TEST(ScheduleTest, NextRun) {
  ZoneGuard zone("UTC");
  struct Case {
    std::string spec;
    Clock::time_point from;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"0 0 0 * * *", Local(2021, 3, 4, 15, 6, 7), "2021-03-05 00:00:00 Fri"},
      {"0 0 0 * * *", Local(2021, 3, 5, 0, 0, 0), "2021-03-06 00:00:00 Sat"},  // strictly after
      {"0 0 0 * * *", Local(2021, 12, 31, 23, 59, 59), "2022-01-01 00:00:00 Sat"},
      {"*/15 * * * * *", Local(2021, 3, 4, 10, 0, 7), "2021-03-04 10:00:15 Thu"},
      {"* * * * * *", Local(2021, 3, 4, 10, 0, 7), "2021-03-04 10:00:08 Thu"},
      {"30 5-10/5 * * * *", Local(2021, 3, 4, 10, 6, 0), "2021-03-04 10:10:30 Thu"},
      {"0 30 9 * * MON-FRI", Local(2021, 3, 6, 12, 0, 0), "2021-03-08 09:30:00 Mon"},
      {"0 0 0 * * 7", Local(2021, 3, 4, 0, 0, 0), "2021-03-07 00:00:00 Sun"},
      {"0 0 0 * * sun", Local(2021, 3, 4, 0, 0, 0), "2021-03-07 00:00:00 Sun"},
      {"0 0 12 1,15 * *", Local(2021, 3, 2, 0, 0, 0), "2021-03-15 12:00:00 Mon"},
      // Both day fields restricted: either one qualifies.
      {"0 0 12 20 * 1", Local(2021, 3, 2, 0, 0, 0), "2021-03-08 12:00:00 Mon"},
      // Only the day of month restricted: weekdays do not widen it.
      {"0 0 12 20 * ?", Local(2021, 3, 2, 0, 0, 0), "2021-03-20 12:00:00 Sat"},
      {"0 0 0 1 JAN,jul *", Local(2021, 3, 4, 0, 0, 0), "2021-07-01 00:00:00 Thu"},
      {"0 0 0 29 2 *", Local(2021, 3, 1, 0, 0, 0), "2024-02-29 00:00:00 Thu"},
      {"0 0 0 30 2 *", Local(2021, 3, 1, 0, 0, 0), "never"},
      {"0 0 0 31 * *", Local(2021, 4, 1, 0, 0, 0), "2021-05-31 00:00:00 Mon"},
      {"@hourly", Local(2021, 3, 4, 10, 0, 7), "2021-03-04 11:00:00 Thu"},
      {"@daily", Local(2021, 3, 4, 10, 0, 7), "2021-03-05 00:00:00 Fri"},
      {"@weekly", Local(2021, 3, 4, 10, 0, 7), "2021-03-07 00:00:00 Sun"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(NextRun(c.spec, c.from)), c.want) << c.spec;
}

TEST(ScheduleTest, DaylightSavingChanges) {
  // Berlin is used because both changes fall on known 2021 dates.
  ZoneGuard zone("Europe/Berlin");
  // 2021-03-28: 02:00 jumps to 03:00. 2021-10-31: 03:00 falls back to 02:00.
  struct Case {
    std::string spec;
    Clock::time_point from;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"0 0 0 * * *", Local(2021, 3, 27, 12, 0, 0), "2021-03-28 00:00:00 Sun"},
      {"0 0 0 * * *", Local(2021, 3, 28, 12, 0, 0), "2021-03-29 00:00:00 Mon"},
      {"0 0 3 * * *", Local(2021, 3, 28, 1, 0, 0), "2021-03-28 03:00:00 Sun"},
      // 02:30 does not exist that day: the next one is a day later.
      {"0 30 2 * * *", Local(2021, 3, 28, 1, 0, 0), "2021-03-29 02:30:00 Mon"},
      {"0 0 0 * * *", Local(2021, 10, 30, 12, 0, 0), "2021-10-31 00:00:00 Sun"},
      {"0 0 4 * * *", Local(2021, 10, 31, 1, 0, 0), "2021-10-31 04:00:00 Sun"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(NextRun(c.spec, c.from)), c.want) << c.spec;

  // The fall-back hour does not trap the search: every answer moves forward.
  auto t = Local(2021, 10, 31, 0, 0, 0);
  // Three hundred one-minute steps from local midnight pass through the repeated 02:00-03:00 hour.
  // Each result must be later than the last, or the loop would stall.
  for (int i = 0; i < 300; ++i) {
    const auto next = NextRun("0 */1 * * * *", t);
    ASSERT_TRUE(next.has_value());
    ASSERT_GT(*next, t);
    t = *next;
  }
}

TEST(ScheduleTest, BadSchedulesAreRefusedWithAReason) {
  struct Case {
    std::string spec;
    std::string reason;
  };
  // Each refusal names its cause. Field counts give the number found. Out-of-range or non-numeric
  // values name the field. A zero step, a downward range and an empty list item are named. "?" is
  // refused in the seconds field, and an unknown "@" name is called unknown.
  const std::vector<Case> cases = {
      {"", "six fields"},
      {"0 0 0 * *", "has 5"},
      {"0 0 0 * * * *", "has 7"},
      {"60 * * * * *", "seconds"},
      {"* 60 * * * *", "minutes"},
      {"* * 24 * * *", "hours"},
      {"* * * 0 * *", "day of month"},
      {"* * * * 13 *", "month"},
      {"* * * * * 8", "day of week"},
      {"*/0 * * * * *", "step"},
      {"10-5 * * * * *", "downward"},
      {"a * * * * *", "seconds"},
      {"1,,2 * * * * *", "empty"},
      {"? * * * * *", "seconds"},
      {"@sometimes", "unknown"},
  };
  for (const auto& c : cases) {
    std::string error;
    // `Parse` returns nothing and fills `error`.
    EXPECT_FALSE(Parse(c.spec, &error).has_value()) << c.spec;
    EXPECT_THAT(error, ::testing::HasSubstr(c.reason)) << c.spec;
  }
}

}  // namespace
}  // namespace vantry::cron
