// Databases: a pool of connections of one engine, the retry of a statement that
// met a lost connection, remembered table descriptions, and the process-wide
// default database.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "framework/db/connection.h"
#include "framework/db/db.h"
#include "framework/db/pool.h"
#include "framework/log/log.h"

namespace vantry::db {
namespace {

using internal::Outcome;

// A value as the statement log shows it; long texts are cut.
std::string LogValue(const Value& v) {
  // A DATETIME value that is not valid is logged as NULL, the same way an absent time is written.
  if (v.IsNull() || (v.IsTime() && !v.AsTime().valid)) return "NULL";
  // Numbers are shown unquoted through ToDisplayString; only texts and times get quotes and may be
  // cut.
  if (!v.IsString() && !v.IsTime()) return ToDisplayString(v);
  std::string text = v.IsString() ? v.AsString() : v.AsTime().ToString();
  std::string out;
  out.push_back('"');
  if (text.size() <= 80) {
    out.append(text).push_back('"');
    return out;
  }
  size_t cut = 80;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // For a 200-byte text, this gives a quote, the first 80 bytes, an ellipsis, a closing quote and
  // "(200 bytes)". The count is of the whole text, not of what is shown.
  out.append(text, 0, cut).append("…\"(").append(std::to_string(text.size())).append(" bytes)");
  return out;
}

class PooledDatabase : public Database {
 public:
  explicit PooledDatabase(const Settings& settings)
      : settings_(settings),
        pool_(
            [settings](std::string* error) {
              // Any engine other than MySql opens a SQLite connection.
              return settings.engine == Engine::MySql ? internal::OpenMySql(settings, error)
                                                      : internal::OpenSqlite(settings, error);
            },
            internal::Pool::Limits{settings.max_idle, settings.max_open, settings.max_lifetime,
                                   std::chrono::milliseconds(30000)}) {}

  const Settings& settings() const override { return settings_; }

  RowsResult Query(std::string_view sql, std::vector<Value> args) override {
    // A query counts as a read, so Run may try it a second time on a fresh connection.
    Outcome out = Run(sql, args, /*read=*/true);
    return RowsResult{std::move(out.rows), std::move(out.error)};
  }

  Result Exec(std::string_view sql, std::vector<Value> args) override {
    Outcome out = Run(sql, args, /*read=*/false);
    Result r;
    r.error = std::move(out.error);
    r.rows_affected = out.rows_affected;
    // The insert id may be replaced just below. On SQLite, Model::Save adds RETURNING with the key
    // column, so its answer is one row with one Int column. For example, an upsert that hit row 7
    // answers [{id: 7}], and last_insert_id becomes 7.
    r.last_insert_id = out.last_insert_id;
    // A write that hands back the row's id (an upsert on SQLite) answers it as a row.
    if (r.ok() && out.rows.size() == 1 && out.rows[0].size() == 1 &&
        out.rows[0].begin()->second.IsInt())
      r.last_insert_id = out.rows[0].begin()->second.AsInt();
    return r;
  }

  TableInfo Describe(std::string_view table) override {
    {
      std::lock_guard lock(tables_mu_);
      // The map's std::less<> comparator lets find take the string_view without building a string.
      if (auto it = tables_.find(table); it != tables_.end()) return it->second;
    }
    // The lock is not held while the table is queried. Two threads may describe the same table at
    // once, and emplace then keeps whichever entry came first.
    TableInfo info;
    RowsResult rows =
        settings_.engine == Engine::MySql
            ? Query(
                  "SELECT COLUMN_NAME AS name, COLUMN_KEY AS pk FROM information_schema.COLUMNS "
                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION",
                  {Value(table)})
            : Query("SELECT name, pk FROM pragma_table_info(?) ORDER BY cid", {Value(table)});
    if (!rows.ok() || rows.rows.empty()) return info;  // not remembered: may appear later
    for (const Row& row : rows.rows) {
      const Value* name = Column(row, "name");
      const Value* pk = Column(row, "pk");
      if (!name || !name->IsString()) continue;
      info.columns.push_back(name->AsString());
      // MySQL marks key columns with COLUMN_KEY "PRI". SQLite's pk column is the column's 1-based
      // place in the key, so in a composite key only the first key column counts.
      bool primary =
          pk && ((pk->IsString() && pk->AsString() == "PRI") || (pk->IsInt() && pk->AsInt() == 1));
      // Only the first primary column is kept, so a composite key is described by its first
      // column.
      if (primary && info.primary.empty()) info.primary = name->AsString();
    }
    info.found = true;
    std::lock_guard lock(tables_mu_);
    tables_.emplace(std::string(table), info);
    return info;
  }

  void ForgetTables() override {
    std::lock_guard lock(tables_mu_);
    tables_.clear();
  }

  PoolStats Stats() const override { return pool_.Stats(); }
  void CloseIdle() override { pool_.CloseIdle(); }

 private:
  // Runs a statement on a pooled connection. A connection found lost is thrown
  // away; the statement is then run once more on a fresh connection when that
  // cannot apply it twice: a read, or a write that never reached execution.
  Outcome Run(std::string_view sql, const std::vector<Value>& args, bool read) {
    // Timing starts before a connection is acquired, so the logged time includes any wait for the
    // pool and any second attempt.
    auto started = std::chrono::steady_clock::now();
    Outcome out;
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string error;
      // The second attempt asks the pool for a new connection rather than an idle one, since the
      // idle ones may have been lost in the same way.
      auto lease = attempt == 0 ? pool_.Acquire(&error) : pool_.AcquireNew(&error);
      // When no connection can be had, the pool's error is answered and nothing is retried.
      if (!lease) {
        out = Outcome();
        out.error = error;
        break;
      }
      // Writes are prepared afresh on MySQL so that a dead connection shows at
      // the prepare step, before anything could be applied.
      bool reuse = read || settings_.engine == Engine::Sqlite;
      out = lease->Run(sql, args, reuse);
      // Anything but a lost connection ends the loop, including an ordinary statement error.
      if (!out.broken) break;
      lease.Discard();
      // There is no second attempt for a write that may already have been applied. There is also
      // none when the lost connection was not a reused one, since a just-opened connection failing
      // points to the server rather than a stale connection. For example, a MySQL write with
      // executed set answers its error at once.
      if (!(read || !out.executed) || !lease.reused()) break;
    }
    // The statement is logged once, with its final outcome, after any second attempt.
    if (settings_.debug) LogStatement(sql, args, out, started);
    return out;
  }

  void LogStatement(std::string_view sql, const std::vector<Value>& args, const Outcome& out,
                    std::chrono::steady_clock::time_point started) const {
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    // The time is cut to three decimals: 12.34567 ms becomes 12345, then 12.345.
    std::string line = "[db " +
                       FormatFloat(static_cast<double>(static_cast<int64_t>(ms * 1000)) / 1000) +
                       " ms] " + std::string(sql);
    if (!args.empty()) {
      line += " [";
      for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + LogValue(args[i]);
      line += "]";
    }
    if (!out.error.empty()) line += " error: " + out.error;
    log::Debug(line);
  }

  Settings settings_;
  internal::Pool pool_;
  std::mutex tables_mu_;
  // These are descriptions of found tables, by table name, guarded by tables_mu_; ForgetTables
  // empties them.
  std::map<std::string, TableInfo, std::less<>> tables_;
};

// The default before one is configured: every statement fails.
class UnconfiguredDatabase : public Database {
 public:
  const Settings& settings() const override { return settings_; }
  // Each statement fails with kError, so callers get an error text instead of a null database.
  RowsResult Query(std::string_view, std::vector<Value>) override { return {{}, kError}; }
  Result Exec(std::string_view, std::vector<Value>) override { return Result{kError, 0, 0}; }
  TableInfo Describe(std::string_view) override { return {}; }
  void ForgetTables() override {}
  PoolStats Stats() const override { return {}; }
  void CloseIdle() override {}

 private:
  static constexpr const char* kError = "database: no database is configured";
  Settings settings_;
};

// This mutex guards swaps and reads of the default slot. The slot itself is created on first use,
// so it exists before any Configure.
std::mutex default_mu;
std::shared_ptr<Database>& DefaultSlot() {
  static std::shared_ptr<Database> slot = std::make_shared<UnconfiguredDatabase>();
  return slot;
}

}  // namespace

std::shared_ptr<Database> Database::Open(const Settings& settings) {
  return std::make_shared<PooledDatabase>(settings);
}

std::string Database::Configure(const std::vector<config::DatabaseNode>& nodes) {
  const config::DatabaseNode* chosen = nullptr;
  for (const auto& node : nodes) {
    // Connections with the role "slave" are skipped; only the first other one is used, and the
    // rest are ignored.
    if (node.Role != "slave") {
      chosen = &node;
      break;
    }
  }
  if (!chosen)
    return nodes.empty() ? "database: the group \"default\" has no connection"
                         : "database: the group \"default\" needs a connection that is not a slave";
  std::string error;
  auto settings = ResolveSettings(*chosen, &error);
  // On a bad node, the error is returned before SetDefault, so the previous default stays.
  if (!settings) return error;
  SetDefault(Open(*settings));
  return "";
}

void Database::SetDefault(std::shared_ptr<Database> database) {
  // Null is turned into the unconfigured database, so Default never answers null.
  if (!database) database = std::make_shared<UnconfiguredDatabase>();
  std::lock_guard lock(default_mu);
  DefaultSlot() = std::move(database);
}

std::shared_ptr<Database> Database::Default() {
  std::lock_guard lock(default_mu);
  // A copy of the pointer is returned, so a caller keeps using its database even if the default is
  // replaced meanwhile.
  return DefaultSlot();
}

std::string Database::Quote(std::string_view identifier) const {
  char q = engine() == Engine::MySql ? '`' : '"';
  std::string out(1, q);
  for (char c : identifier) {
    // For example, on MySQL a`b becomes `a``b`, and on SQLite a"b becomes "a""b".
    if (c == q) out.push_back(q);  // doubled, as both engines read it
    out.push_back(c);
  }
  out.push_back(q);
  return out;
}

std::string Database::LikePattern(std::string_view text) const {
  // SQLite patterns come back unchanged. On MySQL each backslash is doubled, so a\b becomes a\\b
  // and matches a literal backslash.
  if (engine() != Engine::MySql) return std::string(text);
  std::string out;
  for (char c : text) {
    if (c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace vantry::db
