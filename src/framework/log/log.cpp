/*
 * Formats each log line (local timestamp, level tag, message, and the call stack for Error and
 * above) and sends it to an optional sink, standard output and a per-day file. All output state
 * sits in one heap State behind one mutex. Write takes the lock briefly for the debug check,
 * builds the line unlocked, then locks again for every output, so lines from different threads
 * never interleave. The daily file is reopened whenever a line's date differs from the open
 * file's, and a file that will not open is reported on stderr only once per path.
 */
#include "framework/log/log.h"

#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "framework/log/stack.h"

namespace vantry::log {
namespace {

std::string_view Tag(Level level) {
  switch (level) {
    case Level::Print:
      return "";
    case Level::Debug:
      return "[DEBU]";
    case Level::Info:
      return "[INFO]";
    case Level::Notice:
      return "[NOTI]";
    case Level::Warning:
      return "[WARN]";
    case Level::Error:
      return "[ERRO]";
    case Level::Critical:
      return "[CRIT]";
    case Level::Panic:
      return "[PANI]";
    case Level::Fatal:
      return "[FATA]";
  }
  // Reached only for a value outside the enumerators; such a line gets no tag.
  return "";
}

// The local date ("2021-03-04") and date-time with milliseconds
// ("2021-03-04 15:06:07.089") of one moment.
struct Stamp {
  char date[48];
  char datetime[96];
};

Stamp StampNow() {
  const auto now = std::chrono::system_clock::now();
  const auto since_epoch = now.time_since_epoch();
  const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // The milliseconds come from the same time point as the seconds, so the two fields agree:
  // 1700000000089 ms gives 89.
  const int millis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() % 1000);
  std::tm local{};
  // localtime_r fills the caller's struct, unlike localtime's shared buffer, so concurrent writers
  // do not overwrite each other.
  localtime_r(&seconds, &local);
  Stamp stamp;
  std::snprintf(stamp.date, sizeof stamp.date, "%04d-%02d-%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday);
  // The date-time is built from the date text, so the line and the file it goes to always name the
  // same day.
  std::snprintf(stamp.datetime, sizeof stamp.datetime, "%s %02d:%02d:%02d.%03d", stamp.date,
                local.tm_hour, local.tm_min, local.tm_sec, millis);
  return stamp;
}

}  // namespace

struct Logger::State {
  std::mutex mutex;
  bool debug = false;
  bool to_stdout = true;  // until start-up decides, lines are not lost
  std::filesystem::path dir;
  std::function<void(std::string_view)> sink;

  // The open daily file, reopened when the date of a line changes.
  std::FILE* file = nullptr;
  std::string file_date;
  std::string failed_path;  // the file that could not be opened (reported once)

  void CloseFile() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    file_date.clear();
  }

  void WriteToFile(const std::string& date, const std::string& text) {
    if (dir.empty()) return;
    // The date comes from the line's own stamp, so the first line after local midnight switches to
    // the new day's file.
    if (file == nullptr || file_date != date) {
      CloseFile();
      const std::string path = (dir / (date + ".log")).string();
      // "a" appends to an existing day file; "e" is the glibc flag for close-on-exec.
      file = std::fopen(path.c_str(), "ae");
      if (file == nullptr) {
        if (failed_path != path) {
          std::fprintf(stderr, "cannot open log file \"%s\": %s\n", path.c_str(),
                       std::generic_category().message(errno).c_str());
          failed_path = path;
        }
        return;
      }
      // Clearing it lets a later failure of the same path be reported again.
      failed_path.clear();
      file_date = date;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    // Flushing each line keeps buffered lines from being lost if the process dies abruptly.
    std::fflush(file);
  }
};

Logger& Logger::Instance() {
  static Logger logger;
  return logger;
}

Logger::Logger() : state_(new State) {}

void Logger::SetDebug(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->debug = on;
}

std::string Logger::SetPath(std::string_view dir) {
  std::lock_guard lock(state_->mutex);
  // The old file and directory are dropped first, so a failing call leaves file logging off rather
  // than on the old directory.
  state_->CloseFile();
  state_->dir.clear();
  if (dir.empty()) return "";
  const std::filesystem::path path{std::string(dir)};
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return "cannot create log directory \"" + path.string() + "\": " + ec.message();
  // Rejects a path that exists but is not a directory.
  if (!std::filesystem::is_directory(path, ec)) {
    return "log directory \"" + path.string() + "\" is not a directory";
  }
  state_->dir = path;
  return "";
}

void Logger::SetStdout(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->to_stdout = on;
}

void Logger::SetSink(std::function<void(std::string_view line)> sink) {
  std::lock_guard lock(state_->mutex);
  state_->sink = std::move(sink);
}

void Logger::Write(Level level, std::string_view message) {
  // Checked before formatting, so a disabled debug line costs no timestamp or stack walk.
  if (level == Level::Debug) {
    std::lock_guard lock(state_->mutex);
    if (!state_->debug) return;
  }
  const Stamp stamp = StampNow();
  std::string line = stamp.datetime;
  line.push_back(' ');
  if (level != Level::Print) line.append(Tag(level)).push_back(' ');
  line.append(message);
  // Relies on the enum order: Error, Critical, Panic and Fatal get the stack.
  if (level >= Level::Error) {
    line.append("\nStack:\n");
    line.append(internal::CallStack());
  }

  std::lock_guard lock(state_->mutex);
  // The sink receives the line without its trailing newline; the newline is added only for the
  // console and the file.
  if (state_->sink) state_->sink(line);
  line.push_back('\n');
  if (state_->to_stdout) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  state_->WriteToFile(stamp.date, line);
}

}  // namespace vantry::log
