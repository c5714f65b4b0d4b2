// The call stack of the calling thread as readable text, for error log lines.
// Internal to the logger.
#pragma once

#include <string>

namespace vantry::log::internal {

// One frame per line ("1. vantry::Foo(int)+0x1c (/path/vantry)"), innermost
// first, starting at the first frame outside the logger itself. Empty when the
// stack cannot be read.
std::string CallStack();

}  // namespace vantry::log::internal
