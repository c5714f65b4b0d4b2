// The functions every template has without registering anything: the standard
// ones of the language (and, or, not, len, index, slice, print, printf,
// println, html, js, urlquery, call, eq, ne, lt, le, gt, ge) and the ones the
// engine adds (include, text, htmlencode, htmldecode, url, urlencode,
// urldecode, date, substr, strlimit, replace, compare, hidestr, highlight,
// toupper, tolower, nl2br).
//
// Plain functions take evaluated arguments and throw ValueError when they
// cannot do what was asked; and/or (which evaluate lazily) and include (which
// renders another file) are carried out by the executor. Immutable, shared.
#pragma once

#include <span>
#include <string_view>

#include "framework/value/value.h"

namespace vantry::view::internal {

enum class BuiltinKind { Plain, And, Or, Include };

using BuiltinFn = Value (*)(std::span<const Value> args);

struct Builtin {
  std::string_view name;
  int min_args;
  int max_args;  // -1: no upper limit
  BuiltinKind kind;
  BuiltinFn fn;  // Plain only
};

// nullptr when `name` is not a built-in function.
const Builtin* FindBuiltin(std::string_view name);

// Pieces shared with the text functions.
std::string HtmlEscape(std::string_view s);
std::string QueryEscape(std::string_view s);

}  // namespace vantry::view::internal
