/*
 * Checks ParseYuqueTime under fixed host zones. Each test sets TZ through ZoneGuard, parses text,
 * and compares validity, the utc flag, the formatted digits, the Unix seconds and the nanoseconds.
 * Most accepted rows denote one instant, 2019-12-10 07:22:26 UTC. An offset equal to the host's
 * keeps the local digits and the host zone, any other offset is converted to UTC, and malformed or
 * out-of-range text must come back invalid.
 */
#include "utility/yuquetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace vantry::utility {
namespace {

// Runs a test body with the host's zone set to a POSIX TZ value.
class ZoneGuard {
 public:
  // Saves any existing TZ before overwriting it; tzset makes the C library reread TZ so later
  // local-time conversions see the new zone.
  explicit ZoneGuard(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Puts the saved TZ back, or unsets it when none existed, so the zone does not leak into later
  // tests.
  ~ZoneGuard() {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

struct Case {
  const char* text;
  bool utc;            // carries UTC (a foreign offset was converted)
  const char* digits;  // "Y-m-d H:i:s" in the zone the value carries
  int64_t unix;        // the instant
  int32_t nanos;
};

// 2019-12-10 07:22:26 UTC
constexpr int64_t kInstant = 1575962546;

TEST(YuqueTime, ReadsTimestampsOnAHostAtPlusEight) {
  // POSIX TZ signs are inverted: CST-8 is eight hours ahead of UTC, so the instant reads 15:22:26
  // locally.
  ZoneGuard zone("CST-8");
  // Traced: 02:22:26-05:00 plus five hours and 10:52:26+0330 minus 3h30 both give 07:22:26 UTC;
  // the date-only row is local midnight, which is 15:22:26 before the instant.
  const Case cases[] = {
      {"2019-12-10T07:22:26.000Z", true, "2019-12-10 07:22:26", kInstant, 0},
      {"2019-12-10T07:22:26Z", true, "2019-12-10 07:22:26", kInstant, 0},
      {"2019-12-10T07:22:26z", true, "2019-12-10 07:22:26", kInstant, 0},
      {"2019-12-10T02:22:26-05:00", true, "2019-12-10 07:22:26", kInstant, 0},
      {"2019-12-10T10:52:26+0330", true, "2019-12-10 07:22:26", kInstant, 0},
      {"2019-12-10 07:22:26 +00:00", true, "2019-12-10 07:22:26", kInstant, 0},
      // The host's own offset keeps the digits and the host's zone.
      {"2019-12-10T15:22:26+08:00", false, "2019-12-10 15:22:26", kInstant, 0},
      {"2019-12-10T15:22:26+0800", false, "2019-12-10 15:22:26", kInstant, 0},
      // No zone: local digits.
      {"2019-12-10 15:22:26", false, "2019-12-10 15:22:26", kInstant, 0},
      {"2019/12/10 15:22", false, "2019-12-10 15:22:00", kInstant - 26, 0},
      {"2019.12.10", false, "2019-12-10 00:00:00", kInstant - 15 * 3600 - 22 * 60 - 26, 0},
      {"2019-1-2T03:04:05Z", true, "2019-01-02 03:04:05", 1546398245, 0},
      // Fractions become nanoseconds; only the first nine digits count.
      {"2019-12-10T07:22:26.5Z", true, "2019-12-10 07:22:26", kInstant, 500000000},
      {"2019-12-10T07:22:26,25Z", true, "2019-12-10 07:22:26", kInstant, 250000000},
      {"2019-12-10T07:22:26.123456789987Z", true, "2019-12-10 07:22:26", kInstant, 123456789},
      {"2020-02-29T23:59:59Z", true, "2020-02-29 23:59:59", 1583020799, 0},
  };
  // ASSERT_TRUE returns from the whole test, so one invalid row skips all later rows; SCOPED_TRACE
  // tags each failure with its input.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Time t = ParseYuqueTime(c.text);
    ASSERT_TRUE(t.valid);
    EXPECT_EQ(t.utc, c.utc);
    EXPECT_EQ(t.ToString(), c.digits);
    EXPECT_EQ(t.seconds, c.unix);
    EXPECT_EQ(t.nanos, c.nanos);
  }
}

TEST(YuqueTime, YuqueUtcStampKeepsItsDigitsOnAUtcHost) {
  ZoneGuard zone("UTC0");
  Time t = ParseYuqueTime("2019-12-10T07:22:26.000Z");
  ASSERT_TRUE(t.valid);
  EXPECT_FALSE(t.utc);  // Z is the host's own offset here: the host's zone
  EXPECT_EQ(t.seconds, kInstant);
  EXPECT_EQ(t.ToString(), "2019-12-10 07:22:26");
}

TEST(YuqueTime, TextThatIsNotATimestampIsAbsent) {
  // Rows cover missing fields, two-digit years, month-first order, out-of-range parts including
  // February 30, offsets of 24 hours or 61 minutes, zone names, one-digit offsets, bad separators,
  // empty fractions, trailing text and fullwidth digits.
  ZoneGuard zone("CST-8");
  for (const char* text : {"",
                           " ",
                           "yesterday",
                           "2019-12",
                           "19-12-10",
                           "12/10/2019",
                           "2019-13-01",
                           "2019-00-10",
                           "2019-02-30",
                           "2019-12-32",
                           "2019-12-10T25:00:00Z",
                           "2019-12-10T07:60:00Z",
                           "2019-12-10T07:22:26+24:00",
                           "2019-12-10T07:22:26+08:61",
                           "2019-12-10T07:22:26 UTC",
                           "2019-12-10T07:22:26+8",
                           "2019-12-10X07:22:26",
                           "2019-12-10T07:22:26.Z",
                           "2019-12-10T07:22:26Zjunk",
                           "２０１９-12-10"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseYuqueTime(text).valid);
  }
}

}  // namespace
}  // namespace vantry::utility
