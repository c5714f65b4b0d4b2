// Decoding an answer body of unknown shape into a JSON object for display, as
// the API tester does with whatever an action answered. Pure functions; safe for
// concurrent use.
#pragma once

#include <string_view>

#include "framework/value/value.h"

namespace vantry::utility {

class JsonHelper {
 public:
  // The JSON object in `text` as a Map whose numbers are all floating-point
  // values (so 200 reads 200.0, as a generic JSON reader sees it). The JSON
  // literal null gives a null Value; any other text that is not one JSON object
  // (invalid JSON, an array, a number) gives an empty Map. Never throws.
  static Value Decode(std::string_view text);
};

}  // namespace vantry::utility
