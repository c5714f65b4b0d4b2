// The call stack of the current thread as text, one frame per line, for the
// error log. Private to framework/http.
#pragma once

#include <string>

namespace vantry::http::detail {

// Frames below the caller, innermost first; `skip` more frames are left out.
std::string CurrentStackTrace(int skip = 0);

}  // namespace vantry::http::detail
