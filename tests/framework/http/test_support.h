// Helpers for the server tests: temporary directories, a server running on a
// thread, and small blocking HTTP/HTTPS clients speaking raw bytes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "framework/http/server.h"

namespace vantry::http::testing {

// A fresh directory below /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // Writes a file (parent directories created); returns its path.
  std::string Write(const std::string& relative, const std::string& contents) const;
  std::string MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};

// Runs Server::Run on a thread; stops and joins it at the end.
class RunningServer {
 public:
  explicit RunningServer(Server& server);
  ~RunningServer();
  // Stops the server and waits for Run() to return; returns its result.
  std::string Stop();
  bool listening() const { return listening_; }

 private:
  Server& server_;
  std::string result_;
  std::thread thread_;
  bool listening_ = false;
  bool stopped_ = false;
};

struct ParsedResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool complete = false;  // status line, headers and the whole body arrived
};

// Reads one response from `data` (which may hold more); consumes what it used.
ParsedResponse ParseResponse(std::string& data, bool head_request = false);

// A blocking client connection with a receive time-out.
class Connection {
 public:
  Connection(int port, bool tls = false, int timeout_ms = 5000);
  ~Connection();
  bool ok() const { return fd_ >= 0; }
  bool Send(const std::string& bytes);
  // Reads until one complete response is buffered, the peer closes or the
  // time-out passes.
  ParsedResponse ReadResponse(bool head_request = false);
  // True when the peer closed the connection (reads return end of stream).
  bool WaitClosed();

 private:
  bool ReadMore();
  int fd_ = -1;
  void* ssl_ctx_ = nullptr;
  void* ssl_ = nullptr;
  std::string buffer_;
};

// One request on a fresh connection.
ParsedResponse Fetch(int port, const std::string& raw_request, bool tls = false);

}  // namespace vantry::http::testing
