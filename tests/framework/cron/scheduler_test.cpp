// The scheduler's thread: jobs run on their schedule, one failing job does not
// stop the others, names are unique.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/cron/cron.h"
#include "framework/log/log.h"

namespace vantry::cron {
namespace {

class SchedulerTest : public ::testing::Test {
 protected:
  // Job failures are logged, so stdout is silenced to keep test output readable.
  void SetUp() override { log::Logger::Instance().SetStdout(false); }
};

// The throwing job shares the one-second schedule. Reaching two runs of the other job shows an
// exception neither stops the thread nor skips other jobs.
TEST_F(SchedulerTest, RunsJobsOnItsOwnThread) {
  Scheduler scheduler;
  std::mutex mutex;
  std::condition_variable ran;
  int runs = 0;
  std::thread::id job_thread;
  ASSERT_TRUE(scheduler.Add("* * * * * *", "every second", [&] {
    std::lock_guard lock(mutex);
    ++runs;
    job_thread = std::this_thread::get_id();
    ran.notify_all();
  }));
  ASSERT_TRUE(scheduler.Add("* * * * * *", "throws", [] { throw std::runtime_error("bad job"); }));
  scheduler.Start();
  {
    std::unique_lock lock(mutex);
    // Generous bound: two runs need about two seconds.
    ASSERT_TRUE(ran.wait_for(lock, std::chrono::seconds(10), [&] { return runs >= 2; }));
    // Jobs run on the scheduler's thread, not the caller's.
    EXPECT_NE(job_thread, std::this_thread::get_id());
  }
  scheduler.Stop();
  const int after_stop = runs;
  // Waiting 1.2 s, longer than the one-second interval, shows no run happens after `Stop` has
  // returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  std::lock_guard lock(mutex);
  EXPECT_EQ(runs, after_stop);
}

TEST_F(SchedulerTest, JobsAddedAfterStartRun) {
  Scheduler scheduler;
  scheduler.Start();
  std::atomic<bool> ran{false};
  // A job added after `Start` is picked up without a restart. The loop waits up to ten seconds for
  // it.
  ASSERT_TRUE(scheduler.Add("* * * * * *", "late", [&] { ran = true; }));
  for (int i = 0; i < 100 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(ran);
}

TEST_F(SchedulerTest, NamesAreUniqueAndSchedulesChecked) {
  std::vector<std::string> logged;
  // `Add` logs on the calling thread and the scheduler is never started, so the vector needs no
  // lock. The sink is cleared before `logged` is read.
  log::Logger::Instance().SetSink([&](std::string_view line) { logged.emplace_back(line); });
  Scheduler scheduler;
  EXPECT_TRUE(scheduler.Add("0 0 0 * * *", "DayUpdate", [] {}));
  // A second job with an existing name is refused even with another schedule, and the first is
  // kept.
  EXPECT_FALSE(scheduler.Add("0 0 1 * * *", "DayUpdate", [] {}));
  EXPECT_FALSE(scheduler.Add("0 0 0 * *", "Broken", [] {}));
  EXPECT_EQ(scheduler.Names(), std::vector<std::string>{"DayUpdate"});
  EXPECT_TRUE(scheduler.Remove("DayUpdate"));
  EXPECT_FALSE(scheduler.Remove("DayUpdate"));
  EXPECT_TRUE(scheduler.Names().empty());
  log::Logger::Instance().SetSink(nullptr);
  // One line for the duplicate name and one carrying the parse reason for the broken schedule.
  // `Remove` of an absent name returns false without logging.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("DayUpdate"), std::string::npos);
  EXPECT_NE(logged[1].find("six fields"), std::string::npos);
}

}  // namespace
}  // namespace vantry::cron
