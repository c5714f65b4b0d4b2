/*
 * Resolves the configured directories and certificate files, builds the ordered static-file roots,
 * and runs each request through one fixed pipeline. The pipeline rewrites and normalises the path,
 * looks up both a static file and a route, runs the matching hooks, then serves the file, answers
 * 403 or 404, or calls the route handler, and finally sniffs a missing Content-Type. Run()
 * prepares if needed, opens the log writers and the network, and logs the listeners and route
 * table. It then publishes the Listening state under state_mutex, which WaitUntilListening and
 * Shutdown also use. Shutdown sets a flag under that mutex, so a stop asked for before the network
 * exists is applied once it does.
 */
#include "framework/http/server.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "framework/http/content_type.h"
#include "framework/http/network.h"
#include "framework/http/path_util.h"
#include "framework/http/router_impl.h"
#include "framework/http/server_impl.h"
#include "framework/http/stack_trace.h"
#include "framework/log/log.h"

namespace vantry::http {
namespace fs = std::filesystem;

namespace {

// An error reading the /proc link gives an empty path, which Candidates then leaves out.
fs::path ExecutableDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

// `given` as it is, then below the working directory, then below the
// executable's directory (a leading "/" is also tried as relative there).
std::vector<fs::path> Candidates(const std::string& given, bool with_executable_dir) {
  std::vector<fs::path> candidates{fs::path(given)};
  // Every leading slash is stripped, so "/static" is also tried as "static" under the working and
  // executable directories; a given made only of slashes leaves this empty, and only the given
  // itself is tried.
  std::string relative = given;
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec && !relative.empty()) candidates.push_back(cwd / relative);
  if (with_executable_dir && !relative.empty()) {
    fs::path exe_dir = ExecutableDirectory();
    if (!exe_dir.empty()) candidates.push_back(exe_dir / relative);
  }
  return candidates;
}

// Builds the comma-separated candidate list quoted in not-found errors.
std::string JoinPaths(const std::vector<fs::path>& paths) {
  std::string out;
  for (const auto& p : paths) out.append(out.empty() ? "" : ", ").append(p.string());
  return out;
}

// The first candidate that is a directory wins and is returned canonical; when none is, `error`
// lists every place that was tried.
std::optional<std::string> ResolveDirectory(const std::string& given, std::string& error,
                                            std::string_view what) {
  auto candidates = Candidates(given, true);
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (fs::is_directory(candidate, ec)) return fs::canonical(candidate, ec).string();
  }
  error =
      std::string(what) + " \"" + given + "\" not found (looked in: " + JoinPaths(candidates) + ")";
  return std::nullopt;
}

// An empty name fails before any lookup, and the executable's directory is not searched; the
// result is made absolute but, unlike directories, not canonical.
std::optional<std::string> ResolveFile(const std::string& given, std::string& error,
                                       std::string_view what) {
  if (given.empty()) {
    error = std::string(what) + " is not set";
    return std::nullopt;
  }
  auto candidates = Candidates(given, false);
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return fs::absolute(candidate, ec).string();
  }
  error =
      std::string(what) + " \"" + given + "\" not found (looked in: " + JoinPaths(candidates) + ")";
  return std::nullopt;
}

// Order matters because StaticFiles::Find returns the first root that answers: prefixed static
// paths come first, then those mapped at "/", and the site root (empty prefix) comes last as the
// fallback. A static path whose prefix normalises to empty is in neither loop and is dropped. With
// `canonical` true the directories were already resolved by Prepare and are used as given.
std::vector<detail::StaticRoot> RootsOf(const ServerOptions& options, bool canonical) {
  std::vector<detail::StaticRoot> roots;
  auto add = [&](std::string prefix, const std::string& dir) {
    std::error_code ec;
    // weakly_canonical gives an empty path on error, and the empty check below then skips that
    // root.
    std::string directory = canonical ? dir : fs::weakly_canonical(dir, ec).string();
    if (directory.empty()) return;
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    prefix = detail::NormalizePath(prefix);
    // A "/" prefix becomes empty, which Find treats as matching every path.
    if (prefix == "/") prefix.clear();
    roots.push_back({std::move(prefix), std::move(directory)});
  };
  for (const auto& [prefix, dir] : options.static_paths) {
    if (!detail::NormalizePath(prefix).empty() && detail::NormalizePath(prefix) != "/")
      add(prefix, dir);
  }
  for (const auto& [prefix, dir] : options.static_paths) {
    if (detail::NormalizePath(prefix) == "/") add(prefix, dir);
  }
  if (!options.server_root.empty()) add("", options.server_root);
  return roots;
}

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

// The whole response is replaced, so headers or body a handler wrote before throwing are
// discarded.
void AnswerServerError(Response& response) {
  response = Response();
  response.SetStatus(500);
  response.SetHeader("Content-Type", kPlainText);
  response.Write("Internal Server Error");
}

// Wildcard addresses print as ":port"; an address containing ':' is IPv6 and is bracketed, so
// "::1" with port 8080 gives "[::1]:8080".
std::string DescribeListener(const std::string& address, int port) {
  if (address.empty() || address == "0.0.0.0" || address == "::") return ":" + std::to_string(port);
  if (address.find(':') != std::string::npos) return "[" + address + "]:" + std::to_string(port);
  return address + ":" + std::to_string(port);
}

// Each route line is split at its first two spaces into method, pattern and handler; the handler
// column keeps the rest of the line. For example, "GET /posts/:id Show" gives {GET, /posts/:id,
// Show}.
std::string FormatRouteTable(const std::vector<std::string>& lines, const std::string& address) {
  std::vector<std::array<std::string, 3>> rows;
  // The starting widths are the lengths of the headings METHOD, ROUTE and HANDLER, so a column is
  // never narrower than its heading.
  size_t widths[3] = {6, 5, 7};
  for (const auto& line : lines) {
    std::array<std::string, 3> row;
    size_t first = line.find(' ');
    size_t second = line.find(' ', first + 1);
    row[0] = line.substr(0, first);
    row[1] = line.substr(first + 1, second - first - 1);
    row[2] = second == std::string::npos ? "" : line.substr(second + 1);
    for (int i = 0; i < 3; ++i) widths[i] = std::max(widths[i], row[i].size());
    rows.push_back(std::move(row));
  }
  auto pad = [](const std::string& s, size_t width) {
    return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
  };
  // The address column is at least 6 wide, the length of "SERVER"; the last column is left
  // unpadded.
  const size_t server_width = std::max<size_t>(address.size(), 6);
  std::string out = "\n  " + pad("SERVER", server_width) + " | " + pad("METHOD", widths[0]) +
                    " | " + pad("ROUTE", widths[1]) + " | " + pad("HANDLER", widths[2]);
  for (const auto& row : rows) {
    out += "\n  " + pad(address, server_width) + " | " + pad(row[0], widths[0]) + " | " +
           pad(row[1], widths[1]) + " | " + row[2];
  }
  return out;
}

}  // namespace

namespace detail {

void FinishResponse(Response& response) {
  // Only a non-empty body with no Content-Type of its own gets a sniffed type.
  if (response.Body().empty() || !response.Header("Content-Type").empty()) return;
  response.SetHeader("Content-Type", SniffContentType(response.Body()));
}

}  // namespace detail

// ---- request handling -------------------------------------------------------

std::shared_ptr<detail::StaticFiles> Server::Impl::Static() {
  // Before Prepare, each call builds a fresh StaticFiles from weakly canonical paths. That one
  // reopens the root descriptors and starts with an empty cache every time.
  if (static_files) return static_files;
  return std::make_shared<detail::StaticFiles>(RootsOf(options, false), options.index_files);
}

const std::string& Server::Impl::RoutingPath(Request& request) {
  const auto& rewrites = router.impl().rewrites;
  // The rewrite matches the raw path exactly, before normalisation.
  if (auto it = rewrites.find(request.Path()); it != rewrites.end()) request.SetPath(it->second);
  std::string normalized = detail::NormalizePath(request.Path());
  // The normalised path is written back, so hooks and handlers see the same path that was routed.
  if (normalized != request.Path()) request.SetPath(std::move(normalized));
  return request.Path();
}

void Server::Impl::HandleRequest(Request& request, Response& response, std::string* error) {
  if (!request.malformed().empty()) {
    response.SetStatus(400);
    response.SetHeader("Content-Type", kPlainText);
    response.Write("Bad Request: " + request.malformed());
    return;
  }
  auto files = Static();
  // The result is copied because it refers to the request's own path, which later steps may
  // change.
  const std::string path = RoutingPath(request);
  const std::vector<std::string_view> segments = detail::SplitSegments(path);

  detail::StaticLookup found = files->Find(path);
  std::vector<std::pair<std::string, std::string>> vars;
  const detail::Route* route = router.impl().FindRoute(path, segments, vars);
  // A directory yields to a route bound at the same path, but a regular file still wins over a
  // route, because the switch below serves files first.
  if (found.kind == detail::StaticLookup::Kind::Directory && route) found = {};
  // Route variables are set before the hooks run, so hooks can read them too.
  for (auto& [name, value] : vars) request.SetRouteVar(std::move(name), std::move(value));

  // Returns true only when the handler returns normally. ExitRequest keeps whatever response was
  // written, while any other exception becomes a 500 with the failure and stack text recorded in
  // `error`. Both return false.
  auto run = [&](const Handler& handler) {
    try {
      handler(request, response);
      return true;
    } catch (const ExitRequest&) {
      return false;
    } catch (const std::exception& e) {
      if (error)
        *error = "exception: " + std::string(e.what()) + "\n" + detail::CurrentStackTrace(1);
    } catch (...) {
      if (error) *error = "unknown exception\n" + detail::CurrentStackTrace(1);
    }
    AnswerServerError(response);
    return false;
  };

  std::vector<std::pair<std::string, std::string>> hook_vars;
  // Hooks run in binding order. Variables captured by a hook pattern are not added to the request,
  // and a hook that exits or fails skips the remaining hooks and the static or route step.
  for (const auto& hook : router.impl().hooks) {
    hook_vars.clear();
    if (!hook.pattern.Match(path, segments, hook_vars)) continue;
    if (!run(hook.hook)) {
      detail::FinishResponse(response);
      return;
    }
  }

  // A Directory here means no route claimed the path, so it is refused with 403; None without a
  // route is a 404 with an empty body.
  switch (found.kind) {
    case detail::StaticLookup::Kind::File:
      files->Serve(request, found, response);
      break;
    case detail::StaticLookup::Kind::Directory:
      response.SetStatus(403);
      break;
    case detail::StaticLookup::Kind::None:
      if (route) {
        // The handler's outcome does not matter here, because an exit, a failure and a normal
        // return all go on to FinishResponse.
        run(route->handler);
      } else {
        response.SetStatus(404);
      }
      break;
  }
  detail::FinishResponse(response);
}

void Server::Impl::LogRequest(const detail::RequestLogEntry& entry, const std::string& error) {
  // The access line is written for every logged request; the error line only when `error` holds
  // text.
  if (access_log) access_log->Write(detail::FormatAccessLine(entry));
  if (error_log && !error.empty()) error_log->Write(detail::FormatErrorLine(entry, error));
}

// ---- Server -----------------------------------------------------------------

Server::Server() : impl_(std::make_unique<Impl>()) {}
Server::~Server() = default;

Router& Server::router() {
  return impl_->router;
}
ServerOptions& Server::options() {
  return impl_->options;
}

// The options are rewritten in place with the resolved paths, and the first failure returns its
// text, leaving earlier entries already updated. The certificate and key are only checked when
// HTTPS is on.
std::string Server::Prepare() {
  ServerOptions& o = impl_->options;
  std::string error;
  if (!o.server_root.empty()) {
    auto dir = ResolveDirectory(o.server_root, error, "site root directory");
    if (!dir) return error;
    o.server_root = *dir;
  }
  for (auto& [prefix, dir] : o.static_paths) {
    auto resolved = ResolveDirectory(dir, error, "static directory for \"" + prefix + "\"");
    if (!resolved) return error;
    dir = *resolved;
  }
  if (o.https_port > 0) {
    auto cert = ResolveFile(o.cert_file, error, "certificate file");
    if (!cert) return error;
    auto key = ResolveFile(o.key_file, error, "key file");
    if (!key) return error;
    o.cert_file = *cert;
    o.key_file = *key;
  }
  if (!o.log_path.empty()) {
    std::error_code ec;
    fs::create_directories(o.log_path, ec);  // a failure is reported by Run()
  }
  // canonical is true because every directory was resolved just above.
  impl_->static_files = std::make_shared<detail::StaticFiles>(RootsOf(o, true), o.index_files);
  impl_->prepared = true;
  return "";
}

std::string Server::Run() {
  // Marking Failed wakes WaitUntilListening so it returns false instead of waiting for ever.
  auto fail = [this](std::string error) {
    std::lock_guard lock(impl_->state_mutex);
    impl_->state = Impl::State::Failed;
    impl_->state_changed.notify_all();
    return error;
  };
  if (!impl_->prepared) {
    if (std::string error = Prepare(); !error.empty()) return fail(error);
  }
  const ServerOptions& o = impl_->options;
  if (!o.log_path.empty()) {
    std::error_code ec;
    // The directory is created again here so that a failure, ignored by Prepare, becomes a
    // start-up error.
    fs::create_directories(o.log_path, ec);
    if (ec || !fs::is_directory(o.log_path))
      return fail("cannot create log directory \"" + o.log_path +
                  "\": " + (ec ? ec.message() : "not a directory"));
  }
  // With log_stdout on, access lines are also copied to stdout and error lines to stderr.
  if (o.access_log)
    impl_->access_log = std::make_unique<detail::DailyLogWriter>(o.log_path, "access-",
                                                                 o.log_stdout ? stdout : nullptr);
  if (o.error_log)
    impl_->error_log = std::make_unique<detail::DailyLogWriter>(o.log_path, "error-",
                                                                o.log_stdout ? stderr : nullptr);

  // The network lives on this stack frame. Its pointer is shared through impl_->network only while
  // Serve runs and is cleared under the mutex afterwards, so Shutdown never touches it once it is
  // gone.
  detail::Network network(*impl_);
  if (std::string error = network.Open(); !error.empty()) return fail(error);
  impl_->http_port = network.HttpPort();
  impl_->https_port = network.HttpsPort();

  const int pid = static_cast<int>(::getpid());
  // snprintf cuts a longer line to 255 characters.
  char line[256];
  if (network.HttpsPort() > 0) {
    std::snprintf(line, sizeof line, "%d: %s server %s listening on [%s]", pid, "https", "started",
                  DescribeListener(o.address, network.HttpsPort()).c_str());
    log::Print(line);
  }
  std::snprintf(line, sizeof line, "%d: %s server %s listening on [%s]", pid, "http", "started",
                DescribeListener(o.address, network.HttpPort()).c_str());
  log::Print(line);
  log::Print(FormatRouteTable(impl_->router.RouteTable(),
                              DescribeListener(o.address, network.HttpPort())));

  {
    std::lock_guard lock(impl_->state_mutex);
    impl_->state = Impl::State::Listening;
    impl_->network = &network;
    // A Shutdown that came while `network` was still null only set the flag; the stop is applied
    // here, so Serve returns at once.
    if (impl_->shutdown_requested) network.Stop();
  }
  impl_->state_changed.notify_all();

  network.Serve();

  {
    std::lock_guard lock(impl_->state_mutex);
    impl_->network = nullptr;
    impl_->state = Impl::State::Stopped;
  }
  impl_->state_changed.notify_all();
  // The log writers are released only after Serve returns, so late requests can still log.
  impl_->access_log.reset();
  impl_->error_log.reset();
  return "";
}

void Server::Shutdown() {
  std::lock_guard lock(impl_->state_mutex);
  impl_->shutdown_requested = true;
  if (impl_->network) impl_->network->Stop();
}

int Server::BoundHttpPort() const {
  return impl_->http_port;
}
int Server::BoundHttpsPort() const {
  return impl_->https_port;
}

// Waits as long as the state is Idle; Listening and Stopped both count as success.
bool Server::WaitUntilListening() const {
  std::unique_lock lock(impl_->state_mutex);
  impl_->state_changed.wait(lock, [this] { return impl_->state != Impl::State::Idle; });
  return impl_->state != Impl::State::Failed;
}

void Server::Handle(Request& request, Response& response) {
  std::string error;
  impl_->HandleRequest(request, response, &error);
  // Only a recorded exception produces an entry here; no access line is written by this path. The
  // status is read after handling, so it shows the 500.
  if (!error.empty() && impl_->error_log) {
    detail::RequestLogEntry entry;
    entry.status = response.Status();
    entry.method = request.Method();
    entry.tls = request.IsTLS();
    entry.host = request.Host();
    entry.uri = request.RequestURI();
    entry.protocol = request.Protocol();
    entry.client = request.RemoteAddr();
    entry.referer = std::string(request.Header("Referer"));
    entry.user_agent = std::string(request.Header("User-Agent"));
    impl_->error_log->Write(detail::FormatErrorLine(entry, error));
  }
}

}  // namespace vantry::http
