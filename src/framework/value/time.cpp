/*
 * Implements Time, a Unix second count plus nanoseconds with a valid flag and a utc flag. The
 * constructors check calendar fields and convert through mktime (local) or timegm (UTC);
 * ParseLocal reads date text into FromLocal. Breakdown turns the instant back into calendar fields
 * in the zone the utc flag selects, and ToString and Format render those fields, Format by
 * single-letter codes with a backslash to emit a letter literally.
 */
#include "framework/value/time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vantry {

namespace {

constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

bool IsLeap(int y) {
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; February gets 29 in leap years.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

std::string Pad(int64_t v, int width) {
  char buf[32];
  // Zero-pads to at least width digits: Pad(7, 2) gives 07, Pad(2024, 2) stays 2024.
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
  return buf;
}

// ISO 8601 week number of a date (yearday 0-based, weekday 0 = Sunday).
int IsoWeek(int year, int yearday, int weekday) {
  // ISO weeks start on Monday, so Sunday counts as day 7. For 2021-01-01, a Friday, week = (0 + 1
  // - 5 + 10) / 7 = 0, so the date belongs to the previous year's last week.
  int iso_wday = weekday == 0 ? 7 : weekday;
  int week = (yearday + 1 - iso_wday + 10) / 7;
  if (week < 1) {
    // The last week of the previous year: 53 when that year ends on a Thursday,
    // or on a Friday in a leap year; else 52.
    int prev = year - 1;
    // For 2021-01-01, (5 - 1) % 7 = 4, a Thursday, so the result is 53.
    int dec31_wday = (iso_wday - (yearday + 1)) % 7;  // weekday of Dec 31 of prev year
    if (dec31_wday <= 0) dec31_wday += 7;
    bool long_year = dec31_wday == 4 || (dec31_wday == 5 && IsLeap(prev));
    return long_year ? 53 : 52;
  }
  int days_in_year = IsLeap(year) ? 366 : 365;
  if (week == 53) {
    // Week 53 exists only when Dec 31 is a Thursday, or a Friday in a leap year... otherwise it is
    // week 1.
    int dec31_wday = (iso_wday + (days_in_year - 1 - yearday)) % 7;
    if (dec31_wday == 0) dec31_wday = 7;
    // For 2024-12-31, a Tuesday in a leap year with yearday 365, week = (366 - 2 + 10) / 7 = 53
    // and Dec 31 is day 2, so the date is week 1.
    if (dec31_wday < 4) return 1;
  }
  return week;
}

std::string Offset(int32_t off, bool colon) {
  char sign = off < 0 ? '-' : '+';
  int a = off < 0 ? -off : off;
  // Seconds east of UTC as sign, hours and minutes: -18000 gives -0500, or -05:00 with the colon.
  return std::string(1, sign) + Pad(a / 3600, 2) + (colon ? ":" : "") + Pad((a % 3600) / 60, 2);
}

}  // namespace

Time Time::Now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  // Splits the nanosecond count since the epoch into whole seconds and the remainder.
  return FromUnix(ns / 1000000000, static_cast<int32_t>(ns % 1000000000));
}

Time Time::FromUnix(int64_t seconds, int32_t nanos) {
  Time t;
  t.valid = true;
  t.seconds = seconds;
  t.nanos = nanos;
  return t;
}

Time Time::Zero() {
  Time t = FromUtc(1, 1, 1);
  return t;
}

Time Time::FromLocal(int year, int month, int day, int hour, int minute, int second,
                     int32_t nanos) {
  // Out-of-range fields, such as February 30 or hour 24, give Time{} instead of reaching mktime;
  // second 60 is accepted.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
    return Time{};
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving time is in effect at that local time.
  tm.tm_isdst = -1;
  time_t s = mktime(&tm);
  return FromUnix(static_cast<int64_t>(s), nanos);
}

Time Time::FromUtc(int year, int month, int day, int hour, int minute, int second, int32_t nanos) {
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
    return Time{};
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, and utc makes Breakdown use gmtime_r so the same fields come
  // back.
  Time t = FromUnix(static_cast<int64_t>(timegm(&tm)), nanos);
  t.utc = true;
  return t;
}

Time Time::ParseLocal(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep = 0;
  std::string str(text);
  // n counts the fields read: a bare date gives 3, a date with time 7; "2024-03-05 " stops at 4
  // and gives Time{}.
  int n = std::sscanf(str.c_str(), "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &sep, &h, &mi, &s);
  if (n == 3) return FromLocal(y, mo, d);
  if (n == 7 && (sep == ' ' || sep == 'T')) {
    int32_t nanos = 0;
    // The search starts past the date part. "14:07:09.25" reads 25 as two digits, then scales to
    // 250000000 nanoseconds; digits past the ninth are ignored.
    auto dot = str.find('.', 10);
    if (dot != std::string::npos) {
      int digits = 0;
      for (size_t i = dot + 1;
           i < str.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(str[i]));
           ++i, ++digits)
        nanos = nanos * 10 + (str[i] - '0');
      for (; digits < 9 && digits > 0; ++digits) nanos *= 10;
    }
    return FromLocal(y, mo, d, h, mi, s, nanos);
  }
  return Time{};
}

Time::Fields Time::Breakdown() const {
  time_t s = static_cast<time_t>(seconds);
  std::tm tm{};
  if (utc)
    gmtime_r(&s, &tm);
  else
    localtime_r(&s, &tm);
  Fields f{};
  f.year = tm.tm_year + 1900;
  f.month = tm.tm_mon + 1;
  f.day = tm.tm_mday;
  f.hour = tm.tm_hour;
  f.minute = tm.tm_min;
  f.second = tm.tm_sec;
  f.weekday = tm.tm_wday;
  f.yearday = tm.tm_yday;
  // tm_gmtoff is the local offset in seconds east of UTC, daylight saving time included.
  f.offset = utc ? 0 : static_cast<int32_t>(tm.tm_gmtoff);
  f.zone = utc ? "UTC" : (tm.tm_zone ? tm.tm_zone : "");
  return f;
}

std::string Time::ToString() const {
  if (!valid) return "";
  Fields f = Breakdown();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return buf;
}

std::string Time::Format(std::string_view letters) const {
  if (!valid) return "";
  Fields f = Breakdown();
  std::string out;
  for (size_t i = 0; i < letters.size(); ++i) {
    char c = letters[i];
    if (c == '\\') {
      // A backslash emits the next letter literally, so "\Y" prints Y; a trailing backslash prints
      // nothing.
      if (i + 1 < letters.size()) out += letters[++i];
      continue;
    }
    // Twelve-hour clock: hour 0 gives 12, hour 13 gives 1.
    int h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
    switch (c) {
      case 'd':
        out += Pad(f.day, 2);
        break;
      case 'j':
        out += std::to_string(f.day);
        break;
      case 'D':
        out += std::string(kWeekdays[f.weekday]).substr(0, 3);
        break;
      case 'l':
        out += kWeekdays[f.weekday];
        break;
      case 'w':
        out += std::to_string(f.weekday);
        break;
      case 'N':
        out += std::to_string(f.weekday == 0 ? 7 : f.weekday);
        break;
      case 'S':
        out += f.day == 1 ? "st" : f.day == 2 ? "nd" : f.day == 3 ? "rd" : "th";
        break;
      case 'z':
        out += std::to_string(f.yearday);
        break;
      case 'W':
        out += std::to_string(IsoWeek(f.year, f.yearday, f.weekday));
        break;
      case 'F':
        out += kMonths[f.month - 1];
        break;
      case 'M':
        out += std::string(kMonths[f.month - 1]).substr(0, 3);
        break;
      case 'm':
        out += Pad(f.month, 2);
        break;
      case 'n':
        out += std::to_string(f.month);
        break;
      case 't':
        out += std::to_string(DaysInMonth(f.year, f.month));
        break;
      case 'Y':
        out += Pad(f.year, 4);
        break;
      case 'y':
        out += Pad(f.year % 100, 2);
        break;
      case 'a':
        out += f.hour < 12 ? "am" : "pm";
        break;
      case 'A':
        out += f.hour < 12 ? "AM" : "PM";
        break;
      case 'g':
        out += std::to_string(h12);
        break;
      case 'G':
        out += std::to_string(f.hour);
        break;
      case 'h':
        out += Pad(h12, 2);
        break;
      case 'H':
        out += Pad(f.hour, 2);
        break;
      case 'i':
        out += Pad(f.minute, 2);
        break;
      case 's':
        out += Pad(f.second, 2);
        break;
      case 'u':
        // Milliseconds from the sub-second nanoseconds, e.g. 250000000 gives 250.
        out += Pad(nanos / 1000000, 3);
        break;
      case 'U':
        out += std::to_string(seconds);
        break;
      case 'O':
        out += Offset(f.offset, false);
        break;
      case 'P':
        out += Offset(f.offset, true);
        break;
      case 'T':
        out += f.zone;
        break;
      case 'c':
        out += Pad(f.year, 4) + "-" + Pad(f.month, 2) + "-" + Pad(f.day, 2) + "T" + Pad(f.hour, 2) +
               ":" + Pad(f.minute, 2) + ":" + Pad(f.second, 2) + Offset(f.offset, true);
        break;
      case 'r':
        out += std::string(kWeekdays[f.weekday]).substr(0, 3) + ", " + Pad(f.day, 2) + " " +
               std::string(kMonths[f.month - 1]).substr(0, 3) + " " + Pad(f.year % 100, 2) + " " +
               Pad(f.hour, 2) + ":" + Pad(f.minute, 2) + " " + f.zone;
        break;
      default:
        // Any other character is copied, so "Y-m-d" gives 2024-03-05.
        out += c;
    }
  }
  return out;
}

}  // namespace vantry
