// Reads the call counts of `api_statistics`. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "models/apistatistics.h"

namespace vantry::service {

class ApiStatisticsService {
 public:
  // The newest row (highest id) of that application, version, module, action,
  // date and hour; none when there is no row or the query fails (both logged at
  // error level).
  std::optional<models::ApiStatistics> GetModelByDateTime(std::string_view app, std::string_view v,
                                                          std::string_view m, std::string_view a,
                                                          std::string_view date,
                                                          int64_t hour) const;
};

}  // namespace vantry::service
