// Internal to the database layer: one open connection of an engine, and the
// openers that make them. A connection is used by one thread at a time (the pool
// hands it out exclusively).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/db/db.h"

namespace vantry::db::internal {

// What one statement did on one connection.
struct Outcome {
  std::string error;  // empty on success
  // The connection can no longer be used (lost, killed, out of sync).
  bool broken = false;
  // The statement may have reached the server: its execution was attempted.
  // When false, running it again elsewhere cannot apply it twice.
  bool executed = false;
  std::vector<Row> rows;
  int64_t rows_affected = 0;
  int64_t last_insert_id = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Runs one statement with the values bound to its `?` placeholders, in order.
  // `reuse` keeps the prepared statement for the next run of the same text.
  virtual Outcome Run(std::string_view sql, const std::vector<Value>& args, bool reuse) = 0;
};

// Open a connection, or answer nullptr with `error` set.
std::unique_ptr<Connection> OpenMySql(const Settings& settings, std::string* error);
std::unique_ptr<Connection> OpenSqlite(const Settings& settings, std::string* error);

// The tables the embedded engine creates when they are missing (schema/sqlite.sql).
extern const char* const kSqliteSchema;

// Prepared statements kept per connection; beyond this the oldest are dropped.
inline constexpr size_t kStatementCacheSize = 64;

}  // namespace vantry::db::internal
