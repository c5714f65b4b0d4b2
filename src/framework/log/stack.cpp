#include "framework/log/stack.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace vantry::log::internal {
namespace {

constexpr int kMaxFrames = 64;

// backtrace_symbols gives "module(mangled+0xoff) [0xaddr]"; this turns the
// mangled name into its readable form and keeps the module for orientation.
std::string DescribeFrame(std::string_view raw) {
  const auto open = raw.find('(');
  const auto close = raw.find(')', open == std::string_view::npos ? 0 : open);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::string(raw);
  const std::string_view module = raw.substr(0, open);
  std::string_view symbol = raw.substr(open + 1, close - open - 1);
  std::string_view offset;
  if (const auto plus = symbol.rfind('+'); plus != std::string_view::npos) {
    offset = symbol.substr(plus);
    symbol = symbol.substr(0, plus);
  }
  std::string name;
  if (symbol.empty()) {
    name = "??";
  } else {
    int status = 0;
    const std::string mangled(symbol);
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
    name = (status == 0 && demangled) ? demangled.get() : mangled;
  }
  std::string out = name;
  out.append(offset);
  out.append(" (").append(module).append(")");
  return out;
}

// Whether a described frame belongs to the logger (its function name, before any
// template or parameter list, lies in vantry::log).
bool IsLoggerFrame(std::string_view frame) {
  const std::string_view name = frame.substr(0, frame.find_first_of("(<"));
  return name.find("vantry::log::") != std::string_view::npos;
}

}  // namespace

std::string CallStack() {
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  if (count <= 0) return "";
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
  if (!symbols) return "";
  std::string out;
  int number = 1;
  bool inside_logger = true;
  for (int i = 1; i < count; ++i) {  // frame 0 is this function
    std::string frame = DescribeFrame(symbols.get()[i]);
    if (inside_logger && IsLoggerFrame(frame)) continue;
    inside_logger = false;
    if (!out.empty()) out.push_back('\n');
    out.append(std::to_string(number++)).append(". ").append(frame);
  }
  return out;
}

}  // namespace vantry::log::internal
