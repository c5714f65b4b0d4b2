// The server's access and error logs: one line per request (access) and one
// entry per request that ended in an error (error), written to daily files
// "access-YYYYMMDD.log" / "error-YYYYMMDD.log" and copied to the console.
// Private to framework/http.
//
// Safe for concurrent use. Lines are appended to a buffer under a mutex and a
// background thread writes them out, so handler threads never wait on the disk.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantry::http::detail {

// The values of one access or error line.
struct RequestLogEntry {
  int status = 0;
  std::string method;
  bool tls = false;
  std::string host;
  std::string uri;  // path with query, as sent
  std::string protocol;
  double milliseconds = 0;
  std::string client;  // "ip:port"
  std::string referer;
  std::string user_agent;
};

// "2021-03-04 15:06:07.089" in local time.
std::string FormatLogTime(std::chrono::system_clock::time_point when);
// 200 "GET http example.com /post?x=1 HTTP/1.1" 0.215, 127.0.0.1:5123, "", "curl/8"
std::string FormatAccessLine(const RequestLogEntry& entry);
// 500, "GET http example.com /post HTTP/1.1" 0.215, 127.0.0.1:5123, "", "curl/8"
// then "\nStack:\n" and the stack text.
std::string FormatErrorLine(const RequestLogEntry& entry, std::string_view stack);

// Appends lines to one file per local day, "<prefix>YYYYMMDD.log" in a
// directory, and/or copies them to a console stream.
class DailyLogWriter {
 public:
  // `directory` empty: console only. `console` nullptr: no console copy.
  DailyLogWriter(std::string directory, std::string prefix, std::FILE* console);
  ~DailyLogWriter();
  DailyLogWriter(const DailyLogWriter&) = delete;
  DailyLogWriter& operator=(const DailyLogWriter&) = delete;

  // Writes "<time> <text>\n"; the time is taken now.
  void Write(std::string_view text);
  // Writes what is buffered to the files now.
  void Flush();

 private:
  struct Chunk {
    std::string day;  // "YYYYMMDD"
    std::string lines;
  };
  void FlushLoop();
  void WriteOut(const Chunk& chunk);  // REQUIRES: file_mutex_ held

  const std::string directory_;
  const std::string prefix_;
  std::FILE* const console_;
  std::mutex mutex_;  // guards the fields below up to file_mutex_
  std::condition_variable wake_;
  std::vector<Chunk> buffer_;  // lines not yet written, grouped by day
  size_t buffered_bytes_ = 0;
  bool stopping_ = false;
  std::mutex file_mutex_;  // guards the open file; taken before mutex_, never after
  std::FILE* file_ = nullptr;
  std::string file_day_;
  std::thread flusher_;
};

}  // namespace vantry::http::detail
