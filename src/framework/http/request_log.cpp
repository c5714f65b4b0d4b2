/*
 * Turns request data into access and error log lines and writes timestamped lines to a console
 * stream and to files split by day. Write stamps each line, copies it to the console at once, and
 * appends it to an in-memory buffer grouped by day. A background thread, started only when a
 * directory is given, wakes every 200 ms, or sooner once 256 KiB are waiting, and calls Flush.
 * Flush swaps the buffer out and writes each day's chunk to its own file. Two mutexes keep the
 * buffer apart from the open file, and the file mutex is always taken first.
 */
#include "framework/http/request_log.h"

#include <ctime>

namespace vantry::http::detail {
namespace {

std::tm LocalTime(std::time_t t) {
  std::tm tm{};
  // localtime_r fills a tm the caller owns, so threads formatting at the same time never share one
  // result.
  localtime_r(&t, &tm);
  return tm;
}

std::string RequestPart(const RequestLogEntry& e, std::string_view separator) {
  char ms[32];
  // Three decimals: 0.2154 ms prints as "0.215".
  std::snprintf(ms, sizeof ms, "%.3f", e.milliseconds);
  std::string line = std::to_string(e.status);
  line.append(separator).append("\"").append(e.method).append(" ");
  line.append(e.tls ? "https" : "http").append(" ").append(e.host).append(" ");
  line.append(e.uri).append(" ").append(e.protocol).append("\" ").append(ms).append(", ");
  line.append(e.client).append(", \"").append(e.referer).append("\", \"");
  line.append(e.user_agent).append("\"");
  return line;
}

constexpr auto kFlushInterval = std::chrono::milliseconds(200);
// Write wakes the flusher early once this many bytes are buffered.
constexpr size_t kFlushBytes = 256 * 1024;

}  // namespace

std::string FormatLogTime(std::chrono::system_clock::time_point when) {
  auto since_epoch = when.time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  // millis is the part below one second: a time 7.089 s into a minute gives seconds ending in 7
  // and millis 89, printed as ".089".
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds);
  // The date and time part changes once a second; every request line needs it.
  thread_local std::time_t cached_second = -1;
  thread_local std::string cached_text;
  const auto second = static_cast<std::time_t>(seconds.count());
  // Only a new second formats the date again; the start value -1 makes the first call on each
  // thread do so, and thread_local means the cache needs no lock.
  if (second != cached_second) {
    std::tm tm = LocalTime(second);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    cached_text = buffer;
    cached_second = second;
  }
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis.count()));
  return cached_text + fraction;
}

std::string FormatAccessLine(const RequestLogEntry& entry) {
  return RequestPart(entry, " ");
}

std::string FormatErrorLine(const RequestLogEntry& entry, std::string_view stack) {
  std::string line = RequestPart(entry, ", ");
  // Trailing newlines of the stack are dropped afterwards, since Write adds exactly one newline
  // per entry.
  line.append("\nStack:\n").append(stack);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

DailyLogWriter::DailyLogWriter(std::string directory, std::string prefix, std::FILE* console)
    : directory_(std::move(directory)), prefix_(std::move(prefix)), console_(console) {
  // Without a directory nothing goes to disk, so no flusher thread is started.
  if (!directory_.empty()) flusher_ = std::thread([this] { FlushLoop(); });
}

DailyLogWriter::~DailyLogWriter() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under mutex_, so FlushLoop cannot miss it between its loop check and its
    // wait.
    stopping_ = true;
  }
  wake_.notify_all();
  if (flusher_.joinable()) flusher_.join();
  // The flusher may exit with lines still buffered; this last Flush writes them before the file is
  // closed.
  Flush();
  if (file_) std::fclose(file_);
}

void DailyLogWriter::Write(std::string_view text) {
  auto now = std::chrono::system_clock::now();
  std::string line = FormatLogTime(now);
  line.push_back(' ');
  line.append(text).push_back('\n');
  if (console_) {
    std::fwrite(line.data(), 1, line.size(), console_);
    std::fflush(console_);
  }
  if (directory_.empty()) return;
  // "2021-03-04 …" → "20210304"
  std::string day = line.substr(0, 4) + line.substr(5, 2) + line.substr(8, 2);
  std::lock_guard lock(mutex_);
  // A new chunk starts whenever the day differs from the last chunk's, so lines around midnight
  // land in the right day's file.
  if (buffer_.empty() || buffer_.back().day != day) buffer_.push_back({std::move(day), {}});
  buffer_.back().lines.append(line);
  buffered_bytes_ += line.size();
  if (buffered_bytes_ >= kFlushBytes) wake_.notify_one();
}

void DailyLogWriter::Flush() {
  if (directory_.empty()) return;
  // file_mutex_ is taken first and mutex_ only briefly inside, following the lock order, so Write
  // is blocked only for the swap and not for disk writes; holding file_mutex_ for the whole flush
  // also keeps two flushers' chunks in order.
  std::lock_guard file_lock(file_mutex_);
  std::vector<Chunk> pending;
  {
    std::lock_guard lock(mutex_);
    pending.swap(buffer_);
    buffered_bytes_ = 0;
  }
  for (const auto& chunk : pending) WriteOut(chunk);
}

void DailyLogWriter::WriteOut(const Chunk& chunk) {
  // The file is reopened when the day changes. If opening fails, file_day_ is still set and file_
  // stays null, so this chunk's lines are dropped and the next chunk tries to open the file again.
  if (!file_ || chunk.day != file_day_) {
    if (file_) std::fclose(file_);
    std::string name = directory_ + "/" + prefix_ + chunk.day + ".log";
    file_ = std::fopen(name.c_str(), "ae");
    file_day_ = chunk.day;
    if (!file_) {
      std::fprintf(stderr, "cannot open log file %s\n", name.c_str());
      return;
    }
  }
  std::fwrite(chunk.lines.data(), 1, chunk.lines.size(), file_);
  std::fflush(file_);
}

void DailyLogWriter::FlushLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kFlushInterval);
    // mutex_ must be released before Flush, which takes file_mutex_ and then mutex_; holding it
    // there would lock the non-recursive mutex twice and break the lock order.
    lock.unlock();
    Flush();
    lock.lock();
  }
}

}  // namespace vantry::http::detail
