/*
 * Joins a sorted map into one "name=value" line for display.
 */
#include "utility/maphelper.h"

namespace vantry::utility {

std::string MapHelper::MapStrJoin(const std::map<std::string, std::string>& values,
                                  std::string_view separator) {
  std::string out;
  for (const auto& [name, value] : values) {
    // The separator goes in only between entries, never before the first one or after the last.
    if (!out.empty()) out.append(separator);
    out.append(name).append("=").append(value);
  }
  return out;
}

}  // namespace vantry::utility
