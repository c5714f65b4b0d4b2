// Number literals of the template language: decimal, hexadecimal (0x), octal
// (0o or a leading 0) and binary (0b) integers with '_' separators, decimal and
// hexadecimal floating-point numbers with exponents, and character constants.
// An integer literal gives an Int; a literal with '.', an exponent or a 'p'
// gives a Float; a character constant gives its code point as an Int.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/value/value.h"

namespace vantry::view::internal {

// The value of a number token (or of a character constant when `is_char`);
// nullopt with `error` set when the literal is not valid.
std::optional<Value> ParseNumber(std::string_view text, bool is_char, std::string* error);

}  // namespace vantry::view::internal
