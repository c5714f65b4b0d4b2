// One row of the call-count table `api_statistics`: the calls of one action of
// one application in one local hour. Written from outside; the system only reads.
#pragma once

#include <cstdint>
#include <string>

#include "framework/value/record.h"

namespace vantry::models {

inline constexpr const char* TableApiStatistics = "api_statistics";

struct ApiStatistics {
  int64_t Id = 0;
  std::string App;         // 应用名
  std::string V;           // 版本
  std::string Module;      // 模块
  std::string Action;      // 动作
  std::string Date;        // 日期，不带时间 ("2021-03-04")
  int Hour = 0;            // 小时，24小时制
  int Count = 0;           // 计数器
  int64_t Updatetime = 0;  // 最后更新时间

  static const RecordType& Type();
};

}  // namespace vantry::models
