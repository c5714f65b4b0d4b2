// The server's shared state: options, router, static files, logs and the
// listening state. Private to framework/http; the socket code (network.cpp)
// and the request handling (server.cpp) both work on it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "framework/http/request_log.h"
#include "framework/http/server.h"
#include "framework/http/static_files.h"

namespace vantry::http::detail {
class Network;
}

namespace vantry::http {

struct Server::Impl {
  Router router;
  ServerOptions options;

  // Built by Prepare(); Handle() before Prepare() builds a temporary one.
  std::shared_ptr<detail::StaticFiles> static_files;
  bool prepared = false;

  std::unique_ptr<detail::DailyLogWriter> access_log;
  std::unique_ptr<detail::DailyLogWriter> error_log;

  enum class State { Idle, Listening, Failed, Stopped };
  mutable std::mutex state_mutex;
  mutable std::condition_variable state_changed;
  State state = State::Idle;
  bool shutdown_requested = false;
  detail::Network* network = nullptr;  // while Run() serves
  std::atomic<int> http_port{0};
  std::atomic<int> https_port{0};

  // Handles one request fully (the order of the URL map). When a handler or
  // hook fails with an exception, the answer is 500 and `error` (if given)
  // receives the failure and the call stack for the error log.
  void HandleRequest(Request& request, Response& response, std::string* error);

  // Writes the access line, and the error entry when `error` is not empty.
  void LogRequest(const detail::RequestLogEntry& entry, const std::string& error);

 private:
  std::shared_ptr<detail::StaticFiles> Static();
  // Applies the rewrite and normalises the path; returns the routing path.
  const std::string& RoutingPath(Request& request);
};

namespace detail {
// Fills a Content-Type from the body when a handler named none.
void FinishResponse(Response& response);
}  // namespace detail

}  // namespace vantry::http
