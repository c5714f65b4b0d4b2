// The answer a handler builds: status, headers and a buffered body. The server
// sends it when the handler returns or ends the request with Exit/Redirect.
//
// One Response per request; not shared between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantry::http {

// Thrown by Response::Exit and Response::Redirect to end the handling of a
// request at once; the server catches it and sends what was written so far.
struct ExitRequest {};

class Response {
 public:
  int Status() const { return status_; }
  void SetStatus(int status) { status_ = status; }

  // Replaces every earlier value of the header.
  void SetHeader(std::string_view name, std::string_view value);
  // Adds one more value (Set-Cookie).
  void AddHeader(std::string_view name, std::string_view value);
  void RemoveHeader(std::string_view name);
  // First value, case-insensitive; empty when absent.
  std::string_view Header(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }

  void Write(std::string_view data) { body_.append(data); }
  std::string& Body() { return body_; }
  const std::string& Body() const { return body_; }

  // Status (302 by default) and Location, then ends the request (throws ExitRequest).
  [[noreturn]] void Redirect(std::string_view location, int status = 302);
  // Ends the request now; what was written is sent (throws ExitRequest).
  [[noreturn]] void Exit();

  // Set by the server when it should answer with a file instead of the body.
  const std::string& FilePath() const { return file_path_; }
  void ServeFile(std::string path) { ServeFile(std::move(path), 0, kWholeFile); }
  // Answers with `length` bytes of the file from `offset` (a byte range of a
  // large file); kWholeFile: up to the end of the file.
  static constexpr uint64_t kWholeFile = ~uint64_t{0};
  void ServeFile(std::string path, uint64_t offset, uint64_t length) {
    file_path_ = std::move(path);
    file_offset_ = offset;
    file_length_ = length;
  }
  uint64_t FileOffset() const { return file_offset_; }
  uint64_t FileLength() const { return file_length_; }

 private:
  int status_ = 200;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
  std::string file_path_;
  uint64_t file_offset_ = 0;
  uint64_t file_length_ = kWholeFile;
};

}  // namespace vantry::http
