/*
 * Implements the loopback server. The constructor binds a free loopback port and starts one thread
 * running Serve, which accepts connections one at a time and hands each to ServeConnection.
 * ServeConnection cuts the incoming bytes into requests by the blank line and Content-Length,
 * records each under the mutex, and answers request i with reply min(i, last). The index counts
 * requests across all connections. Every wait is done in 50 ms or 10 ms steps that check stop_, so
 * the destructor's set-then-join ends within a short delay.
 */
#include "canned_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vantry::client::testing {
namespace {

// Waits up to 50 ms for `fd` to become readable.
bool Readable(int fd) {
  // The 50 ms limit bounds how long a stop request waits for a blocked loop.
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 50) > 0;
}

// Only these two spellings are found; without either the body length is 0. stoul skips the space
// after the colon.
size_t ContentLength(const std::string& head) {
  for (const char* name : {"Content-Length:", "content-length:"}) {
    const auto at = head.find(name);
    if (at != std::string::npos) return std::stoul(head.substr(at + std::string(name).size()));
  }
  return 0;
}

}  // namespace

// Content-Length always comes from body, and each extra header must end in CRLF.
std::string HttpAnswer(int status, const std::string& body, const std::string& extra_headers) {
  return "HTTP/1.1 " + std::to_string(status) + " Canned\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Port 0 on loopback gets a free port; any failure throws before the thread exists.
CannedServer::CannedServer(std::vector<CannedReply> replies) : replies_(std::move(replies)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

CannedServer::~CannedServer() {
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

std::string CannedServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> CannedServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void CannedServer::Serve() {
  while (!stop_) {
    if (!Readable(listener_)) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counting accepted sockets lets tests see whether a client reused a connection.
    ++connections_;
    const bool go_on = ServeConnection(fd);
    ::close(fd);
    // false only on a stop request; a closed client or failed send goes on to the next accept.
    if (!go_on) return;
  }
}

bool CannedServer::ServeConnection(int fd) {
  std::string buffer;
  while (true) {
    // One request: the head up to the blank line, then Content-Length bytes.
    size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (stop_) return false;
      if (!Readable(fd)) continue;
      char chunk[4096];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return true;  // the client closed the connection
      buffer.append(chunk, static_cast<size_t>(n));
    }
    // Head, the 4-byte blank line, then the body: a 100-byte head with Content-Length 9 gives 113.
    const size_t total = head_end + 4 + ContentLength(buffer.substr(0, head_end));
    while (buffer.size() < total) {
      if (stop_) return false;
      if (!Readable(fd)) continue;
      char chunk[4096];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return true;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    size_t index;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(buffer.substr(0, total));
      index = requests_.size() - 1;
    }
    // Erasing only this request keeps any bytes of a following request already read.
    buffer.erase(0, total);

    // At least one reply is expected; with two replies the third request (index 2) gets
    // replies_[1].
    const CannedReply& reply = replies_[std::min(index, replies_.size() - 1)];
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delay_ms);
    while (std::chrono::steady_clock::now() < until) {
      if (stop_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Returning closes the connection without sending a byte.
    if (reply.drop) return true;
    size_t sent = 0;
    while (sent < reply.raw.size()) {
      // MSG_NOSIGNAL makes a write to a closed client an error instead of a SIGPIPE that would end
      // the test process.
      const ssize_t n = ::send(fd, reply.raw.data() + sent, reply.raw.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return true;
      sent += static_cast<size_t>(n);
    }
  }
}

}  // namespace vantry::client::testing
