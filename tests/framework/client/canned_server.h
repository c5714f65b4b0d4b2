// A loopback HTTP server for client tests: it answers the i-th request with
// the i-th canned reply (the last one repeats), keeps connections open for
// further requests as a keep-alive server would, and records what it got.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantry::client::testing {

struct CannedReply {
  std::string raw;    // the whole answer, status line included
  int delay_ms = 0;   // wait before answering
  bool drop = false;  // close the connection without answering
};

// An answer with the given status, headers and body, and a Content-Length.
std::string HttpAnswer(int status, const std::string& body,
                       const std::string& extra_headers = "Content-Type: text/plain\r\n");

class CannedServer {
 public:
  explicit CannedServer(std::vector<CannedReply> replies);
  ~CannedServer();
  CannedServer(const CannedServer&) = delete;
  CannedServer& operator=(const CannedServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  // Each request as received: head and body.
  std::vector<std::string> Requests() const;
  // How many connections were accepted.
  int Connections() const { return connections_; }

 private:
  void Serve();
  bool ServeConnection(int fd);  // false: stop requested

  std::vector<CannedReply> replies_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace vantry::client::testing
