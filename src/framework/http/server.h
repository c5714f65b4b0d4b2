// The HTTP/HTTPS server and its URL map. This header is all the system sees of
// the server: Beast and Asio stay inside framework/http.
//
// Binding happens before Run() on one thread; after that the router is only
// read and handlers run concurrently on a pool of threads (they may block on the
// database). A handler is a function of (Request, Response); it ends the request
// early with Response::Exit / Response::Redirect.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/http/request.h"
#include "framework/http/response.h"

namespace vantry::http {

using Handler = std::function<void(Request&, Response&)>;

struct NamedHandler {
  std::string name;  // operation name, upper camel case ("Index", "LoginHandle")
  Handler handler;
};

// Raised while binding: an empty pattern, a pattern without a leading "/", a
// duplicate (the message names the first binding's place).
class BindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pattern syntax: plain segments; ":name" (one whole segment); a segment with
// "{name}" inside (one or more characters other than "/"); "*name" or "*" as the
// last segment (the rest of the path, possibly empty). Route variables hold the
// percent-decoded text.
class Router {
 public:
  Router();
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Each listed operation that `ops` has is bound at base (less a trailing "/")
  // + "/" + lower-case name; an operation named Index also at base itself.
  // A listed name that `ops` lacks binds nothing.
  void BindObject(std::string_view base, const std::vector<NamedHandler>& ops,
                  std::string_view comma_separated_names);
  // One handler at a pattern, used as written. `where` names the binding place
  // for duplicate reports (e.g. "router.cpp:42"); may be empty.
  void BindHandler(std::string_view pattern, Handler handler, std::string_view where = {});
  // Every operation bound at base + "/" + lower-case name (Index also at base).
  void BindController(std::string_view base, const std::vector<NamedHandler>& ops);
  // A hook run before serving any request whose path matches `pattern`, whether a
  // route, a static file or nothing answers it. A hook ends the request by
  // Response::Exit/Redirect.
  void BindHook(std::string_view pattern, Handler hook);
  // An exact path replaced by another before anything else.
  void AddRewrite(std::string_view from, std::string_view to);

  // Lines "METHOD PATTERN HANDLER" of every bound route, for the start-up log.
  std::vector<std::string> RouteTable() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

struct ServerOptions {
  std::string server_root;  // site root for static files; empty: none
  std::vector<std::pair<std::string, std::string>> static_paths;  // prefix → directory
  std::string log_path;  // access/error logs; empty: console only
  bool access_log = true;
  bool error_log = true;
  bool log_stdout = true;  // copy access/error lines to the console
  int http_port = 0;       // 0: a port chosen by the system
  int https_port = 0;      // > 0: HTTPS on
  std::string cert_file, key_file;
  std::string address = "0.0.0.0";  // listen address
  int threads = 0;                  // handler threads; 0: 4 per processor, at least 16
  int read_timeout_s = 60, write_timeout_s = 60, idle_timeout_s = 60;
  int header_timeout_s = 10;  // whole request header must arrive by then
  size_t max_header_bytes = 16 * 1024;
  size_t max_body_bytes = 10 * 1024 * 1024;
  std::vector<std::string> index_files = {"index.html", "index.htm"};
  int shutdown_timeout_s = 30;  // on stop, in-flight requests get this long
};

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  Router& router();
  ServerOptions& options();

  // Resolves the site root and static directories (as given, then relative to
  // the working directory, then to the executable's directory) and checks the
  // certificate files. Returns an error text (for a fatal log line) or empty.
  std::string Prepare();

  // Starts the listeners, logs "%d: %s server %s listening on [%s]" for each,
  // writes the route table to the log, and blocks until Shutdown() or SIGINT,
  // SIGTERM or SIGQUIT; in-flight requests finish. Returns an error text when a
  // listener cannot be opened, else empty.
  std::string Run();
  // Asks Run() to stop; safe from any thread and from signal context helpers.
  void Shutdown();
  // The bound ports once Run() has opened them (for tests that ask for port 0).
  int BoundHttpPort() const;
  int BoundHttpsPort() const;
  // Blocks until the listeners are open (or Run failed). Returns false on failure.
  bool WaitUntilListening() const;

  // Handles one request exactly as a connection would (rewrite, normalisation,
  // static files, hooks, routes, 403/404), without sockets. For tests and the
  // connection code alike.
  void Handle(Request& request, Response& response);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantry::http
