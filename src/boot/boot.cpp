/*
 * Prepares the process for serving in a fixed order. First the database group from the `database`
 * section, then logger, template engine, server options, sessions and the optional daily job, then
 * the server itself and its routes. Server options are filled in place on the server passed in, so
 * Prepare must run before that server starts. A missing `database` section or a failed database
 * configuration prints to stderr and exits with status 1. A problem reported by server.Prepare
 * ends the process through log::Fatal.
 */
#include "boot/boot.h"

#include <cstdio>
#include <cstdlib>

#include "boot/templatefunc.h"
#include "crons/day.h"
#include "framework/config/config.h"
#include "framework/cron/cron.h"
#include "framework/db/db.h"
#include "framework/log/log.h"
#include "framework/session/session.h"
#include "framework/view/view.h"
#include "router/router.h"
#include "utility/pagevars.h"

namespace vantry::boot {

namespace {

// The server's own options from the `[server]` section (or `server.default`);
// the settings made explicitly from `setting.*` are applied after it and win.
void ApplyServerSection(http::ServerOptions& options) {
  auto& store = config::Store::Instance();
  // A `server.default` map takes precedence; `server` is used only when that key is absent or not
  // a map, and with neither the options stay as they are.
  std::optional<Value> section = store.Get("server.default");
  if (!section || !section->IsMap()) section = store.Get("server");
  if (!section || !section->IsMap()) return;
  // Sets `out` only when the key exists, casting the integer to the field's own type, so absent
  // keys keep the options' defaults.
  auto number = [&](std::string_view key, auto& out) {
    if (const Value* v = section->Find(key))
      out = static_cast<std::decay_t<decltype(out)>>(config::ToInt(*v));
  };
  number("readTimeout", options.read_timeout_s);
  number("writeTimeout", options.write_timeout_s);
  number("idleTimeout", options.idle_timeout_s);
  number("headerTimeout", options.header_timeout_s);
  number("maxHeaderBytes", options.max_header_bytes);
  number("maxBodyBytes", options.max_body_bytes);
  number("threads", options.threads);
  if (const Value* v = section->Find("address")) options.address = config::ToText(*v);
}

// Sessions live in files below `server.sessionPath` (default: a folder in the
// system's temporary directory) for `server.sessionMaxAge` seconds after their
// last use (default 24 hours).
void PrepareSessions() {
  session::Options options;
  auto& store = config::Store::Instance();
  options.dir = store.String("server.sessionPath");
  // An absent or non-positive age keeps the session store's default lifetime.
  if (int64_t age = store.Int("server.sessionMaxAge"); age > 0) options.lifetime_seconds = age;
  if (std::string name = store.String("server.sessionCookie"); !name.empty())
    options.cookie_name = name;
  session::Store::Instance().Configure(options);
  // Exposes the current request's session values to page variables as a Map of Values.
  utility::SetSessionProvider([](http::Request& request) {
    Map values;
    for (auto& [key, value] : session::Values(request)) values.emplace(key, Value(value));
    return values;
  });
}

}  // namespace

void PrepareDatabase() {
  auto& store = config::Store::Instance();
  std::optional<Value> section = store.Get("database");
  if (!section || !section->IsMap()) {
    std::fprintf(stderr, "%s\n", kDatabaseMissing);
    std::exit(1);
  }
  std::string problem = db::Database::Configure(config::DatabaseGroup(*section, "default"));
  if (!problem.empty()) {
    std::fprintf(stderr, "database init failed: %s\n", problem.c_str());
    std::exit(1);
  }
}

void PrepareComponents(http::Server& server) {
  auto& logger = log::Logger::Instance();
  const bool debug = config::Bool("setting.debug");
  logger.SetDebug(debug);

  auto& engine = view::Engine::Instance();
  engine.AddSearchPath(config::String("setting.templatePath"));
  // Templates use ${ ... } as their delimiters.
  engine.SetDelimiters("${", "}");
  for (auto& [name, fn] : TemplateFunctions()) engine.AddFunc(name, fn);
  engine.SetGlobal("env", Value("dev"));

  const std::string log_path = config::String("setting.logPath");
  std::string log_error = logger.SetPath(log_path);
  logger.SetStdout(debug);

  auto& options = server.options();
  ApplyServerSection(options);
  PrepareSessions();
  options.server_root = config::String("setting.publicPath");
  // Files below templatePath/web are served under the /template URL prefix, which is where
  // GetThemeResPath's resource URLs point.
  options.static_paths.emplace_back("/template", config::String("setting.templatePath") + "/web");
  options.log_path = log_path;
  options.access_log = true;
  options.error_log = true;
  options.log_stdout = true;
  // HTTPS stays off unless setting.httpsPort is positive; only then are the certificate and key
  // paths read.
  options.https_port = static_cast<int>(config::Int("setting.httpsPort", 0));
  if (options.https_port > 0) {
    options.cert_file = config::String("setting.certFile");
    options.key_file = config::String("setting.keyFile");
  }
  options.http_port = static_cast<int>(config::Int("setting.httpPort"));

  if (config::Bool("setting.dayUpdate")) {
    // Six-field schedule with seconds first: DayUpdate runs at midnight each day. The scheduler is
    // started only when this job is enabled.
    cron::Scheduler::Instance().Add("0 0 0 * * *", "DayUpdate", [] { crons::DayUpdate(); });
    cron::Scheduler::Instance().Start();
  }
  (void)log_error;  // a directory that cannot be made stops the server when it starts
}

void Prepare(http::Server& server) {
  PrepareDatabase();
  PrepareComponents(server);
  // server.Prepare runs only after every option above is set; any problem it reports ends the
  // process before the routes are bound.
  std::string problem = server.Prepare();
  if (!problem.empty()) log::Fatal(problem);
  router::Bind(server.router());
}

}  // namespace vantry::boot
