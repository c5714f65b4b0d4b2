// A nullable point in time that remembers the zone it is shown in.
//
// Stored content keeps "Y-m-d H:i:s" wall-clock digits; a value read from the
// database carries the host's local zone, a Yuque time with a foreign offset is
// converted to UTC and carries UTC. `valid == false` is an absent time (NULL).
// Local time is the host's zone; the TZ environment variable is honoured.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantry {

struct Time {
  bool valid = false;   // false: absent (NULL in the database, null in JSON)
  int64_t seconds = 0;  // Unix time, seconds
  int32_t nanos = 0;    // 0 … 999,999,999
  bool utc = false;     // shown in UTC; otherwise in the host's local zone

  // The current time, local zone.
  static Time Now();
  // Unix time in the local zone.
  static Time FromUnix(int64_t seconds, int32_t nanos = 0);
  // The zero time of the date letters: year 1, January 1, 00:00:00 (local digits).
  static Time Zero();
  // Wall-clock fields read in the local zone (month 1-12). Absent when invalid.
  static Time FromLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int32_t nanos = 0);
  // Wall-clock fields read in UTC.
  static Time FromUtc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int32_t nanos = 0);
  // "Y-m-d H:i:s" (also "Y-m-d" alone, or a 'T' separator, fractions allowed) read
  // as local digits; absent when the text does not have that form.
  static Time ParseLocal(std::string_view text);

  // Broken-down wall clock of this value in its zone.
  struct Fields {
    int year, month, day, hour, minute, second;
    int weekday;       // 0 = Sunday
    int yearday;       // 0-based
    int32_t offset;    // seconds east of UTC
    std::string zone;  // abbreviation, such as "UTC" or "CST"
  };
  Fields Breakdown() const;

  // "Y-m-d H:i:s"; empty text when absent.
  std::string ToString() const;
  // Formatted with the date letters (d j D l w N S z W F M m n t Y y a A g G h H
  // i s u U O P T c r; a backslash copies the next character). Absent: empty.
  std::string Format(std::string_view letters) const;

  bool IsZero() const { return !valid; }
  friend bool operator==(const Time& a, const Time& b) {
    return a.valid == b.valid && (!a.valid || (a.seconds == b.seconds && a.nanos == b.nanos));
  }
};

}  // namespace vantry
