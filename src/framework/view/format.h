// The printing functions of the template language: print, println and printf
// with the standard verbs, flags, width and precision, and the quoting used by
// %q and by error messages. Values print as templates print them
// (ToDisplayString); the verbs give the other forms. Pure functions.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "framework/value/value.h"

namespace vantry::view::internal {

// Operands in their default form; a blank between two operands when neither
// is a text.
std::string Sprint(std::span<const Value> args);
// Operands in their default form, always separated by blanks, then a newline.
std::string Sprintln(std::span<const Value> args);
// `format` with its verbs (%v %s %q %d %x %X %o %O %b %c %U %e %E %f %F %g %G
// %t %T %%, flags "+-# 0", width, precision, '*' and argument indexes [n])
// applied to `args`. Mismatches are written into the text (%!d(string=x),
// %!s(MISSING), %!(EXTRA int=1)), never thrown.
std::string Sprintf(std::string_view format, std::span<const Value> args);

// The name of a value's type as the language's messages show it ("int",
// "string", "float64", "[]interface {}", "time.Time", "*Doc", …).
std::string TypeName(const Value& v);

// A double-quoted literal with escapes; `ascii_only` escapes every non-ASCII
// code point as well.
std::string GoQuote(std::string_view s, bool ascii_only = false);
// A single-quoted character literal.
std::string GoQuoteRune(char32_t r, bool ascii_only = false);
// "U+003D '='": how lexical errors name a character.
std::string QuoteRuneForError(char c);

// The literal `text` (a "quoted" or `raw` token) unquoted, or false when it is
// not a valid literal.
bool Unquote(std::string_view text, std::string* out);
// The value of a character literal such as 'a' or '\n'; false when invalid.
bool UnquoteRune(std::string_view text, char32_t* out);

}  // namespace vantry::view::internal
