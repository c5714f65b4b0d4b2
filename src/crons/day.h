// The daily job: at 00:00:00 local time (registered by boot when
// `setting.dayUpdate` is true) it reloads the Yuque content when
// `setting.sourceType` is exactly "yuque". Runs on the scheduler's thread.
#pragma once

namespace vantry::crons {

void DayUpdate();

}  // namespace vantry::crons
