// The application logger: one per process, safe for concurrent use.
//
// A line is the local date and time with milliseconds, a blank, the level tag
// ("[DEBU]", "[INFO]", "[NOTI]", "[WARN]", "[ERRO]", "[CRIT]", "[PANI]", "[FATA]";
// plain prints carry none), a blank, and the values joined by single blanks.
// Lines of level [ERRO] and above get the call stack after a line "Stack:".
// Lines go to the console when enabled and, with a directory set, to one file per
// day named after the local date (2021-03-04.log). Debug lines appear only when
// debug is on.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "framework/value/value.h"

namespace vantry::log {

enum class Level { Print, Debug, Info, Notice, Warning, Error, Critical, Panic, Fatal };

class Logger {
 public:
  static Logger& Instance();

  void SetDebug(bool on);
  // Directory of the daily files; empty: no files. Created when missing.
  // Returns an error text when it cannot be created.
  std::string SetPath(std::string_view dir);
  void SetStdout(bool on);
  // Extra receiver of every finished line (tests).
  void SetSink(std::function<void(std::string_view line)> sink);

  void Write(Level level, std::string_view message);

 private:
  Logger();
  struct State;
  State* state_;
};

// Text of one logged value: texts as they are, numbers in decimal (floats in
// their shortest form), Values as templates print them.
inline void AppendValue(std::string& out, std::string_view s) { out.append(s); }
inline void AppendValue(std::string& out, const char* s) { out.append(s); }
inline void AppendValue(std::string& out, const std::string& s) { out.append(s); }
inline void AppendValue(std::string& out, const Value& v) { out.append(ToDisplayString(v)); }
inline void AppendValue(std::string& out, double d) { out.append(FormatFloat(d)); }
template <class T>
  requires std::is_integral_v<T>
inline void AppendValue(std::string& out, T v) {
  if constexpr (std::is_same_v<T, bool>)
    out.append(v ? "true" : "false");
  else
    out.append(std::to_string(v));
}

template <class... A>
std::string Join(const A&... args) {
  std::string out;
  bool first = true;
  ((out.append(first ? "" : " "), AppendValue(out, args), first = false), ...);
  return out;
}

template <class... A>
void Print(const A&... a) { Logger::Instance().Write(Level::Print, Join(a...)); }
template <class... A>
void Debug(const A&... a) { Logger::Instance().Write(Level::Debug, Join(a...)); }
template <class... A>
void Info(const A&... a) { Logger::Instance().Write(Level::Info, Join(a...)); }
template <class... A>
void Notice(const A&... a) { Logger::Instance().Write(Level::Notice, Join(a...)); }
template <class... A>
void Warning(const A&... a) { Logger::Instance().Write(Level::Warning, Join(a...)); }
template <class... A>
void Error(const A&... a) { Logger::Instance().Write(Level::Error, Join(a...)); }
template <class... A>
void Critical(const A&... a) { Logger::Instance().Write(Level::Critical, Join(a...)); }
// Logs at fatal level and ends the process with status 1.
template <class... A>
[[noreturn]] void Fatal(const A&... a) {
  Logger::Instance().Write(Level::Fatal, Join(a...));
  std::exit(1);
}

}  // namespace vantry::log
