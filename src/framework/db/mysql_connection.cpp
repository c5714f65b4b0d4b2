// MySQL / MariaDB connections through Connector/C, with server-side prepared
// statements: every value is bound to a `?`, never written into the SQL text.
#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

#include "framework/db/connection.h"

namespace vantry::db::internal {
namespace {

// Errors after which the connection cannot be used again.
bool IsConnectionError(unsigned code) {
  // Mixes client-library (CR_) and server (ER_) codes; a match makes Fail set `out.broken`, which
  // Run treats as the end of the connection.
  switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_COMMANDS_OUT_OF_SYNC:
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
      return true;
    default:
      return false;
  }
}

// The statement text changed meaning under the statement (table altered).
constexpr unsigned kNeedReprepare = 1615;  // ER_NEED_REPREPARE

// Output buffers for one result column; the MYSQL_BIND of the column points into these fields, so
// the vector holding them is sized once before binding and never grows. Only the member matching
// `kind` is used, and fetch fills `length`, `is_null` and `error`.
struct ResultColumn {
  std::string name;
  enum class Kind { Int, Float, Text, DateTime } kind;
  std::vector<char> buffer;
  MYSQL_TIME time{};
  int64_t integer = 0;
  double real = 0;
  // Full length of the current value as reported by fetch, which can exceed `buffer.size()`;
  // ColumnValue compares the two to detect a cut-off text.
  unsigned long length = 0;
  my_bool is_null = 0;
  my_bool error = 0;
};

// Column types not listed here, such as DECIMAL, TIME or BLOB, fall to Text and arrive as strings.
ResultColumn::Kind KindOf(const MYSQL_FIELD& f) {
  switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return ResultColumn::Kind::Int;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      return ResultColumn::Kind::Float;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      return ResultColumn::Kind::DateTime;
    default:
      return ResultColumn::Kind::Text;
  }
}

// Owns one MYSQL handle and a cache of prepared statements keyed by their SQL text, with `ages_`
// giving the least-recently-used order for eviction.
class MySqlConnection : public Connection {
 public:
  explicit MySqlConnection(MYSQL* mysql) : mysql_(mysql) {}
  ~MySqlConnection() override {
    // Statements belong to the handle, so each cached one is closed before the handle itself.
    for (auto& [sql, entry] : cache_) mysql_stmt_close(entry.stmt);
    mysql_close(mysql_);
  }

  // Prepares (or takes from the cache when `reuse`), executes, then keeps or closes the statement.
  // Example: attempt 0 fails with ER_LOCK_DEADLOCK, so the statement is dropped, the outcome
  // reset, and attempt 1 prepares afresh; a second failure is returned as it is.
  Outcome Run(std::string_view sql, const std::vector<Value>& args, bool reuse) override {
    Outcome out;
    for (int attempt = 0;; ++attempt) {
      MYSQL_STMT* stmt = Prepare(sql, reuse, out);
      if (!stmt) return out;
      bool done = Execute(stmt, args, out);
      // Read before any Drop, since closing the statement discards its error state.
      unsigned code = mysql_stmt_errno(stmt);
      if (!done) {
        // A statement rolled back by a deadlock, or one whose table changed
        // under it, had no effect: run it once more.
        if ((code == kNeedReprepare || code == ER_LOCK_DEADLOCK) && attempt == 0 && !out.broken) {
          // Even a cached statement is dropped, so the retry prepares a new one against the
          // changed table.
          Drop(sql, stmt, reuse);
          // Clears the first attempt's error and `executed` flag so they don't show in the retry's
          // result.
          out = Outcome();
          continue;
        }
        if (out.broken) {  // the connection goes; keep nothing of it
          // Removing it from the cache before closing keeps the destructor from closing it a
          // second time.
          Drop(sql, stmt, reuse);
          return out;
        }
      }
      // Uncached statements are closed after every run; cached ones stay even after an ordinary
      // error.
      if (!reuse) Drop(sql, stmt, false);
      return out;
    }
  }

 private:
  // Stores the statement's position in `ages_` so a cache hit can move it to the back without
  // searching.
  struct Entry {
    MYSQL_STMT* stmt;
    std::list<std::string>::iterator age;
  };

  // `broken` is sticky: a later non-connection error does not clear an earlier connection error.
  void Fail(Outcome& out, unsigned code, const char* message) {
    out.error = "mysql: " + std::to_string(code) + " " + message;
    out.broken = out.broken || IsConnectionError(code);
  }

  // Returns nullptr with `out.error` set on failure. A hit moves the key to the back of `ages_`; a
  // miss prepares a new statement and, when `reuse`, inserts it, evicting the front entry once the
  // cache is full.
  MYSQL_STMT* Prepare(std::string_view sql, bool reuse, Outcome& out) {
    if (reuse) {
      if (auto it = cache_.find(std::string(sql)); it != cache_.end()) {
        // splice relinks the node in place, so the iterator stored in Entry stays valid.
        ages_.splice(ages_.end(), ages_, it->second.age);
        return it->second.stmt;
      }
    }
    MYSQL_STMT* stmt = mysql_stmt_init(mysql_);
    if (!stmt) {
      Fail(out, mysql_errno(mysql_), mysql_error(mysql_));
      // Covers an init failure that left no error code on the handle.
      if (out.error.empty() || mysql_errno(mysql_) == 0) out.error = "mysql: out of memory";
      return nullptr;
    }
    // Makes mysql_stmt_store_result fill each field's `max_length`, which Fetch uses to size text
    // buffers.
    my_bool update_max_length = 1;
    mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max_length);
    if (mysql_stmt_prepare(stmt, sql.data(), sql.size()) != 0) {
      Fail(out, mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
      mysql_stmt_close(stmt);
      return nullptr;
    }
    if (reuse) {
      // Example: with the cache at kStatementCacheSize, a new statement closes and forgets the key
      // at the front of `ages_`, the one used least recently.
      if (cache_.size() >= kStatementCacheSize) {
        auto oldest = cache_.find(ages_.front());
        mysql_stmt_close(oldest->second.stmt);
        cache_.erase(oldest);
        ages_.pop_front();
      }
      ages_.emplace_back(sql);
      // The SQL text is held twice, as map key and in `ages_`, because eviction finds the map
      // entry through the list's string.
      cache_.emplace(std::string(sql), Entry{stmt, std::prev(ages_.end())});
    }
    return stmt;
  }

  // When `cached`, removes the entry from both the map and the list if it is present; the
  // statement is closed in every case.
  void Drop(std::string_view sql, MYSQL_STMT* stmt, bool cached) {
    if (cached) {
      if (auto it = cache_.find(std::string(sql)); it != cache_.end()) {
        ages_.erase(it->second.age);
        cache_.erase(it);
      }
    }
    mysql_stmt_close(stmt);
  }

  // Returns false with `out.error` set. The bound buffers live in local vectors that are sized
  // before the loop, so the pointers in `binds` stay valid until execute returns.
  bool Execute(MYSQL_STMT* stmt, const std::vector<Value>& args, Outcome& out) {
    unsigned long wanted = mysql_stmt_param_count(stmt);
    // A count mismatch is rejected before anything is sent, leaving `out.executed` false.
    if (wanted != args.size()) {
      out.error = "mysql: the statement has " + std::to_string(wanted) + " placeholders but " +
                  std::to_string(args.size()) + " values were given";
      return false;
    }
    std::vector<MYSQL_BIND> binds(args.size());
    std::vector<int64_t> integers(args.size());
    std::vector<double> reals(args.size());
    std::vector<std::string> texts(args.size());
    std::vector<unsigned long> lengths(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      MYSQL_BIND& b = binds[i];
      // Zeroing leaves unused members null; for example, a null `is_null` pointer marks the
      // parameter as not null.
      std::memset(&b, 0, sizeof b);
      const Value& v = args[i];
      switch (v.kind()) {
        case Value::Kind::Null:
          b.buffer_type = MYSQL_TYPE_NULL;
          break;
        case Value::Kind::Bool:
        case Value::Kind::Int:
          // Bool is sent as a LONGLONG 0 or 1.
          integers[i] = v.IsBool() ? (v.AsBool() ? 1 : 0) : v.AsInt();
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &integers[i];
          break;
        case Value::Kind::Float:
          reals[i] = v.AsFloat();
          b.buffer_type = MYSQL_TYPE_DOUBLE;
          b.buffer = &reals[i];
          break;
        case Value::Kind::String:
        case Value::Kind::Time: {
          // A Time without `valid` binds as SQL NULL.
          if (v.IsTime() && !v.AsTime().valid) {
            b.buffer_type = MYSQL_TYPE_NULL;
            break;
          }
          // A Time is formatted into `texts[i]` so the string outlives the loop; a String binds
          // straight to the argument's own storage, which `args` keeps alive.
          const std::string& text =
              v.IsString() ? v.AsString() : (texts[i] = v.AsTime().ToString());
          lengths[i] = text.size();
          b.buffer_type = MYSQL_TYPE_STRING;
          b.buffer = const_cast<char*>(text.data());
          b.buffer_length = text.size();
          b.length = &lengths[i];
          break;
        }
        default:
          out.error = "mysql: a " + std::string(v.KindName()) + " value cannot be bound";
          return false;
      }
    }
    // A statement without placeholders skips bind_param.
    if (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0) {
      Fail(out, mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
      return false;
    }
    // Set before the call, so a failing execute still leaves it true, unlike the count, kind and
    // bind failures above.
    out.executed = true;
    if (mysql_stmt_execute(stmt) != 0) {
      Fail(out, mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
      return false;
    }
    // Null metadata is taken as no result set, so only the affected-row count and insert id are
    // recorded.
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
    if (!meta) {
      out.rows_affected = static_cast<int64_t>(mysql_stmt_affected_rows(stmt));
      out.last_insert_id = static_cast<int64_t>(mysql_stmt_insert_id(stmt));
      return true;
    }
    bool ok = Fetch(stmt, meta, out);
    // Both are freed whatever Fetch returned, so a cached statement can run again.
    mysql_free_result(meta);
    mysql_stmt_free_result(stmt);
    return ok;
  }

  // Stores the whole result on the client, which makes `num_rows` and `max_length` available.
  // Binds one output per column, then turns each fetched row into a Row keyed by column name.
  bool Fetch(MYSQL_STMT* stmt, MYSQL_RES* meta, Outcome& out) {
    if (mysql_stmt_store_result(stmt) != 0) {
      Fail(out, mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
      return false;
    }
    unsigned count = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    // Sized once: `binds` holds pointers into `columns`.
    std::vector<ResultColumn> columns(count);
    std::vector<MYSQL_BIND> binds(count);
    for (unsigned c = 0; c < count; ++c) {
      ResultColumn& col = columns[c];
      MYSQL_BIND& b = binds[c];
      std::memset(&b, 0, sizeof b);
      col.name.assign(fields[c].name, fields[c].name_length);
      col.kind = KindOf(fields[c]);
      b.is_null = &col.is_null;
      b.error = &col.error;
      b.length = &col.length;
      switch (col.kind) {
        case ResultColumn::Kind::Int:
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &col.integer;
          // Passes the column's unsigned flag on to the library.
          b.is_unsigned = (fields[c].flags & UNSIGNED_FLAG) ? 1 : 0;
          break;
        case ResultColumn::Kind::Float:
          b.buffer_type = MYSQL_TYPE_DOUBLE;
          b.buffer = &col.real;
          break;
        case ResultColumn::Kind::DateTime:
          // DATE, TIMESTAMP and NEWDATE are all read into MYSQL_TIME through a DATETIME bind.
          b.buffer_type = MYSQL_TYPE_DATETIME;
          b.buffer = &col.time;
          b.buffer_length = sizeof col.time;
          break;
        case ResultColumn::Kind::Text:
          // Sized to the longest value stored; at least 1 so the buffer is non-empty even when
          // every value is empty or NULL (`max_length` 0).
          col.buffer.resize(std::max<unsigned long>(fields[c].max_length, 1));
          b.buffer_type = MYSQL_TYPE_STRING;
          b.buffer = col.buffer.data();
          b.buffer_length = col.buffer.size();
          break;
      }
    }
    if (mysql_stmt_bind_result(stmt, binds.data()) != 0) {
      Fail(out, mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
      return false;
    }
    out.rows.reserve(mysql_stmt_num_rows(stmt));
    for (;;) {
      int rc = mysql_stmt_fetch(stmt);
      if (rc == MYSQL_NO_DATA) break;
      // Only 1 is an error; MYSQL_DATA_TRUNCATED continues the loop and ColumnValue re-reads the
      // cut-off text.
      if (rc == 1) {
        Fail(out, mysql_stmt_errno(stmt), mysql_stmt_error(stmt));
        // Rows read before the error are discarded.
        out.rows.clear();
        return false;
      }
      Row row;
      for (unsigned c = 0; c < count; ++c) {
        ResultColumn& col = columns[c];
        row.emplace(col.name, ColumnValue(stmt, binds[c], col, c));
      }
      out.rows.push_back(std::move(row));
    }
    return true;
  }

  // Converts the current row's buffers for column `c` into a Value; NULL gives an empty Value.
  static Value ColumnValue(MYSQL_STMT* stmt, MYSQL_BIND& bind, ResultColumn& col, unsigned c) {
    if (col.is_null) return Value();
    switch (col.kind) {
      case ResultColumn::Kind::Int:
        return Value(col.integer);
      case ResultColumn::Kind::Float:
        return Value(col.real);
      case ResultColumn::Kind::DateTime: {
        const MYSQL_TIME& t = col.time;
        // A zero date becomes a default Time rather than being passed to FromLocal.
        if (t.year == 0 && t.month == 0 && t.day == 0) return Value(Time{});  // zero date
        return Value(Time::FromLocal(static_cast<int>(t.year), static_cast<int>(t.month),
                                     static_cast<int>(t.day), static_cast<int>(t.hour),
                                     static_cast<int>(t.minute), static_cast<int>(t.second)));
      }
      case ResultColumn::Kind::Text:
        // Copies exactly `length` bytes, with no reliance on a terminating zero.
        if (col.length <= col.buffer.size())
          return Value(std::string(col.buffer.data(), col.length));
        {  // longer than the buffer: read the whole value
          // Example: with a 1-byte buffer and a 5000-byte value, column `c` is re-read from offset
          // 0 into a 5000-byte string.
          std::string text(col.length, '\0');
          MYSQL_BIND whole;
          std::memset(&whole, 0, sizeof whole);
          whole.buffer_type = MYSQL_TYPE_STRING;
          whole.buffer = text.data();
          whole.buffer_length = text.size();
          unsigned long length = 0;
          whole.length = &length;
          mysql_stmt_fetch_column(stmt, &whole, c, 0);
          // Trims to the reported length, never beyond the buffer.
          text.resize(std::min<unsigned long>(length, text.size()));
          (void)bind;
          return Value(std::move(text));
        }
    }
    // Reached only for a kind outside the four handled.
    return Value();
  }

  MYSQL* mysql_;
  std::unordered_map<std::string, Entry> cache_;
  std::list<std::string> ages_;  // cache keys, least recently used first
};

// mysql_library_init runs once per process, before any mysql_init; call_once also covers
// concurrent first calls.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

}  // namespace

// Sets the timeouts and charset, then connects. On failure the handle is closed and null is
// returned, with the code and message in `*error` when an `error` pointer is given.
std::unique_ptr<Connection> OpenMySql(const Settings& s, std::string* error) {
  InitLibrary();
  MYSQL* mysql = mysql_init(nullptr);
  if (!mysql) {
    if (error) *error = "mysql: out of memory";
    return nullptr;
  }
  unsigned connect_timeout = static_cast<unsigned>(s.connect_timeout.count());
  unsigned read_timeout = static_cast<unsigned>(s.read_timeout.count());
  unsigned write_timeout = static_cast<unsigned>(s.write_timeout.count());
  my_bool reconnect = 0;  // a lost connection is replaced by the pool instead
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &read_timeout);
  mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &write_timeout);
  mysql_options(mysql, MYSQL_OPT_RECONNECT, &reconnect);
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, s.charset.c_str());

  // With a socket, the host is "localhost" and the port is 0, so the client connects through the
  // socket path; the error text then names that path.
  bool via_socket = !s.socket.empty();
  // An empty database name passes null, so no default database is selected.
  if (!mysql_real_connect(mysql, via_socket ? "localhost" : s.host.c_str(), s.user.c_str(),
                          s.pass.c_str(), s.name.empty() ? nullptr : s.name.c_str(),
                          via_socket ? 0 : s.port, via_socket ? s.socket.c_str() : nullptr, 0)) {
    if (error) {
      std::string where = via_socket ? s.socket : s.host + ":" + std::to_string(s.port);
      *error = "mysql: cannot connect to " + where + ": " + std::to_string(mysql_errno(mysql)) +
               " " + mysql_error(mysql);
    }
    // Error text was read above, before the handle is closed.
    mysql_close(mysql);
    return nullptr;
  }
  return std::make_unique<MySqlConnection>(mysql);
}

}  // namespace vantry::db::internal
