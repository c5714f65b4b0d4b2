#include "crons/day.h"

#include <exception>

#include "framework/config/config.h"
#include "framework/log/log.h"
#include "service/yuqueservice.h"

namespace vantry::crons {

void DayUpdate() {
  log::Print("doing");
  if (config::String("setting.sourceType") != "yuque") return;
  log::Info("定时任务，重载语雀数据");
  try {
    service::YuQueService().Load();
  } catch (const std::exception& e) {
    // The scheduler's thread must outlive a failed load; the next day retries.
    log::Error("定时任务失败:", e.what());
  }
}

}  // namespace vantry::crons
