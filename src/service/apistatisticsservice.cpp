/*
 * Looks up one api_statistics row that matches all six keys, takes the highest id first, and
 * converts that row to the model.
 */
#include "service/apistatisticsservice.h"

#include "framework/db/db.h"
#include "framework/log/log.h"

namespace vantry::service {

std::optional<models::ApiStatistics> ApiStatisticsService::GetModelByDateTime(
    std::string_view app, std::string_view v, std::string_view m, std::string_view a,
    std::string_view date, int64_t hour) const {
  db::RowResult result = db::Table(models::TableApiStatistics)
                             .Where("app=?", std::string(app))
                             .Where("v=?", std::string(v))
                             .Where("module=?", std::string(m))
                             .Where("action=?", std::string(a))
                             .Where("date=?", std::string(date))
                             .Where("hour=?", hour)
                             .Order("id desc")
                             .One();
  // A query error and an empty result are both logged and both give nullopt, so callers cannot
  // tell them apart.
  if (!result.ok()) {
    log::Error(result.error);
    return std::nullopt;
  }
  if (!result.row) {
    log::Error("sql: no rows in result set");
    return std::nullopt;
  }
  return db::FromRow<models::ApiStatistics>(*result.row);
}

}  // namespace vantry::service
