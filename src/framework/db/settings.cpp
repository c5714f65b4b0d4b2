// Resolution of a `database` node into connection settings, including the
// common MySQL connection text: [user[:pass]@][tcp(host:port)|unix(path)]/name[?k=v&…].
#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "framework/db/db.h"

namespace vantry::db {
namespace {

// Casting to unsigned char keeps tolower defined for bytes above 127.
std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Case-insensitive; an empty type means MySQL.
std::optional<Engine> EngineOf(std::string_view type) {
  std::string t = Lower(type);
  if (t.empty() || t == "mysql" || t == "mariadb") return Engine::MySql;
  if (t == "sqlite" || t == "sqlite3") return Engine::Sqlite;
  return std::nullopt;
}

// Always false, so callers can write `return Fail(...)`.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Decodes %XX pairs and '+' as a space; a '%' not followed by two hex digits is kept literally.
std::string UrlDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else if (s[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// A duration such as "5s", "500ms", "1m30s" or a bare number of seconds, rounded
// up to whole seconds (at least 1).
std::optional<std::chrono::seconds> ParseDuration(std::string_view text) {
  // Sums each number-unit pair in milliseconds. Example: "1m30s" gives 60000 + 30000 = 90000 ms,
  // and (90000 + 999) / 1000 = 90 s; "500ms" gives 1 s; "0" gives 0, then the minimum of 1.
  if (text.empty()) return std::nullopt;
  double total_ms = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
      ++i;
    // A unit with no number before it, e.g. "s", is rejected.
    if (i == start) return std::nullopt;
    double number = 0;
    try {
      number = std::stod(std::string(text.substr(start, i - start)));
    } catch (...) {
      // stod throws on text with no number, such as "."; the duration is then rejected.
      return std::nullopt;
    }
    size_t unit_start = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view unit = text.substr(unit_start, i - unit_start);
    double scale;
    if (unit.empty() || unit == "s")
      scale = 1000;
    else if (unit == "ms")
      scale = 1;
    else if (unit == "us" || unit == "µs")
      scale = 0.001;
    else if (unit == "ns")
      scale = 0.000001;
    else if (unit == "m")
      scale = 60000;
    else if (unit == "h")
      scale = 3600000;
    else
      return std::nullopt;
    total_ms += number * scale;
  }
  // Adding 999 before dividing rounds any fraction of a second up.
  auto seconds = static_cast<int64_t>((total_ms + 999) / 1000);
  return std::chrono::seconds(std::max<int64_t>(seconds, 1));
}

// Empty text keeps the current port. The whole text must be a number from 1 to 65535, so "33o6"
// and "0" fail.
bool ParsePort(std::string_view text, unsigned& port, std::string* error) {
  if (text.empty()) return true;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
    return Fail(error, "database: invalid port \"" + std::string(text) + "\"");
  port = value;
  return true;
}

bool ParseMySqlLink(std::string_view dsn, Settings& s, std::string* error) {
  // The last '/' separates the name, so earlier slashes, as in "unix(/tmp/x.sock)/db", stay in the
  // address.
  size_t slash = dsn.rfind('/');
  if (slash == std::string_view::npos)
    return Fail(error, "database: invalid link: the \"/\" before the database name is missing");
  std::string_view head = dsn.substr(0, slash);
  std::string_view tail = dsn.substr(slash + 1);

  size_t question = tail.find('?');
  s.name = std::string(tail.substr(0, question));
  if (question != std::string_view::npos) {
    std::string_view params = tail.substr(question + 1);
    while (!params.empty()) {
      size_t amp = params.find('&');
      std::string_view pair = params.substr(0, amp);
      params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
      size_t eq = pair.find('=');
      // Pairs without '=' are skipped, and keys other than the four handled are ignored.
      if (eq == std::string_view::npos) continue;
      std::string key(pair.substr(0, eq));
      std::string value = UrlDecode(pair.substr(eq + 1));
      if (key == "charset") {
        // Example: "utf8mb4,utf8" keeps only "utf8mb4".
        s.charset = value.substr(0, value.find(','));
      } else if (key == "timeout" || key == "readTimeout" || key == "writeTimeout") {
        auto d = ParseDuration(value);
        if (!d) return Fail(error, "database: invalid link: bad duration " + key + "=" + value);
        (key == "timeout"       ? s.connect_timeout
         : key == "readTimeout" ? s.read_timeout
                                : s.write_timeout) = *d;
      }
    }
  }

  // The last '@' ends the credentials, and the first ':' in them splits user from password, so the
  // password may hold both characters.
  size_t at = head.rfind('@');
  std::string_view address = head;
  if (at != std::string_view::npos) {
    std::string_view credentials = head.substr(0, at);
    address = head.substr(at + 1);
    size_t colon = credentials.find(':');
    s.user = std::string(credentials.substr(0, colon));
    s.pass = colon == std::string_view::npos ? "" : std::string(credentials.substr(colon + 1));
  }
  // Example: "user@/db" has no address, so host and port keep their defaults.
  if (address.empty()) return true;
  size_t open = address.find('(');
  std::string protocol(address.substr(0, open));
  std::string_view inner;
  if (open != std::string_view::npos) {
    if (address.back() != ')')
      return Fail(error, "database: invalid link: unclosed \"(\" in the address");
    // Example: "tcp(h:3307)" gives protocol "tcp" and inner "h:3307".
    inner = address.substr(open + 1, address.size() - open - 2);
  }
  if (protocol == "unix") {
    s.socket = std::string(inner);
    return true;
  }
  if (protocol != "tcp")
    return Fail(error, "database: invalid link: unknown protocol \"" + protocol + "\"");
  // "tcp()" keeps the default host and port.
  if (inner.empty()) return true;
  std::string_view host = inner, port;
  // A bracketed host ends at ']'; a port is read only when ':' follows it.
  if (inner.front() == '[') {  // [v6]:port
    size_t close = inner.find(']');
    if (close == std::string_view::npos)
      return Fail(error, "database: invalid link: unclosed \"[\" in the address");
    host = inner.substr(1, close - 1);
    if (close + 1 < inner.size() && inner[close + 1] == ':') port = inner.substr(close + 2);
  } else if (size_t colon = inner.rfind(':'); colon != std::string_view::npos) {
    host = inner.substr(0, colon);
    port = inner.substr(colon + 1);
  }
  // An empty host, as in "(:3307)", keeps the default.
  if (!host.empty()) s.host = std::string(host);
  return ParsePort(port, s.port, error);
}

}  // namespace

// The engine comes from Type or a link prefix. Pool limits are copied only when positive. SQLite
// takes its file from the link or else Name; MySQL parses the link or else the separate fields,
// and an empty charset becomes utf8mb4.
std::optional<Settings> ResolveSettings(const config::DatabaseNode& node, std::string* error) {
  Settings s;
  std::string type = node.Type;
  std::string link = node.LinkInfo;
  if (!link.empty()) {
    // A leading engine name and colon ("mysql:", "sqlite:") names the type.
    size_t colon = link.find(':');
    if (colon != std::string::npos) {
      std::string prefix = link.substr(0, colon);
      // Only lowercase letters and digits, and only a known engine name, count, so
      // "root:pw@tcp(h)/db" keeps its "root:" prefix.
      bool letters = !prefix.empty() && std::all_of(prefix.begin(), prefix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
      if (letters && EngineOf(prefix)) {
        // An explicit Type wins, but a recognised prefix is still stripped.
        if (type.empty()) type = prefix;
        link = link.substr(colon + 1);
      }
    }
  }
  auto engine = EngineOf(type);
  if (!engine) {
    Fail(error, "database: unsupported type \"" + type + "\" (use mysql or sqlite)");
    return std::nullopt;
  }
  s.engine = *engine;
  s.debug = node.Debug;
  // Zero or negative values keep the Settings defaults.
  if (node.MaxIdleConnCount > 0) s.max_idle = node.MaxIdleConnCount;
  if (node.MaxOpenConnCount > 0) s.max_open = node.MaxOpenConnCount;
  if (node.MaxConnLifetime > 0) s.max_lifetime = std::chrono::seconds(node.MaxConnLifetime);

  if (s.engine == Engine::Sqlite) {
    s.path = link.empty() ? node.Name : link;
    if (s.path.empty()) {
      Fail(error, "database: sqlite needs the database file in name or link");
      return std::nullopt;
    }
    return s;
  }

  if (!link.empty()) {
    if (!ParseMySqlLink(link, s, error)) return std::nullopt;
  } else {
    if (!node.Host.empty()) s.host = node.Host;
    // An empty Port keeps the default port.
    if (!ParsePort(node.Port, s.port, error)) return std::nullopt;
    s.user = node.User;
    s.pass = node.Pass;
    s.name = node.Name;
    if (!node.Charset.empty()) s.charset = node.Charset;
  }
  // Also covers a link that set "charset=" to nothing.
  if (s.charset.empty()) s.charset = "utf8mb4";
  return s;
}

}  // namespace vantry::db
