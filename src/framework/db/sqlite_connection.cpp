// SQLite connections: WAL journal and a busy time-out so that readers and a
// writer work side by side; prepared statements kept per connection.
#include <sqlite3.h>

#include <list>
#include <unordered_map>

#include "framework/db/connection.h"

namespace vantry::db::internal {
namespace {

// Matches the declared column type ignoring case: any type containing DATETIME or TIMESTAMP, or a
// type of exactly four letters that is DATE. A null declaration, as SQLite gives for an expression
// column, is not a date.
bool IsDateTimeType(const char* declared) {
  if (!declared) return false;
  std::string_view d(declared);
  auto has = [&](std::string_view word) {
    // Each character of the declared type is upper-cased before the comparison, so the words
    // searched for must be written in upper case.
    return std::search(d.begin(), d.end(), word.begin(), word.end(), [](char a, char b) {
             return std::toupper(static_cast<unsigned char>(a)) == b;
           }) != d.end();
  };
  return has("DATETIME") || has("TIMESTAMP") || (d.size() == 4 && has("DATE"));
}

// Owns one open handle. Statements prepared for reuse are kept in cache_, keyed by their SQL text,
// and ages_ orders them so the least recently used one is evicted first.
class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  // Every cached statement is finalized before the handle is closed; otherwise sqlite3_close_v2
  // would defer the close while statements remain.
  ~SqliteConnection() override {
    for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
    sqlite3_close_v2(db_);
  }

  // Prepares, binds and steps in that order. executed is set once a statement is prepared, even if
  // binding then fails. A cached statement is reset and its bindings cleared so the next Run can
  // bind afresh, while a one-off statement is finalized.
  Outcome Run(std::string_view sql, const std::vector<Value>& args, bool reuse) override {
    Outcome out;
    sqlite3_stmt* stmt = Prepare(sql, reuse, out.error);
    if (!stmt) return out;
    out.executed = true;
    if (Bind(stmt, args, out.error)) Step(stmt, out);
    if (reuse) {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    } else {
      sqlite3_finalize(stmt);
    }
    return out;
  }

 private:
  // age points at this statement's key inside ages_, and list splicing keeps that iterator valid
  // while the key moves.
  struct Entry {
    sqlite3_stmt* stmt;
    std::list<std::string>::iterator age;
  };

  // Extended result codes are switched on at open, so rc is the extended code.
  std::string Message(int rc) const {
    return "sqlite: " + std::string(sqlite3_errmsg(db_)) + " (" + std::to_string(rc) + ")";
  }

  // A cache hit moves the key to the back of ages_, making it the most recently used. A miss
  // prepares the SQL and, for reuse, tells SQLite the statement is long-lived.
  sqlite3_stmt* Prepare(std::string_view sql, bool reuse, std::string& error) {
    if (reuse) {
      if (auto it = cache_.find(std::string(sql)); it != cache_.end()) {
        ages_.splice(ages_.end(), ages_, it->second.age);
        return it->second.stmt;
      }
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                reuse ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
    // SQLite reports success with no statement for text that holds only blanks or comments.
    // sqlite3_finalize accepts the null pointer.
    if (rc != SQLITE_OK || !stmt) {
      error = rc != SQLITE_OK ? Message(rc) : "sqlite: empty statement";
      sqlite3_finalize(stmt);
      return nullptr;
    }
    if (reuse) {
      // When the cache is full, the front key of ages_ is the least recently used one. Its
      // statement is finalized and both of its records are dropped before the new one is added.
      if (cache_.size() >= kStatementCacheSize) {
        auto oldest = cache_.find(ages_.front());
        sqlite3_finalize(oldest->second.stmt);
        cache_.erase(oldest);
        ages_.pop_front();
      }
      ages_.emplace_back(sql);
      cache_.emplace(std::string(sql), Entry{stmt, std::prev(ages_.end())});
    }
    return stmt;
  }

  bool Bind(sqlite3_stmt* stmt, const std::vector<Value>& args, std::string& error) {
    int wanted = sqlite3_bind_parameter_count(stmt);
    // The counts must match exactly. Placeholders are bound by position, at index i + 1 because
    // SQLite counts from 1.
    if (wanted != static_cast<int>(args.size())) {
      error = "sqlite: the statement has " + std::to_string(wanted) + " placeholders but " +
              std::to_string(args.size()) + " values were given";
      return false;
    }
    for (int i = 0; i < wanted; ++i) {
      const Value& v = args[i];
      int rc = SQLITE_OK;
      switch (v.kind()) {
        case Value::Kind::Null:
          rc = sqlite3_bind_null(stmt, i + 1);
          break;
        case Value::Kind::Bool:
          rc = sqlite3_bind_int64(stmt, i + 1, v.AsBool() ? 1 : 0);
          break;
        case Value::Kind::Int:
          rc = sqlite3_bind_int64(stmt, i + 1, v.AsInt());
          break;
        case Value::Kind::Float:
          rc = sqlite3_bind_double(stmt, i + 1, v.AsFloat());
          break;
        case Value::Kind::String:
          // SQLITE_STATIC does not copy, so the string must outlive the step. It does, because
          // args lives for the whole Run and the bindings are cleared, or the statement finalized,
          // before Run returns.
          rc = sqlite3_bind_text64(stmt, i + 1, v.AsString().data(), v.AsString().size(),
                                   SQLITE_STATIC, SQLITE_UTF8);
          break;
        case Value::Kind::Time:
          // An invalid time binds NULL. A valid one is bound as its text and copied with
          // SQLITE_TRANSIENT, because text is destroyed at the end of this block.
          if (v.AsTime().valid) {
            std::string text = v.AsTime().ToString();
            rc = sqlite3_bind_text64(stmt, i + 1, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
          } else {
            rc = sqlite3_bind_null(stmt, i + 1);
          }
          break;
        default:
          error = "sqlite: a " + std::string(v.KindName()) + " value cannot be bound";
          return false;
      }
      if (rc != SQLITE_OK) {
        error = Message(rc);
        return false;
      }
    }
    return true;
  }

  void Step(sqlite3_stmt* stmt, Outcome& out) {
    // Column names and date flags are read once, before stepping, and reused for every row.
    int columns = sqlite3_column_count(stmt);
    std::vector<std::string> names(columns);
    std::vector<bool> datetime(columns);
    for (int c = 0; c < columns; ++c) {
      names[c] = sqlite3_column_name(stmt, c);
      datetime[c] = IsDateTimeType(sqlite3_column_decltype(stmt, c));
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      Row row;
      for (int c = 0; c < columns; ++c) row.emplace(names[c], ColumnValue(stmt, c, datetime[c]));
      out.rows.push_back(std::move(row));
    }
    // On a failed step the rows read so far are dropped, so the caller gets either an error or the
    // full result.
    if (rc != SQLITE_DONE) {
      out.error = Message(rc);
      out.rows.clear();
      return;
    }
    // sqlite3_changes64 counts the rows of the most recent INSERT, UPDATE or DELETE on this
    // connection, so after a plain SELECT it still reports that earlier count.
    out.rows_affected = sqlite3_changes64(db_);
    out.last_insert_id = sqlite3_last_insert_rowid(db_);
  }

  static Value ColumnValue(sqlite3_stmt* stmt, int c, bool datetime) {
    switch (sqlite3_column_type(stmt, c)) {
      case SQLITE_INTEGER:
        return Value(static_cast<int64_t>(sqlite3_column_int64(stmt, c)));
      case SQLITE_FLOAT:
        return Value(sqlite3_column_double(stmt, c));
      case SQLITE_NULL:
        return Value();
      default: {
        // Text and blob columns both take this path. The bytes are read raw with their byte count,
        // and an empty value may give a null pointer.
        const char* data = reinterpret_cast<const char*>(sqlite3_column_blob(stmt, c));
        std::string text(data ? data : "", sqlite3_column_bytes(stmt, c));
        // A date-typed column whose text parses as a local time becomes a Time; any other text
        // stays a string.
        if (datetime) {
          Time t = Time::ParseLocal(text);
          if (t.valid) return Value(t);
        }
        return Value(std::move(text));
      }
    }
  }

  sqlite3* db_;
  std::unordered_map<std::string, Entry> cache_;
  std::list<std::string> ages_;  // cache keys, least recently used first
};

// Runs every statement of the script in turn. SQLite allocates the error message, which must be
// released with sqlite3_free.
bool ExecScript(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  if (error) *error = "sqlite: " + std::string(message ? message : "unknown error");
  sqlite3_free(message);
  return false;
}

}  // namespace

// NOMUTEX leaves locking to the caller, so one connection must be used by one thread at a time.
// URI lets the path be a file: URI.
std::unique_ptr<Connection> OpenSqlite(const Settings& settings, std::string* error) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
  int rc = sqlite3_open_v2(settings.path.c_str(), &db, flags, nullptr);
  // Even a failed open may allocate a handle. That handle carries the more specific message and
  // must still be closed.
  if (rc != SQLITE_OK) {
    if (error)
      *error = "sqlite: cannot open \"" + settings.path +
               "\": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return nullptr;
  }
  // sqlite3_busy_timeout takes milliseconds. While another connection holds the lock, calls retry
  // for up to that long before reporting busy.
  sqlite3_busy_timeout(db, static_cast<int>(settings.busy_timeout.count()));
  sqlite3_extended_result_codes(db, 1);
  // WAL journal mode lets readers proceed while a writer commits. If either script fails, the
  // handle is closed and null is returned.
  if (!ExecScript(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", error) ||
      !ExecScript(db, kSqliteSchema, error)) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  return std::make_unique<SqliteConnection>(db);
}

}  // namespace vantry::db::internal
