// The text functions the engine adds for every template: text, htmlencode,
// htmldecode, url, urlencode, urldecode, date, substr, strlimit, replace,
// compare, hidestr, highlight, toupper, tolower and nl2br. Text arguments may
// also be numbers or booleans (written as they print) or nil (the empty text);
// other kinds are errors. Positions and lengths count characters (code points).
// Pure functions; they throw ValueError on bad arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "framework/value/value.h"

namespace vantry::view::internal {

Value FuncText(std::span<const Value> args);
Value FuncHtmlEncode(std::span<const Value> args);
Value FuncHtmlDecode(std::span<const Value> args);
Value FuncUrlEncode(std::span<const Value> args);
Value FuncUrlDecode(std::span<const Value> args);
Value FuncDate(std::span<const Value> args);
Value FuncSubstr(std::span<const Value> args);
Value FuncStrLimit(std::span<const Value> args);
Value FuncReplace(std::span<const Value> args);
Value FuncCompare(std::span<const Value> args);
Value FuncHideStr(std::span<const Value> args);
Value FuncHighlight(std::span<const Value> args);
Value FuncToUpper(std::span<const Value> args);
Value FuncToLower(std::span<const Value> args);
Value FuncNl2Br(std::span<const Value> args);

// Helpers shared with the built-ins.
std::string TextArg(const Value& v);
int64_t IntArg(const Value& v);
// The time of a stamp read like datetimeFormat: 0 is the zero time; a positive
// stamp is multiplied by 10 until it reaches 10^18 and read as nanoseconds (so
// seconds, milliseconds and microseconds all work); a negative stamp is read as
// seconds before 1970.
Time StampToTime(int64_t stamp);

}  // namespace vantry::view::internal
