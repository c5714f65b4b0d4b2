#include "framework/http/network.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <variant>

#include "framework/http/content_type.h"
#include "framework/http/path_util.h"

namespace vantry::http::detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using beast::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
constexpr size_t kReadChunk = 4096;
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr size_t kLingerBytes = 1 << 20;
// Once no connection is open after this many were open at once, the memory the
// allocator keeps from them is handed back to the system: otherwise a burst of
// connections leaves the process that much larger for good.
constexpr int kTrimAfterPeak = 64;

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// A byte range of a file as a message body, read chunk by chunk while it is sent.
struct FileRangeBody {
  struct value_type {
    beast::file file;
    uint64_t offset = 0;
    uint64_t length = 0;
  };

  static uint64_t size(const value_type& body) { return body.length; }

  class writer {
   public:
    using const_buffers_type = asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(bhttp::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(error_code& ec) {
      remaining_ = body_.length;
      body_.file.seek(body_.offset, ec);
    }

    boost::optional<std::pair<const_buffers_type, bool>> get(error_code& ec) {
      size_t amount = static_cast<size_t>(std::min<uint64_t>(remaining_, sizeof buffer_));
      if (amount == 0) {
        ec = {};
        return boost::none;
      }
      size_t n = body_.file.read(buffer_, amount, ec);
      if (ec) return boost::none;
      if (n == 0) {  // the file shrank while being sent
        ec = bhttp::error::short_read;
        return boost::none;
      }
      remaining_ -= n;
      return {{const_buffers_type(buffer_, n), remaining_ > 0}};
    }

   private:
    value_type& body_;
    uint64_t remaining_ = 0;
    char buffer_[64 * 1024];
  };
};

using StringMessage = bhttp::response<bhttp::string_body>;
using EmptyMessage = bhttp::response<bhttp::empty_body>;
using FileMessage = bhttp::response<FileRangeBody>;

// The answer to one request on its way to the socket, with what the logs need.
struct Outgoing {
  std::variant<StringMessage, EmptyMessage, FileMessage> message;
  RequestLogEntry log;
  std::string error;  // for the error log
  bool close = false;
};

// The Date header, formatted once per second per thread.
const std::string& DateNow() {
  thread_local std::time_t cached_second = 0;
  thread_local std::string cached;
  std::time_t now = std::time(nullptr);
  if (now != cached_second) {
    cached_second = now;
    cached = FormatHttpDate(now);
  }
  return cached;
}

bool IsHttpParseError(const error_code& ec) {
  static const auto& category = bhttp::make_error_code(bhttp::error::bad_method).category();
  return &ec.category() == &category;
}

std::string Describe(const tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  std::string text = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return text + ":" + std::to_string(endpoint.port());
}

class ConnectionBase : public std::enable_shared_from_this<ConnectionBase> {
 public:
  virtual ~ConnectionBase() = default;
  // Closes the connection when it waits for a next request and none has
  // arrived; otherwise the connection closes after its current answer. Safe
  // from any thread.
  virtual void StopIfIdle() = 0;
  // Closes the connection (on its strand) when its deadline has passed.
  virtual void CloseIfExpired() = 0;

  bool Expired(Clock::time_point now) const {
    int64_t deadline = deadline_ns_.load(std::memory_order_relaxed);
    return deadline != 0 && deadline <= Nanos(now);
  }

 protected:
  // Time-outs are checked by a sweep over all connections twice a second
  // rather than by a timer per socket operation, which would cost a timer
  // update and an extra completion for every read and write.
  void SetDeadline(Clock::time_point when) {
    deadline_ns_.store(Nanos(when), std::memory_order_relaxed);
  }
  void ClearDeadline() { deadline_ns_.store(0, std::memory_order_relaxed); }

 private:
  static int64_t Nanos(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  }
  std::atomic<int64_t> deadline_ns_{0};
};

}  // namespace

class Listener;

struct Network::State {
  Server::Impl& server;
  const ServerOptions& options;
  // Run by the handler threads: every socket operation completes on one of
  // them, and the request it completes is handled right there.
  std::unique_ptr<asio::io_context> ioc;
  int threads = 1;
  std::optional<ssl::context> tls;
  std::vector<std::shared_ptr<Listener>> listeners;
  std::optional<asio::signal_set> signals;
  std::optional<asio::steady_timer> sweeper;
  bool sweeping = true;  // on the sweeper's strand
  int http_port = 0;
  int https_port = 0;

  std::atomic<bool> stopping{false};
  std::mutex stop_mutex;
  std::condition_variable stop_changed;
  bool stop_requested = false;
  std::atomic<int> connections{0};
  // The most connections open at once since memory was last handed back.
  std::atomic<int> peak_since_trim{0};
  std::mutex registry_mutex;
  std::unordered_map<ConnectionBase*, std::weak_ptr<ConnectionBase>> registry;

  State(Server::Impl& s) : server(s), options(s.options) {}

  // Closes the connections whose time-out has passed, then waits for the next round.
  void Sweep() {
    sweeper->expires_after(std::chrono::milliseconds(500));
    sweeper->async_wait([this](error_code ec) {
      if (ec || !sweeping) return;
      std::vector<std::shared_ptr<ConnectionBase>> expired;
      const auto now = Clock::now();
      {
        std::lock_guard lock(registry_mutex);
        for (auto& [raw, weak] : registry) {
          if (!raw->Expired(now)) continue;
          if (auto connection = weak.lock()) expired.push_back(std::move(connection));
        }
      }
      for (auto& connection : expired) connection->CloseIfExpired();
      expired.clear();  // outside the lock: a last reference ends a connection
      if (connections == 0 && peak_since_trim >= kTrimAfterPeak) {
        peak_since_trim = 0;
        ReleaseFreeMemory();
      }
      Sweep();
    });
  }

  void ConnectionStarted() {
    int open = ++connections;
    int peak = peak_since_trim.load(std::memory_order_relaxed);
    while (open > peak && !peak_since_trim.compare_exchange_weak(peak, open)) {
    }
  }

  void ConnectionEnded() {
    if (--connections == 0) {
      std::lock_guard lock(stop_mutex);
      stop_changed.notify_all();
    }
  }
};

namespace {

template <bool kTls>
class Session : public ConnectionBase {
  using Stream = std::conditional_t<kTls, ssl::stream<tcp::socket>, tcp::socket>;

 public:
  // `socket` runs on a strand of its own: the handlers of one connection
  // never run at the same time.
  Session(Network::State& net, tcp::socket socket)
      : net_(net), stream_(MakeStream(std::move(socket), net)) {
    error_code ec;
    auto endpoint = Socket().remote_endpoint(ec);
    remote_ = ec ? "unknown" : Describe(endpoint);
    net_.ConnectionStarted();
  }

  ~Session() override {
    {
      std::lock_guard lock(net_.registry_mutex);
      net_.registry.erase(this);
    }
    net_.ConnectionEnded();
  }

  // Starts serving on the connection's strand.
  void Launch() {
    asio::post(stream_.get_executor(), [self = Self()] { self->Start(); });
  }

  void CloseIfExpired() override {
    asio::post(stream_.get_executor(), [self = Self()] {
      if (self->Expired(Clock::now())) self->CloseSocket();
    });
  }

  void StopIfIdle() override {
    asio::post(stream_.get_executor(), [self = Self()] {
      if (!self->idle_) return;
      // A request that has already arrived is answered, then the connection
      // closes. Otherwise the waiting read is cancelled: one that has taken
      // bytes from the socket already still completes with them.
      if (self->RequestWaiting()) return;
      error_code ec;
      self->Socket().cancel(ec);
    });
  }

 private:
  void Start() {
    {
      std::lock_guard lock(net_.registry_mutex);
      net_.registry.emplace(this, weak_from_this());
    }
    header_deadline_ = Clock::now() + Seconds(net_.options.header_timeout_s);
    if constexpr (kTls) {
      SetDeadline(header_deadline_);
      stream_.async_handshake(ssl::stream_base::server,
                              [self = Self()](error_code ec) { self->OnHandshake(ec); });
    } else {
      ReadRequest();
    }
  }

  static Stream MakeStream(tcp::socket socket, Network::State& net) {
    if constexpr (kTls)
      return Stream(std::move(socket), *net.tls);
    else
      return Stream(std::move(socket));
  }

  static std::chrono::seconds Seconds(int s) { return std::chrono::seconds(s > 0 ? s : 1); }

  std::shared_ptr<Session> Self() { return std::static_pointer_cast<Session>(shared_from_this()); }
  tcp::socket& Socket() {
    if constexpr (kTls)
      return stream_.next_layer();
    else
      return stream_;
  }
  // Bytes of a next request wait in the socket (a stopping server still
  // answers them).
  bool RequestWaiting() {
    error_code ec;
    return Socket().available(ec) > 0 && !ec;
  }
  void CloseSocket() {
    error_code ignored;
    Socket().close(ignored);
  }

  void OnHandshake(error_code ec) {
    if (ec) return;  // not TLS, or gave up: nothing to answer
    ReadRequest();
  }

  // Waits for the next request: idle time until its first bytes, then the
  // header time-out for the whole header.
  void ReadRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(
        std::min<size_t>(net_.options.max_header_bytes, std::numeric_limits<uint32_t>::max())));
    parser_->body_limit(static_cast<uint64_t>(net_.options.max_body_bytes));
    if (buffer_.size() > 0) {
      if (requests_ > 0) header_deadline_ = Clock::now() + Seconds(net_.options.header_timeout_s);
      ReadHeader();
      return;
    }
    if (net_.stopping && !RequestWaiting()) return;  // closed by dropping the last reference
    idle_ = true;
    if (requests_ > 0)
      SetDeadline(Clock::now() + Seconds(net_.options.idle_timeout_s));
    else
      SetDeadline(header_deadline_);
    stream_.async_read_some(buffer_.prepare(kReadChunk), [self = Self()](error_code ec, size_t n) {
      self->OnFirstBytes(ec, n);
    });
  }

  void OnFirstBytes(error_code ec, size_t n) {
    idle_ = false;
    if (ec) return;  // closed, idle time-out or stop
    buffer_.commit(n);
    if (requests_ > 0) header_deadline_ = Clock::now() + Seconds(net_.options.header_timeout_s);
    ReadHeader();
  }

  void ReadHeader() {
    SetDeadline(header_deadline_);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = Self()](error_code ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(error_code ec) {
    if (ec) return OnReadError(ec);
    started_ = Clock::now();
    if (auto length = parser_->content_length(); length && *length > net_.options.max_body_bytes)
      return SendError(413, "Payload Too Large");
    if (parser_->is_done()) return Dispatch();
    auto expect = parser_->get()[bhttp::field::expect];
    if (EqualsIgnoreCase(expect, "100-continue")) {
      continue_.emplace(bhttp::status::continue_, parser_->get().version());
      SetDeadline(Clock::now() + Seconds(net_.options.write_timeout_s));
      bhttp::async_write(stream_, *continue_, [self = Self()](error_code ec, size_t) {
        if (ec) return;
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    SetDeadline(Clock::now() + Seconds(net_.options.read_timeout_s));
    bhttp::async_read(stream_, buffer_, *parser_, [self = Self()](error_code ec, size_t) {
      if (ec) return self->OnReadError(ec);
      self->Dispatch();
    });
  }

  void OnReadError(error_code ec) {
    if (ec == bhttp::error::header_limit) return SendError(431, "Request Header Fields Too Large");
    if (ec == bhttp::error::body_limit) return SendError(413, "Payload Too Large");
    if (ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message) return;
    if (IsHttpParseError(ec)) return SendError(400, "Bad Request");
    // Time-outs, resets and TLS failures: nobody to answer.
  }

  void Dispatch() {
    auto& message = parser_->get();
    RequestInit init;
    init.method = std::string(message.method_string());
    init.target = std::string(message.target());
    init.headers.reserve(16);
    for (const auto& field : message)
      init.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    init.body = std::move(message.body());
    init.remote_addr = remote_;
    init.tls = kTls;
    init.protocol = message.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    keep_alive_ = message.keep_alive();
    version_ = message.version();

    // The whole request has arrived: handle it on this thread (it may block on
    // the database; the other connections go on on the other threads).
    ClearDeadline();  // a slow handler is not the client's fault
    Request request = Request::Make(std::move(init));
    Response response;
    std::string error;
    net_.server.HandleRequest(request, response, &error);
    Send(Build(request, response, std::move(error)));
  }

  template <class Message>
  void FillHeaders(Message& m, const Response& response, int status, bool keep_alive) {
    m.version(version_);
    m.result(static_cast<unsigned>(status));
    for (const auto& [name, value] : response.Headers()) {
      if (EqualsIgnoreCase(name, "Content-Length") || EqualsIgnoreCase(name, "Transfer-Encoding") ||
          EqualsIgnoreCase(name, "Connection"))
        continue;
      m.insert(name, value);
    }
    m.set(bhttp::field::date, DateNow());
    if (m.find(bhttp::field::server) == m.end()) m.set(bhttp::field::server, "Vantry");
    m.keep_alive(keep_alive);
  }

  // Turns a Response into a message; safe on any thread (reads only what was
  // fixed before the request was dispatched).
  Outgoing Build(const Request& request, Response& response, std::string error) {
    Outgoing out;
    int status = response.Status();
    if (status < 100 || status > 999) status = 500;
    const bool keep_alive = keep_alive_ && !net_.stopping;
    const bool head = request.Method() == "HEAD";
    const bool bodiless = status / 100 == 1 || status == 204 || status == 304;

    if (!response.FilePath().empty() && !bodiless) {
      FileRangeBody::value_type file;
      error_code ec;
      file.file.open(response.FilePath().c_str(), beast::file_mode::read, ec);
      uint64_t size = ec ? 0 : file.file.size(ec);
      if (ec || response.FileOffset() > size) {
        EmptyMessage m;
        FillHeaders(m, Response(), 404, keep_alive);
        m.content_length(0);
        out.message = std::move(m);
      } else {
        file.offset = response.FileOffset();
        file.length = std::min(response.FileLength(), size - file.offset);
        if (head) {
          EmptyMessage m;
          FillHeaders(m, response, status, keep_alive);
          m.content_length(file.length);
          out.message = std::move(m);
        } else {
          FileMessage m;
          FillHeaders(m, response, status, keep_alive);
          m.body() = std::move(file);
          m.prepare_payload();
          out.message = std::move(m);
        }
      }
    } else if (bodiless || head) {
      EmptyMessage m;
      FillHeaders(m, response, status, keep_alive);
      if (!bodiless) m.content_length(response.Body().size());
      out.message = std::move(m);
    } else {
      StringMessage m;
      FillHeaders(m, response, status, keep_alive);
      m.body() = std::move(response.Body());
      m.prepare_payload();
      out.message = std::move(m);
    }
    out.close = !keep_alive;
    out.error = std::move(error);
    RequestLogEntry& log = out.log;
    log.status = status;
    log.method = request.Method();
    log.tls = kTls;
    log.host = request.Host();
    log.uri = request.RequestURI();
    log.protocol = request.Protocol();
    log.client = remote_;
    log.referer = std::string(request.Header("Referer"));
    log.user_agent = std::string(request.Header("User-Agent"));
    return out;
  }

  // Answers a request that could not be read, then closes the connection.
  void SendError(int status, std::string_view text) {
    StringMessage m;
    m.version(11);
    m.result(static_cast<unsigned>(status));
    m.set(bhttp::field::content_type, kPlainText);
    m.set(bhttp::field::date, DateNow());
    m.set(bhttp::field::server, "Vantry");
    m.keep_alive(false);
    m.body() = std::string(text);
    m.prepare_payload();
    Outgoing out;
    out.message = std::move(m);
    out.close = true;
    out.log.status = status;
    out.log.tls = kTls;
    out.log.client = remote_;
    out.log.protocol = "HTTP/1.1";
    if (parser_ && parser_->is_header_done()) {
      const auto& header = parser_->get();
      out.log.method = std::string(header.method_string());
      out.log.uri = std::string(header.target());
      out.log.host = std::string(header[bhttp::field::host]);
      out.log.referer = std::string(header[bhttp::field::referer]);
      out.log.user_agent = std::string(header[bhttp::field::user_agent]);
    } else {
      out.log.method = "-";
      out.log.uri = "-";
    }
    if (started_ == Clock::time_point()) started_ = Clock::now();
    linger_ = true;
    Send(std::move(out));
  }

  void Send(Outgoing out) {
    out_.emplace(std::move(out));
    SetDeadline(Clock::now() + Seconds(net_.options.write_timeout_s));
    std::visit(
        [this](auto& message) {
          bhttp::async_write(stream_, message,
                             [self = Self()](error_code ec, size_t) { self->OnWrite(ec); });
        },
        out_->message);
  }

  void OnWrite(error_code ec) {
    out_->log.milliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
    net_.server.LogRequest(out_->log, out_->error);
    const bool close = out_->close;
    out_.reset();
    started_ = {};
    if (ec) return;
    if (close || net_.stopping) return Close();
    ++requests_;
    ReadRequest();
  }

  // Ends the connection in order: TLS close_notify, or a half-close that lets
  // the client read the answer before unread input would reset it.
  void Close() {
    if constexpr (kTls) {
      SetDeadline(Clock::now() + kLingerTime);
      stream_.async_shutdown([self = Self()](error_code) {});
    } else {
      error_code ec;
      Socket().shutdown(tcp::socket::shutdown_send, ec);
      if (linger_ && !ec) {
        SetDeadline(Clock::now() + kLingerTime);
        Drain();
      }
    }
  }

  void Drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(kReadChunk), [self = Self()](error_code ec, size_t n) {
      self->drained_ += n;
      if (!ec && self->drained_ < kLingerBytes) self->Drain();
    });
  }

  Network::State& net_;
  Stream stream_;
  std::string remote_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::optional<EmptyMessage> continue_;
  std::optional<Outgoing> out_;
  Clock::time_point header_deadline_;
  Clock::time_point started_;
  unsigned requests_ = 0;
  unsigned version_ = 11;
  bool keep_alive_ = true;
  bool idle_ = false;
  bool linger_ = false;
  size_t drained_ = 0;
};

}  // namespace

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(Network::State& net, bool tls)
      : net_(net), tls_(tls), acceptor_(*net.ioc), retry_(*net.ioc) {}

  std::string Open(const tcp::endpoint& endpoint) {
    error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) acceptor_.non_blocking(true, ec);
    if (ec) {
      return std::string("cannot listen for ") + (tls_ ? "https" : "http") + " on " +
             Describe(endpoint) + ": " + ec.message();
    }
    return "";
  }

  int Port() const {
    error_code ec;
    auto endpoint = acceptor_.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
  }

  void Accept() {
    acceptor_.async_accept(asio::make_strand(*net_.ioc),
                           [self = shared_from_this()](error_code ec, tcp::socket socket) {
                             self->OnAccept(ec, std::move(socket));
                           });
  }

  void Close() {
    error_code ec;
    acceptor_.close(ec);
    retry_.cancel();
  }

 private:
  void OnAccept(error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors or similar: try again shortly instead of spinning.
      retry_.expires_after(std::chrono::milliseconds(100));
      retry_.async_wait([self = shared_from_this()](error_code wait_ec) {
        if (!wait_ec) self->Accept();
      });
      return;
    }
    StartSession(std::move(socket));
    // Take every connection already waiting, not one per completion: each
    // completion waits behind all the ready work of the loop, so under a full
    // load one connection per round would leave new visitors queued for long.
    for (int i = 0; i < kAcceptBatch; ++i) {
      tcp::socket next(asio::make_strand(*net_.ioc));
      acceptor_.accept(next, ec);  // non-blocking: would_block once none waits
      if (ec) break;
      StartSession(std::move(next));
    }
    Accept();
  }

  void StartSession(tcp::socket socket) {
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (tls_)
      std::make_shared<Session<true>>(net_, std::move(socket))->Launch();
    else
      std::make_shared<Session<false>>(net_, std::move(socket))->Launch();
  }

  static constexpr int kAcceptBatch = 256;

  Network::State& net_;
  const bool tls_;
  tcp::acceptor acceptor_;
  asio::steady_timer retry_;
};

Network::Network(Server::Impl& server) : state_(std::make_unique<State>(server)) {
  const ServerOptions& o = server.options;
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  state_->threads = o.threads > 0 ? o.threads : static_cast<int>(std::max(16u, 4 * cores));
  state_->ioc = std::make_unique<asio::io_context>(state_->threads);
}

Network::~Network() {
  // Handlers still queued (after a forced stop) release their connections
  // here, while the registry they leave still exists.
  state_->listeners.clear();
  state_->signals.reset();
  state_->sweeper.reset();
  state_->ioc.reset();
}

std::string Network::Open() {
  State& s = *state_;
  const ServerOptions& o = s.options;
  error_code ec;
  auto address = asio::ip::make_address(o.address.empty() ? "0.0.0.0" : o.address, ec);
  if (ec) return "invalid listen address \"" + o.address + "\": " + ec.message();

  if (o.https_port > 0) {
    try {
      s.tls.emplace(ssl::context::tls_server);
      s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
      s.tls->use_certificate_chain_file(o.cert_file);
      s.tls->use_private_key_file(o.key_file, ssl::context::pem);
    } catch (const std::exception& e) {
      return "cannot load certificate \"" + o.cert_file + "\" and key \"" + o.key_file +
             "\": " + e.what();
    }
    auto listener = std::make_shared<Listener>(s, true);
    if (auto error = listener->Open(tcp::endpoint(address, static_cast<uint16_t>(o.https_port)));
        !error.empty())
      return error;
    s.https_port = listener->Port();
    s.listeners.push_back(listener);
  }
  if (o.http_port < 0 || o.http_port > 65535)
    return "invalid http port " + std::to_string(o.http_port);
  auto listener = std::make_shared<Listener>(s, false);
  if (auto error = listener->Open(tcp::endpoint(address, static_cast<uint16_t>(o.http_port)));
      !error.empty())
    return error;
  s.http_port = listener->Port();
  s.listeners.push_back(listener);
  // Caught from here on, so that a stop signal never ends the process abruptly
  // once the server is announced as listening.
  s.signals.emplace(*s.ioc, SIGINT, SIGTERM, SIGQUIT);
  return "";
}

int Network::HttpPort() const {
  return state_->http_port;
}
int Network::HttpsPort() const {
  return state_->https_port;
}

void Network::Stop() {
  {
    std::lock_guard lock(state_->stop_mutex);
    state_->stop_requested = true;
    state_->stopping = true;
  }
  state_->stop_changed.notify_all();
}

void Network::Serve() {
  State& s = *state_;
  s.signals->async_wait([this](error_code ec, int) {
    if (!ec) Stop();
  });
  for (auto& listener : s.listeners) listener->Accept();
  s.sweeper.emplace(asio::make_strand(*s.ioc));  // its own strand: stopped from another thread
  s.Sweep();

  auto guard = asio::make_work_guard(*s.ioc);
  std::vector<std::thread> threads;
  for (int i = 0; i < s.threads; ++i) threads.emplace_back([&ioc = *s.ioc] { ioc.run(); });

  std::unique_lock lock(s.stop_mutex);
  s.stop_changed.wait(lock, [&] { return s.stop_requested; });
  lock.unlock();

  // Stop accepting, close idle connections; busy ones close after their answer.
  asio::post(*s.ioc, [&s] {
    for (auto& listener : s.listeners) listener->Close();
    error_code ec;
    s.signals->cancel(ec);
  });
  std::vector<std::shared_ptr<ConnectionBase>> open_connections;
  {
    std::lock_guard registry_lock(s.registry_mutex);
    for (auto& [raw, weak] : s.registry) {
      if (auto connection = weak.lock()) open_connections.push_back(std::move(connection));
    }
  }
  // Outside the lock: dropping the last reference ends a connection, and its
  // destructor takes the lock.
  for (auto& connection : open_connections) connection->StopIfIdle();
  open_connections.clear();
  guard.reset();

  lock.lock();
  bool finished =
      s.stop_changed.wait_for(lock, std::chrono::seconds(std::max(0, s.options.shutdown_timeout_s)),
                              [&] { return s.connections == 0; });
  lock.unlock();
  asio::post(s.sweeper->get_executor(), [&s] {
    s.sweeping = false;
    s.sweeper->cancel();
  });
  if (!finished) s.ioc->stop();
  for (auto& thread : threads) thread.join();
}

}  // namespace vantry::http::detail
