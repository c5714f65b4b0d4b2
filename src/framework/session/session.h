// Server-side sessions identified by a cookie.
//
// A session is a set of text values kept in one file per session under a
// directory, so sessions outlive a restart. The identifier is 256 random bits
// from the operating system's generator, written as hex in the cookie. A session
// lives `lifetime` after the last request that used it (reading counts); expired
// sessions are gone for every purpose and their files are removed by a periodic
// sweep. The cookie is set only when a value is first written into a session the
// request did not already carry (Path=/, no Domain, Expires one year ahead,
// HttpOnly, SameSite=Lax, Secure over HTTPS).
//
// The Store is process-wide and safe for concurrent use; writes to one session
// are serialised and each file is replaced atomically. A Session handle belongs
// to one request.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "framework/http/request.h"
#include "framework/http/response.h"

namespace vantry::session {

struct Options {
  std::string dir;  // empty: <system temp dir>/vantry-sessions
  std::string cookie_name = "VANTRYSESSID";
  int64_t lifetime_seconds = 24 * 3600;
  int64_t cookie_max_age_seconds = 365 * 24 * 3600;
  int64_t sweep_interval_seconds = 600;
  // The clock in Unix seconds; tests replace it.
  std::function<int64_t()> clock;
};

class Session {
 public:
  std::optional<std::string> Get(std::string_view key);
  void Set(std::string_view key, std::string_view value);
  void Remove(std::string_view key);
  std::map<std::string, std::string> All();
  // Gives the session a new identifier (same values) and sets the cookie; the
  // old identifier stops working. Call on login.
  void Regenerate();
  const std::string& id() const { return id_; }

 private:
  friend class Store;
  Session(http::Request& request, http::Response* response)
      : request_(request), response_(response) {}
  void Load();
  void Save();
  void SetCookie();

  http::Request& request_;
  http::Response* response_;
  std::string id_;  // empty until a value is written (for a new session)
  bool from_request_ = false;
  bool loaded_ = false;
  std::map<std::string, std::string> values_;
};

class Store {
 public:
  static Store& Instance();
  // Applies options; call before serving. Creates the directory.
  void Configure(Options options);
  const Options& options() const;

  // The session of this request (one handle per request, kept in the request).
  // `response` receives the cookie when a new session is written; it may be null
  // for read-only use.
  Session& For(http::Request& request, http::Response* response);

  // Removes expired session files now.
  void Sweep();

 private:
  Store();
  friend class Session;
  struct State;
  State* state_;
};

// The session values of a request (reading extends the session's life).
std::map<std::string, std::string> Values(http::Request& request);

}  // namespace vantry::session
