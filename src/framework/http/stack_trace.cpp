/*
 * Captures up to 64 frames of the current thread with backtrace, turns them into symbol text,
 * demangles the C++ name inside each line, and numbers the frames from 1.
 */
#include "framework/http/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace vantry::http::detail {
namespace {

// "binary(_ZN3foo3barEv+0x1c) [0x4005d0]" → "binary(foo::bar()+0x1c) [0x4005d0]".
std::string Demangle(const char* symbol) {
  std::string text(symbol);
  size_t open = text.find('(');
  size_t plus = text.find('+', open == std::string::npos ? 0 : open);
  // The mangled name lies between '(' and '+'; without both, or with nothing between them, the
  // line is kept unchanged.
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
  std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !name) return text;
  return text.substr(0, open + 1) + name.get() + text.substr(plus);
}

}  // namespace

std::string CurrentStackTrace(int skip) {
  void* frames[64];
  int count = backtrace(frames, 64);
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
  std::string out;
  if (!symbols) return out;
  int number = 1;
  // Frame 0 is this function itself, so counting starts at 1 + skip.
  for (int i = 1 + skip; i < count; ++i) {
    out.append(std::to_string(number++)).append(".  ").append(Demangle(symbols.get()[i]));
    out.push_back('\n');
  }
  return out;
}

}  // namespace vantry::http::detail
