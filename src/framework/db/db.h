// The database layer: connection groups, a small table model that builds
// statements with `?` placeholders, and the mapping between rows and described
// records.
//
// Two engines serve the same interface: MySQL/MariaDB (through Connector/C, with
// server-side prepared statements: every value is bound, never pasted into SQL)
// and SQLite (a file; the store's tables are created on first use). A Database
// owns a small pool of connections; a connection is opened at the first
// statement, a lost one is replaced for the next statement, and a read that met
// a lost connection is retried once on a fresh one.
//
// Rows are maps from column name to Value: Null, Int, Float, String, or Time for
// DATETIME columns (local zone, digits as stored). Times are written as
// "Y-m-d H:i:s" text, an absent time as NULL.
//
// Results are values: every operation answers its outcome with an error text
// (empty on success); nothing throws and nothing is logged at error level. With
// `Debug` on, each statement is logged at debug level.
//
// Thread-safety: Database and Model are safe for concurrent use. A Model is an
// immutable value; Where/Order/Limit/Offset return a new Model.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/config/config.h"
#include "framework/value/record.h"
#include "framework/value/value.h"

namespace vantry::db {

// One row: column name → value.
using Row = Map;

// The value of a column of a row; nullptr when the row has no such column.
inline const Value* Column(const Row& row, std::string_view name) {
  auto it = row.find(name);
  return it == row.end() ? nullptr : &it->second;
}

// Outcome of a write.
struct Result {
  std::string error;  // empty on success
  int64_t rows_affected = 0;
  // The id of the row an insert created; for an upsert that updated an existing
  // row, the id of that row.
  int64_t last_insert_id = 0;
  bool ok() const { return error.empty(); }
};

// Outcome of a single-row read (`row` empty when nothing matched or on error).
struct RowResult {
  std::optional<Row> row;
  std::string error;
  bool ok() const { return error.empty(); }
};

struct RowsResult {
  std::vector<Row> rows;
  std::string error;
  bool ok() const { return error.empty(); }
};

struct CountResult {
  int64_t count = 0;
  std::string error;
  bool ok() const { return error.empty(); }
};

enum class Engine { MySql, Sqlite };

// Connection settings of one database, resolved from a configuration node.
struct Settings {
  Engine engine = Engine::MySql;
  // MySQL: TCP address, or a Unix socket when `socket` is set.
  std::string host = "127.0.0.1";
  unsigned port = 3306;
  std::string socket;
  std::string user, pass, name;
  std::string charset = "utf8mb4";
  // SQLite: the database file.
  std::string path;

  bool debug = false;
  int max_idle = 10;                     // idle connections kept for reuse
  int max_open = 0;                      // 0: no limit
  std::chrono::seconds max_lifetime{0};  // 0: no limit
  std::chrono::seconds connect_timeout{5};
  std::chrono::seconds read_timeout{30};
  std::chrono::seconds write_timeout{30};
  // SQLite: how long a statement waits for another connection's write lock.
  std::chrono::milliseconds busy_timeout{5000};
};

// Resolves one node of the `database` section. `link` ("mysql:user:pass@tcp(host:
// port)/name?charset=utf8mb4&timeout=5s", "sqlite:PATH") wins over the separate
// fields when `Type` is empty; type "sqlite" (or "sqlite3") takes the file from
// `Name`. The pool limits come from the node; 0 keeps the defaults above. Empty
// `Charset` means utf8mb4. nullopt with `error` set for an unknown type or an
// unreadable link.
std::optional<Settings> ResolveSettings(const config::DatabaseNode& node,
                                        std::string* error = nullptr);

// Pool figures, for tests and diagnostics.
struct PoolStats {
  int open = 0;  // connections that exist (idle or in use)
  int idle = 0;
};

class Model;

class Database {
 public:
  // A database for `settings`; no connection is made until the first statement.
  static std::shared_ptr<Database> Open(const Settings& settings);

  // Makes the process-wide "default" database from the connections of the group
  // (the first connection whose role is not "slave" serves every statement).
  // Answers an error text (empty on success); the previous default stays then.
  static std::string Configure(const std::vector<config::DatabaseNode>& nodes);
  static void SetDefault(std::shared_ptr<Database> database);
  // The default database; one that fails every statement when none is configured.
  static std::shared_ptr<Database> Default();

  virtual ~Database() = default;

  virtual const Settings& settings() const = 0;
  Engine engine() const { return settings().engine; }

  // A statement in the engine's own dialect, values bound to `?`.
  virtual RowsResult Query(std::string_view sql, std::vector<Value> args = {}) = 0;
  virtual Result Exec(std::string_view sql, std::vector<Value> args = {}) = 0;

  // Column names of a table in declaration order, and its primary key column
  // (empty when unknown). Looked up once per table and remembered.
  struct TableInfo {
    std::vector<std::string> columns;
    std::string primary;
    bool found = false;
  };
  virtual TableInfo Describe(std::string_view table) = 0;
  // Forgets remembered table descriptions (after the schema changed).
  virtual void ForgetTables() = 0;

  virtual PoolStats Stats() const = 0;
  // Closes the idle connections (in-use ones close when returned).
  virtual void CloseIdle() = 0;

  // Quotes a table or column name for this engine (`x` or "x").
  std::string Quote(std::string_view identifier) const;
  // `text` made into a LIKE pattern in which a backslash is an ordinary
  // character, as on SQLite (MySQL reads it as an escape and gets it doubled);
  // `%` and `_` keep their wildcard meaning.
  std::string LikePattern(std::string_view text) const;
};

// A table, with conditions, order and paging, on a given database or (unbound) on
// whatever database is the default when a statement runs.
class Model {
 public:
  explicit Model(std::string table, std::shared_ptr<Database> database = nullptr);

  const std::string& table() const { return table_; }

  // Adds a condition; several are joined as "(a) AND (b)". Each `?` in `condition`
  // takes the next argument.
  template <class... A>
  Model Where(std::string condition, A&&... args) const {
    Model m = *this;
    m.conditions_.push_back(std::move(condition));
    (m.args_.emplace_back(std::forward<A>(args)), ...);
    return m;
  }
  Model WhereArgs(std::string condition, std::vector<Value> args) const;

  // An ordering: column names of the table, each with an optional asc/desc,
  // separated by commas. Anything else is refused with a warning, and `fallback`
  // (which must itself be valid, or empty for none) applies instead. An empty
  // `clause` selects `fallback` silently.
  Model Order(std::string_view clause, std::string_view fallback = {}) const;
  Model Limit(int64_t count) const;
  Model Offset(int64_t offset) const;

  // SELECT * with the conditions, order and paging. One() asks for one row.
  RowResult One() const;
  RowsResult All() const;
  // SELECT COUNT(1) with the conditions only.
  CountResult Count() const;

  // Writes of one row. A primary key of 0 or NULL in the row lets the database
  // assign the next id. Save is an upsert: insert, or update every column of the
  // row that collides on the primary key (or another unique key); the key itself
  // is never changed. Replace deletes the colliding row and inserts.
  Result Insert(const Row& row) const;
  Result Replace(const Row& row) const;
  Result Save(const Row& row) const;
  // UPDATE setting every column of `row`, and DELETE; both need a condition.
  Result Update(const Row& row) const;
  Result Delete() const;

 private:
  std::shared_ptr<Database> database() const;
  Result Write(const char* verb, const Row& row, bool upsert) const;
  std::string WhereClause(const Database& db) const;
  std::string OrderClause(Database& db, std::string_view qualifier, bool warn) const;

  std::string table_;
  std::shared_ptr<Database> database_;
  std::vector<std::string> conditions_;
  std::vector<Value> args_;
  std::string order_, order_fallback_;
  std::optional<int64_t> limit_, offset_;
};

// A model of `table` on the default database.
Model Table(std::string table);

// Row mapping through record descriptions: each field with an `orm` tag maps to
// the column named by the tag's first part; ",primary" marks the key.
Row ToRow(const RecordType& type, const void* record);
// Fields whose column is absent or NULL keep their value; a value that does not
// convert leaves the field as it was.
void FillFromRow(const RecordType& type, const Row& row, void* record);
// The column of the field marked primary; empty when none is.
std::string PrimaryColumn(const RecordType& type);

template <DescribedRecord R>
Row ToRow(const R& record) {
  return ToRow(DescriptionOf<R>(), &record);
}
template <DescribedRecord R>
R FromRow(const Row& row) {
  R record{};
  FillFromRow(DescriptionOf<R>(), row, &record);
  return record;
}

}  // namespace vantry::db
