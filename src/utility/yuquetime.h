// The Yuque timestamp rule, shared by the synchronisation and the stored values.
//
// Accepted text: a date (year, month, day separated by "-", "/" or "."), an
// optional time (hours and minutes, optional seconds, optional fractional digits
// after "." or ","), separated from the date by "T" or a blank, and an optional
// zone: "Z", or a sign with hours and minutes ("+08:00", "+0800").
//
//   - A zone whose offset differs from the host's current offset converts the
//     value to UTC; the result carries UTC.
//   - A zone equal to the host's offset, or no zone, keeps the digits; the result
//     carries the host's zone.
//   - Fractional digits become nanoseconds (the first nine count).
//   - Any other text, or a date or time out of range, gives an absent time.
//
// So 2019-12-10T07:22:26.000Z is 07:22:26 UTC on a host at any offset.
// A pure function; safe for concurrent use.
#pragma once

#include <string_view>

#include "framework/value/time.h"

namespace vantry::utility {

Time ParseYuqueTime(std::string_view text);

}  // namespace vantry::utility
