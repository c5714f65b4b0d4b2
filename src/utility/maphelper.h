// Joining a text-to-text map into one line of name=value pairs, as the API
// tester shows the address it calls. Pure functions; safe for concurrent use.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vantry::utility {

class MapHelper {
 public:
  // Entries written as name "=" value and separated by `separator`, in the map's
  // order, with no escaping at all (a display text, not a query string). An
  // empty map gives the empty text.
  static std::string MapStrJoin(const std::map<std::string, std::string>& values,
                                std::string_view separator);
};

}  // namespace vantry::utility
