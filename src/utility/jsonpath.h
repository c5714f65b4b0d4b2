// Reading a decoded JSON answer by dotted path ("data.book.slug", "data.3.slug")
// with the conversions every Yuque answer and webhook body is read with:
//
//   - a missing (or null) value reads as empty text, as 0, or as an absent time;
//   - numbers read as integers truncated toward zero; a text holding a decimal
//     number reads as that number;
//   - times follow the Yuque timestamp rule of utility/yuquetime.h.
//
// Pure functions over an immutable Value; safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/value/value.h"

namespace vantry::utility {

// Text of a JSON value: texts as they are, integers in decimal, other numbers in
// their shortest form, booleans "true"/"false", null "", arrays and objects as
// compact JSON.
std::string JsonText(const Value& v);
// Integer of a JSON value: integers as they are, other numbers truncated toward
// zero (0 when not finite or out of range), texts holding a decimal number as
// that number, true 1, everything else 0.
int64_t JsonInt(const Value& v);

std::string PathString(const Value& root, std::string_view path);
int64_t PathInt(const Value& root, std::string_view path);
// A text at the path read by the Yuque timestamp rule; absent otherwise.
Time PathTime(const Value& root, std::string_view path);
// Elements of the value at the path: the length of an array, 0 for a missing or
// null value, 1 for any other single value.
size_t PathCount(const Value& root, std::string_view path);

}  // namespace vantry::utility
