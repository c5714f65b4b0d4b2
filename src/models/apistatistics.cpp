/*
 * Describes ApiStatistics as a record, tying each member to its column name (orm) and its JSON
 * name; id is marked as the primary column.
 */
#include "models/apistatistics.h"

namespace vantry::models {

const RecordType& ApiStatistics::Type() {
  // Built on the first call only, and every later call returns the same object; C++ makes that
  // first build thread-safe.
  static const RecordType type =
      RecordBuilder<ApiStatistics>("ApiStatistics")
          .Field("Id", &ApiStatistics::Id, R"(orm:"id,primary" json:"id")")
          .Field("App", &ApiStatistics::App, R"(orm:"app" json:"app" comment:"应用名")")
          .Field("V", &ApiStatistics::V, R"(orm:"v" json:"v" comment:"版本")")
          .Field("Module", &ApiStatistics::Module, R"(orm:"module" json:"module" comment:"模块")")
          .Field("Action", &ApiStatistics::Action, R"(orm:"action" json:"action" comment:"动作")")
          .Field("Date", &ApiStatistics::Date, R"(orm:"date" json:"date" comment:"日期，不带时间")")
          .Field("Hour", &ApiStatistics::Hour, R"(orm:"hour" json:"hour" comment:"小时，24小时制")")
          .Field("Count", &ApiStatistics::Count, R"(orm:"count" json:"count" comment:"计数器")")
          .Field("Updatetime", &ApiStatistics::Updatetime,
                 R"(orm:"updatetime" json:"updatetime" comment:"最后更新时间")")
          .Build();
  return type;
}

}  // namespace vantry::models
