/*
 * Implements the test helpers. TempDir makes and later removes a unique directory; RunningServer
 * starts Server::Run on a thread, waits until it listens, and on Stop calls Shutdown and joins at
 * most once. Connection is a raw TCP or TLS client that buffers received bytes, and ReadResponse
 * hands a copy of that buffer to ParseResponse and reads more until one whole response can be cut
 * off the front, leaving any pipelined rest for the next call. Fetch does one request per fresh
 * connection.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vantry::http::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the X's in place and creates the directory; on failure path_ stays empty and
  // the destructor removes nothing.
  char pattern[] = "/tmp/vantry-http-XXXXXX";
  char* made = mkdtemp(pattern);
  path_ = made ? made : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& contents) const {
  fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  // Binary mode writes the bytes unchanged, NUL bytes included.
  std::ofstream(p, std::ios::binary) << contents;
  return p.string();
}

std::string TempDir::MakeDir(const std::string& relative) const {
  fs::path p = fs::path(path_) / relative;
  fs::create_directories(p);
  return p.string();
}

RunningServer::RunningServer(Server& server) : server_(server) {
  // result_ is written on this thread and read in Stop only after join.
  thread_ = std::thread([this] { result_ = server_.Run(); });
  listening_ = server_.WaitUntilListening();
}

RunningServer::~RunningServer() {
  Stop();
}

std::string RunningServer::Stop() {
  if (!stopped_) {
    stopped_ = true;
    server_.Shutdown();
    thread_.join();
  }
  return result_;
}

ParsedResponse ParseResponse(std::string& data, bool head_request) {
  ParsedResponse r;
  size_t header_end = data.find("\r\n\r\n");
  if (header_end == std::string::npos) return r;
  std::string head = data.substr(0, header_end);
  size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  // The code starts at offset 9 of "HTTP/1.1 200 OK"; 12 characters is the shortest line that
  // holds it.
  if (status_line.size() >= 12) r.status = std::atoi(status_line.c_str() + 9);
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t value_start = line.find_first_not_of(' ', colon + 1);
      std::string value = value_start == std::string::npos ? "" : line.substr(value_start);
      auto [it, inserted] = r.headers.emplace(name, value);
      // Repeated headers are joined with ", ".
      if (!inserted) it->second += ", " + value;
    }
    pos = end + 2;
  }
  size_t body_start = header_end + 4;
  size_t length = 0;
  // HEAD answers, 304, 204 and 1xx have no body even when Content-Length is set; only
  // Content-Length sizes a body, so a response without it is taken as having an empty one.
  bool bodiless = head_request || r.status == 304 || r.status == 204 || r.status / 100 == 1;
  if (!bodiless && r.headers.count("content-length"))
    length = std::strtoull(r.headers["content-length"].c_str(), nullptr, 10);
  // Incomplete: nothing is consumed, so the caller can read more and parse again.
  if (data.size() < body_start + length) return r;
  r.body = data.substr(body_start, length);
  r.complete = true;
  data.erase(0, body_start + length);
  return r;
}

Connection::Connection(int port, bool tls, int timeout_ms) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  // E.g. 1500 ms becomes {1, 500000}: seconds and microseconds.
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return;
  }
  if (tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    SSL_set_tlsext_host_name(ssl, "localhost");
    // On any failure fd_ stays -1, so ok() is false and Send fails.
    if (SSL_connect(ssl) != 1) {
      SSL_free(ssl);
      SSL_CTX_free(ctx);
      ::close(fd);
      return;
    }
    ssl_ctx_ = ctx;
    ssl_ = ssl;
  }
  fd_ = fd;
}

Connection::~Connection() {
  if (ssl_) {
    SSL_shutdown(static_cast<SSL*>(ssl_));
    SSL_free(static_cast<SSL*>(ssl_));
    SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
  }
  if (fd_ >= 0) ::close(fd_);
}

bool Connection::Send(const std::string& bytes) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    long n = ssl_ ? SSL_write(static_cast<SSL*>(ssl_), bytes.data() + done,
                              static_cast<int>(bytes.size() - done))
                  : ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Connection::ReadMore() {
  char chunk[16384];
  long n = ssl_ ? SSL_read(static_cast<SSL*>(ssl_), chunk, sizeof chunk)
                : ::recv(fd_, chunk, sizeof chunk, 0);
  // Zero means closed; negative means an error or that the receive time-out ran out.
  if (n <= 0) return false;
  buffer_.append(chunk, static_cast<size_t>(n));
  return true;
}

ParsedResponse Connection::ReadResponse(bool head_request) {
  while (true) {
    std::string copy = buffer_;
    ParsedResponse r = ParseResponse(copy, head_request);
    if (r.complete) {
      buffer_ = copy;
      return r;
    }
    if (fd_ < 0 || !ReadMore()) return r;
  }
}

bool Connection::WaitClosed() {
  if (fd_ < 0) return true;
  char chunk[4096];
  while (true) {
    long n = ssl_ ? SSL_read(static_cast<SSL*>(ssl_), chunk, sizeof chunk)
                  : ::recv(fd_, chunk, sizeof chunk, 0);
    if (n == 0) return true;
    // A time-out (EAGAIN) means still open; any other error counts as closed. Data that arrives
    // meanwhile is discarded.
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

ParsedResponse Fetch(int port, const std::string& raw_request, bool tls) {
  Connection c(port, tls);
  c.Send(raw_request);
  // Requests starting with "HEAD " are parsed without a body; a failed connect or send shows as
  // status 0 with complete false.
  return c.ReadResponse(raw_request.rfind("HEAD ", 0) == 0);
}

}  // namespace vantry::http::testing
