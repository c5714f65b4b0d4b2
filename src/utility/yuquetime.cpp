/*
 * Parses a Yuque timestamp with one anchored regular expression and turns the captured digit
 * groups into a Time. Time parts that are absent capture empty text, which ToNumber reads as 0, so
 * a bare date gives midnight. A zone that differs from the host's offset goes through FromUtc and
 * is then shifted. Otherwise the digits are read as local time.
 */
#include "utility/yuquetime.h"

#include <re2/re2.h>

#include <string>

namespace vantry::utility {
namespace {

// Groups: year, month, day, hour, minute, second, fraction, zone.
const RE2& TimestampPattern() {
  static const RE2 pattern(R"(^\s*(\d{4})[-/.](\d{1,2})[-/.](\d{1,2}))"
                           R"((?:[Tt ](\d{1,2}):(\d{2})(?::(\d{2}))?(?:[.,](\d+))?)?)"
                           R"(\s*([Zz]|[+-]\d{2}:?\d{2})?\s*$)");
  return pattern;
}

int ToNumber(const std::string& digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// Only the first nine digits count, and fewer are padded with zeros: "5" gives 500000000 and "123"
// gives 123000000.
int32_t FractionToNanos(const std::string& digits) {
  int32_t nanos = 0;
  int used = 0;
  for (; used < 9 && used < static_cast<int>(digits.size()); ++used)
    nanos = nanos * 10 + (digits[used] - '0');
  for (; used < 9; ++used) nanos *= 10;
  return nanos;
}

// Seconds east of UTC of "Z", "+08:00", "-0530".
int32_t ZoneOffset(const std::string& zone) {
  if (zone == "Z" || zone == "z") return 0;
  int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
  // A colon after the hours moves the minutes one place, so "+05:30" and "+0530" both give 19800.
  size_t m = zone[3] == ':' ? 4 : 3;
  int minutes = (zone[m] - '0') * 10 + (zone[m + 1] - '0');
  int32_t offset = hours * 3600 + minutes * 60;
  return zone[0] == '-' ? -offset : offset;
}

}  // namespace

Time ParseYuqueTime(std::string_view text) {
  std::string year, month, day, hour, minute, second, fraction, zone;
  if (!RE2::FullMatch(text, TimestampPattern(), &year, &month, &day, &hour, &minute, &second,
                      &fraction, &zone))
    return Time{};
  int y = ToNumber(year), mo = ToNumber(month), d = ToNumber(day);
  int h = ToNumber(hour), mi = ToNumber(minute), s = ToNumber(second);
  int32_t nanos = FractionToNanos(fraction);
  if (!zone.empty()) {
    // Sizes 5 and 6 are the signed forms, so "Z" skips this check.
    if ((zone.size() == 5 || zone.size() == 6) &&
        (ToNumber(zone.substr(1, 2)) > 23 || ToNumber(zone.substr(zone.size() - 2)) > 59))
      return Time{};
    int32_t offset = ZoneOffset(zone);
    // The host offset used here is the one at the current moment, not at the parsed date. On a UTC
    // host, 15:22:26+08:00 is built as 15:22:26 UTC and then has 28800 seconds taken off, giving
    // 07:22:26 UTC.
    if (offset != Time::Now().Breakdown().offset) {
      Time t = Time::FromUtc(y, mo, d, h, mi, s, nanos);
      if (!t.valid) return t;
      t.seconds -= offset;
      t.utc = true;
      return t;
    }
  }
  return Time::FromLocal(y, mo, d, h, mi, s, nanos);
}

}  // namespace vantry::utility
