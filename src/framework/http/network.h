// The sockets of the server: listeners, connections, the handler threads and
// the signals that stop it. Private to framework/http; all of Beast and Asio
// lives behind this header in network.cpp.
//
// Every connection reads its whole request asynchronously (a slow client holds
// no thread), then the request is handled on the thread that completed the
// read, one of options.threads threads that all run the same I/O loop; a
// handler that blocks holds only its own thread and connection.
//
// One Network serves one Server::Run(): Open(), then Serve() on the calling
// thread until Stop() (from any thread or a signal).
#pragma once

#include <memory>
#include <string>

#include "framework/http/server_impl.h"

namespace vantry::http::detail {

class Network {
 public:
  explicit Network(Server::Impl& server);
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // Opens the HTTP listener (and the HTTPS one when its port is above 0).
  // From then on SIGINT, SIGTERM and SIGQUIT are caught (and stop Serve()).
  // Returns an error text naming the address and the system's reason, else empty.
  std::string Open();
  int HttpPort() const;
  int HttpsPort() const;  // 0 when HTTPS is off

  // Serves until Stop() or SIGINT/SIGTERM/SIGQUIT, then waits for in-flight
  // requests (at most options.shutdown_timeout_s) and returns.
  void Serve();
  // Stops accepting, closes idle connections and lets the others finish.
  // Safe from any thread.
  void Stop();

  struct State;  // defined in network.cpp

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vantry::http::detail
