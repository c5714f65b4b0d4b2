// Parsing of six-field schedules and the computation of their next run.
#include <array>
#include <cctype>
#include <ctime>

#include "framework/cron/cron.h"

namespace vantry::cron {
namespace {

// The range and the names of one field.
struct FieldInfo {
  const char* what;
  int min, max;                        // day of week parses up to 7 (Sunday again)
  // names[i] stands for min + i, so JAN is 1 and SUN is 0.
  const char* const* names = nullptr;  // three-letter names for min, min+1, …
  int name_count = 0;
  bool question_mark = false;  // "?" allowed
};

constexpr const char* kMonthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kDayNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

constexpr std::array<FieldInfo, 6> kFields = {{
    {"seconds", 0, 59},
    {"minutes", 0, 59},
    {"hours", 0, 23},
    {"day of month", 1, 31, nullptr, 0, true},
    {"month", 1, 12, kMonthNames, 12},
    {"day of week", 0, 7, kDayNames, 7, true},
}};

bool IsDigits(std::string_view s) {
  // At most four digits keeps stoi well inside int; longer numbers are refused like non-numbers.
  if (s.empty() || s.size() > 4) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool ParseNumber(std::string_view s, const FieldInfo& field, int* out) {
  if (IsDigits(s)) {
    *out = std::stoi(std::string(s));
    return *out >= field.min && *out <= field.max;
  }
  // Names compare case-insensitively and only at exactly three letters: "jan" and "Jan" give 1,
  // while "JANUARY" matches nothing.
  for (int i = 0; i < field.name_count; ++i) {
    const std::string_view name = field.names[i];
    if (s.size() != 3) break;
    bool same = true;
    for (int k = 0; k < 3; ++k) {
      same = same && std::toupper(static_cast<unsigned char>(s[k])) == name[k];
    }
    if (same) {
      *out = field.min + i;
      return true;
    }
  }
  return false;
}

// Sets the allowed values of one field in `bits` (index = value).
template <size_t N>
bool ParseField(std::string_view text, const FieldInfo& field, std::bitset<N>& bits,
                std::string* error) {
  auto fail = [&](std::string_view why) {
    if (error != nullptr) {
      *error = "bad " + std::string(field.what) + " field \"" + std::string(text) +
               "\": " + std::string(why);
    }
    return false;
  };
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string_view item =
        text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    // Splitting at commas yields an empty item for "1,,2", a leading comma or a trailing one, and
    // each is refused.
    if (item.empty()) return fail("empty list item");

    std::string_view range = item;
    int step = 1;
    bool stepped = false;
    // A step applies to the range before the slash and must be from 1 to the field's max: "1-10/3"
    // sets 1, 4, 7 and 10.
    if (const size_t slash = item.find('/'); slash != std::string_view::npos) {
      range = item.substr(0, slash);
      const std::string_view step_text = item.substr(slash + 1);
      if (!IsDigits(step_text) || (step = std::stoi(std::string(step_text))) < 1 ||
          step > field.max) {
        return fail("the step must be a number from 1 to " + std::to_string(field.max));
      }
      stepped = true;
    }
    int low, high;
    // "?" counts only in the two day fields; elsewhere it falls to ParseNumber and is refused.
    if (range == "*" || (range == "?" && field.question_mark)) {
      low = field.min;
      high = field.max == 7 ? 6 : field.max;  // "*" of day of week: Sunday once
    } else if (const size_t dash = range.find('-'); dash != std::string_view::npos) {
      if (!ParseNumber(range.substr(0, dash), field, &low) ||
          !ParseNumber(range.substr(dash + 1), field, &high)) {
        return fail("a value is outside " + std::to_string(field.min) + "-" +
                    std::to_string(field.max));
      }
      // Ranges never wrap: "22-2" for hours is refused rather than read as 22 through 2.
      if (low > high) return fail("a range must not go downward");
    } else {
      if (!ParseNumber(range, field, &low)) {
        return fail("a value is outside " + std::to_string(field.min) + "-" +
                    std::to_string(field.max));
      }
      // A lone value with a step runs to the end of the field: "5/20" in minutes gives 5, 25 and
      // 45; day of week stops at 6 so Sunday is not set twice.
      high = stepped ? (field.max == 7 ? 6 : field.max) : low;
    }
    for (int v = low; v <= high; v += step) bits.set(v);
  }
  return true;
}

// Each expansion puts seconds first; an unknown name yields an empty view, which Parse reports as
// an unknown schedule.
std::string_view Shorthand(std::string_view spec) {
  if (spec == "@yearly" || spec == "@annually") return "0 0 0 1 1 *";
  if (spec == "@monthly") return "0 0 0 1 * *";
  if (spec == "@weekly") return "0 0 0 * * 0";
  if (spec == "@daily" || spec == "@midnight") return "0 0 0 * * *";
  if (spec == "@hourly") return "0 0 * * * *";
  return "";
}

// An unrestricted day field has all its bits set, so requiring both reduces to the restricted one;
// with both restricted, "0 0 0 13 * 5" runs on the 13th and on every Friday.
bool DayMatches(const Schedule& s, const std::tm& tm) {
  const bool by_month = s.days_of_month.test(tm.tm_mday);
  const bool by_week = s.days_of_week.test(tm.tm_wday);
  if (s.any_day_of_month || s.any_day_of_week) return by_month && by_week;
  return by_month || by_week;
}

}  // namespace

std::optional<Schedule> Parse(std::string_view spec, std::string* error) {
  std::string_view text = spec;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  if (text.starts_with('@')) {
    const std::string_view expanded = Shorthand(text);
    if (expanded.empty()) {
      if (error != nullptr) *error = "unknown schedule \"" + std::string(text) + "\"";
      return std::nullopt;
    }
    text = expanded;
  }

  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t begin = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > begin) fields.push_back(text.substr(begin, i - begin));
  }
  if (fields.size() != 6) {
    if (error != nullptr) {
      *error =
          "a schedule has six fields (seconds minutes hours day-of-month month "
          "day-of-week), \"" +
          std::string(spec) + "\" has " + std::to_string(fields.size());
    }
    return std::nullopt;
  }

  Schedule s;
  // The range of day of week holds 7 while parsing, folded onto Sunday.
  std::bitset<8> week;
  if (!ParseField(fields[0], kFields[0], s.seconds, error) ||
      !ParseField(fields[1], kFields[1], s.minutes, error) ||
      !ParseField(fields[2], kFields[2], s.hours, error) ||
      !ParseField(fields[3], kFields[3], s.days_of_month, error) ||
      !ParseField(fields[4], kFields[4], s.months, error) ||
      !ParseField(fields[5], kFields[5], week, error)) {
    return std::nullopt;
  }
  for (int d = 0; d < 7; ++d) s.days_of_week.set(d, week.test(d));
  if (week.test(7)) s.days_of_week.set(0);
  s.any_day_of_month = fields[3].starts_with('*') || fields[3].starts_with('?');
  s.any_day_of_week = fields[5].starts_with('*') || fields[5].starts_with('?');
  return s;
}

std::optional<Clock::time_point> NextRun(const Schedule& s, Clock::time_point from) {
  std::time_t t = Clock::to_time_t(from);
  if (Clock::from_time_t(t) > from) --t;  // to_time_t may round up
  // The whole second not after from, plus one, is the first candidate strictly after it: from
  // 10:00:00.4 or from exactly 10:00:00 the search starts at 10:00:01.
  ++t;
  // Ten years of 366 days bounds the search, so a schedule naming no real date ends the loop with
  // nullopt.
  const std::time_t limit = t + std::time_t{10} * 366 * 24 * 3600;

  // Moves to the local wall-clock time `tm` (normalised by mktime), never
  // backward; keeps the daylight-saving flag when asked to (steps inside an
  // hour), lets the library decide otherwise.
  auto move_to = [&t](std::tm tm, bool keep_dst) {
    if (!keep_dst) tm.tm_isdst = -1;
    const std::time_t next = std::mktime(&tm);
    // When mktime fails or lands at or before t, for instance around a daylight-saving change, the
    // search moves on one second so the loop still progresses.
    t = (next != -1 && next > t) ? next : t + 1;
  };

  while (t <= limit) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // Each pass fixes the coarsest mismatched field and jumps to the start of its next unit;
    // mktime carries overflow, so month 12 becomes January of the next year and day 32 the first
    // of the next month.
    if (!s.months.test(tm.tm_mon + 1)) {
      tm.tm_mon += 1;
      tm.tm_mday = 1;
      tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
      move_to(tm, false);
    } else if (!DayMatches(s, tm)) {
      tm.tm_mday += 1;
      tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
      move_to(tm, false);
    } else if (!s.hours.test(tm.tm_hour)) {
      tm.tm_hour += 1;
      tm.tm_min = tm.tm_sec = 0;
      move_to(tm, false);
    } else if (!s.minutes.test(tm.tm_min)) {
      tm.tm_min += 1;
      tm.tm_sec = 0;
      move_to(tm, true);
    } else if (!s.seconds.test(tm.tm_sec)) {
      ++t;
    } else {
      return Clock::from_time_t(t);
    }
  }
  return std::nullopt;
}

std::optional<Clock::time_point> NextRun(std::string_view spec, Clock::time_point from) {
  const auto schedule = Parse(spec);
  // A bad schedule and one that never runs both give nullopt here, since Parse is called without
  // an error text.
  if (!schedule) return std::nullopt;
  return NextRun(*schedule, from);
}

}  // namespace vantry::cron
