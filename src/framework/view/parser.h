// The parser of the template language: turns the tokens of one template text
// into a TemplateSet (the main tree plus one tree per define or block clause).
//
// Parsing checks everything that can be known without data: syntax, that
// variables are declared before use, that break and continue sit inside a
// range, and that numbers and quoted literals are valid. Function names are
// collected, not resolved: each render checks them against the functions it
// has (see view.h). Errors read "template: NAME:LINE: message".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/view/node.h"

namespace vantry::view::internal {

// Nesting deeper than this (parentheses, control structures) is refused.
inline constexpr int kMaxParseDepth = 1000;

struct ParseResult {
  std::shared_ptr<const TemplateSet> set;  // null on error
  std::string error;
};

ParseResult Parse(std::string_view name, std::shared_ptr<const std::string> text,
                  std::string_view left_delim, std::string_view right_delim);

}  // namespace vantry::view::internal
