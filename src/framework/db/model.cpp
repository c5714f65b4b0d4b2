// The table model: statements built from conditions, order and paging, with
// every value bound to a `?`.
#include <algorithm>
#include <cctype>

#include "framework/db/db.h"
#include "framework/log/log.h"

namespace vantry::db {
namespace {

bool IsIdentifier(std::string_view s) {
  // The name must be ASCII letters, digits and underscores, not starting with a digit. Dotted,
  // quoted or expression names such as t.id or LOWER(x) are refused.
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "col [asc|desc], col2 …" with quoted names, or nullopt when the text is not of
// that form or names a column the table does not have.
std::optional<std::string> BuildOrder(std::string_view clause, const Database& db,
                                      const Database::TableInfo& table,
                                      std::string_view qualifier) {
  // For "name desc, id" with qualifier "", this builds `name` DESC,`id` on MySQL. An empty item,
  // as from a trailing comma, fails the identifier check and refuses the whole clause.
  std::string out;
  while (true) {
    size_t comma = clause.find(',');
    std::string_view item = Trim(clause.substr(0, comma));
    std::string_view column = item, direction;
    // The first space or tab splits the column from the direction. "id  desc" gives direction
    // "desc", while "id desc x" gives "desc x" and is refused.
    if (size_t space = item.find_first_of(" \t"); space != std::string_view::npos) {
      column = item.substr(0, space);
      direction = Trim(item.substr(space));
    }
    if (!IsIdentifier(column)) return std::nullopt;
    // When the table could not be described, any well-formed name is accepted.
    if (table.found &&
        std::find(table.columns.begin(), table.columns.end(), column) == table.columns.end())
      return std::nullopt;
    if (!direction.empty() && !EqualsNoCase(direction, "asc") && !EqualsNoCase(direction, "desc"))
      return std::nullopt;
    if (!out.empty()) out += ",";
    out += std::string(qualifier) + db.Quote(column);
    // Without a direction, none is written and the engine's default order applies.
    if (!direction.empty()) out += EqualsNoCase(direction, "asc") ? " ASC" : " DESC";
    if (comma == std::string_view::npos) break;
    clause.remove_prefix(comma + 1);
  }
  return out;
}

bool IsZeroKey(const Value& v) {
  return v.IsNull() || (v.IsInt() && v.AsInt() == 0);
}

}  // namespace

Model::Model(std::string table, std::shared_ptr<Database> database)
    : table_(std::move(table)), database_(std::move(database)) {}

Model Table(std::string table) {
  return Model(std::move(table));
}

std::shared_ptr<Database> Model::database() const {
  // An unbound model resolves the default database at each statement, so it follows a later
  // Configure.
  return database_ ? database_ : Database::Default();
}

Model Model::WhereArgs(std::string condition, std::vector<Value> args) const {
  Model m = *this;
  m.conditions_.push_back(std::move(condition));
  m.args_.insert(m.args_.end(), std::make_move_iterator(args.begin()),
                 std::make_move_iterator(args.end()));
  return m;
}

Model Model::Order(std::string_view clause, std::string_view fallback) const {
  Model m = *this;
  m.order_ = std::string(clause);
  // Nothing is checked here; the clause is validated against the table each time a statement is
  // built, in OrderClause.
  m.order_fallback_ = std::string(fallback);
  return m;
}

Model Model::Limit(int64_t count) const {
  Model m = *this;
  m.limit_ = count;
  return m;
}

Model Model::Offset(int64_t offset) const {
  Model m = *this;
  m.offset_ = offset;
  return m;
}

std::string Model::WhereClause(const Database&) const {
  if (conditions_.empty()) return "";
  // A single condition is not wrapped. With several, each is wrapped, so "a OR b" and "c" give (a
  // OR b) AND (c). Their `?` arguments sit in args_ in the same order.
  if (conditions_.size() == 1) return " WHERE " + conditions_[0];
  std::string out = " WHERE ";
  for (size_t i = 0; i < conditions_.size(); ++i) {
    if (i) out += " AND ";
    out += "(" + conditions_[i] + ")";
  }
  return out;
}

std::string Model::OrderClause(Database& db, std::string_view qualifier, bool warn) const {
  if (order_.empty() && order_fallback_.empty()) return "";
  Database::TableInfo info = db.Describe(table_);
  // An order that is only whitespace falls back silently, without a warning.
  std::string_view wanted = Trim(order_).empty() ? std::string_view(order_fallback_) : order_;
  auto built = BuildOrder(wanted, db, info, qualifier);
  if (!built) {
    if (warn)
      log::Warning("database: refused the ordering \"" + std::string(wanted) + "\" on table " +
                   table_ + "; using \"" + order_fallback_ + "\" instead");
    // There is no ORDER BY when there is no fallback, or when the refused text was the fallback
    // itself.
    if (order_fallback_.empty() || wanted == order_fallback_) return "";
    built = BuildOrder(order_fallback_, db, info, qualifier);
    if (!built) return "";
  }
  return " ORDER BY " + *built;
}

RowsResult Model::All() const {
  auto db = database();
  std::string table = db->Quote(table_);
  // The paging values are appended after the condition arguments, in the order their placeholders
  // appear: WHERE, then LIMIT, then OFFSET.
  std::vector<Value> args = args_;
  std::string paging;
  if (limit_) {
    paging = " LIMIT ?";
    args.push_back(Value(*limit_));
  } else if (offset_) {  // an offset alone: every row after it
    // An OFFSET needs a LIMIT before it. MySQL takes the largest unsigned 64-bit value, and SQLite
    // reads a negative limit as no limit.
    paging = db->engine() == Engine::MySql ? " LIMIT 18446744073709551615" : " LIMIT -1";
  }
  if (offset_) {
    paging += " OFFSET ?";
    args.push_back(Value(*offset_));
  }
  std::string order = OrderClause(*db, "", true);

  // MySQL reads every skipped row whole, long texts included. With an offset,
  // the page's keys are found first (from an index where there is one) and only
  // the page's rows are read.
  if (db->engine() == Engine::MySql && offset_ && *offset_ > 0) {
    std::string primary = db->Describe(table_).primary;
    // A table without a known primary key takes the plain query below.
    if (!primary.empty()) {
      std::string key = db->Quote(primary);
      // For example: SELECT t.* FROM `posts` AS t JOIN (SELECT `id` FROM `posts` WHERE … ORDER BY
      // `id` DESC LIMIT ? OFFSET ?) AS k ON t.`id` = k.`id` ORDER BY t.`id` DESC. The join does
      // not keep the inner order, so it is applied again on t. That second ordering does not warn,
      // to avoid a repeated warning.
      std::string sql = "SELECT t.* FROM " + table + " AS t JOIN (SELECT " + key + " FROM " +
                        table + WhereClause(*db) + order + paging + ") AS k ON t." + key + " = k." +
                        key + OrderClause(*db, "t.", false);
      return db->Query(sql, std::move(args));
    }
  }
  return db->Query("SELECT * FROM " + table + WhereClause(*db) + order + paging, std::move(args));
}

RowResult Model::One() const {
  // Limit(1) replaces any limit already set, while the offset and order are kept.
  RowsResult rows = Limit(1).All();
  RowResult out;
  out.error = std::move(rows.error);
  if (!rows.rows.empty()) out.row = std::move(rows.rows.front());
  return out;
}

CountResult Model::Count() const {
  auto db = database();
  // Order and paging are ignored here. The alias n is what the answer is read back by.
  RowsResult rows =
      db->Query("SELECT COUNT(1) AS n FROM " + db->Quote(table_) + WhereClause(*db), args_);
  CountResult out;
  out.error = std::move(rows.error);
  if (out.ok()) {
    const Value* n = rows.rows.empty() ? nullptr : Column(rows.rows.front(), "n");
    if (n && n->IsInt())
      out.count = n->AsInt();
    else
      out.error = "database: the count answered no number";
  }
  return out;
}

Result Model::Write(const char* verb, const Row& row, bool upsert) const {
  // An empty row is refused before any database is resolved.
  if (row.empty()) return Result{"database: nothing to write into " + table_, 0, 0};
  auto db = database();
  bool mysql = db->engine() == Engine::MySql;
  std::string primary = db->Describe(table_).primary;
  std::string columns, marks, updates;
  std::vector<Value> args;
  args.reserve(row.size());
  // Columns, placeholders and arguments are built in one pass, so they stay in the same order as
  // the row's entries.
  for (const auto& [column, value] : row) {
    if (!columns.empty()) {
      columns += ",";
      marks += ",";
    }
    std::string quoted = db->Quote(column);
    columns += quoted;
    marks += "?";
    // A key of 0 lets the database assign the next id, whatever the SQL mode.
    args.push_back(column == primary && IsZeroKey(value) ? Value() : value);
    // The key column is left out of the update list, so a collision never rewrites the key.
    if (upsert && column != primary) {
      if (!updates.empty()) updates += ",";
      // VALUES(col) on MySQL and excluded.col on SQLite both mean the value this statement tried
      // to insert.
      updates += quoted + (mysql ? "=VALUES(" + quoted + ")" : "=excluded." + quoted);
    }
  }
  std::string sql =
      std::string(verb) + " INTO " + db->Quote(table_) + "(" + columns + ") VALUES(" + marks + ")";
  if (upsert) {
    std::string key = primary.empty() ? "" : db->Quote(primary);
    if (mysql) {
      // The updated row's id becomes the statement's insert id.
      if (!key.empty())
        updates += (updates.empty() ? "" : ",") + key + "=LAST_INSERT_ID(" + key + ")";
      if (updates.empty())
        updates = db->Quote(row.begin()->first) + "=" + db->Quote(row.begin()->first);
      sql += " ON DUPLICATE KEY UPDATE " + updates;
    } else {
      // With only the key column there is nothing to update, so SQLite ignores the collision.
      // RETURNING hands the row's id to Exec, which copies it into last_insert_id.
      sql += updates.empty() ? " ON CONFLICT DO NOTHING" : " ON CONFLICT DO UPDATE SET " + updates;
      if (!key.empty()) sql += " RETURNING " + key;
    }
  }
  return db->Exec(sql, std::move(args));
}

Result Model::Insert(const Row& row) const {
  return Write("INSERT", row, false);
}
Result Model::Replace(const Row& row) const {
  // REPLACE is accepted by both engines and uses the same column list as INSERT, without the
  // upsert tail.
  return Write("REPLACE", row, false);
}
Result Model::Save(const Row& row) const {
  return Write("INSERT", row, true);
}

Result Model::Update(const Row& row) const {
  if (conditions_.empty()) return Result{"database: an update needs a condition", 0, 0};
  if (row.empty()) return Result{"database: nothing to write into " + table_, 0, 0};
  auto db = database();
  std::string sets;
  std::vector<Value> args;
  for (const auto& [column, value] : row) {
    if (!sets.empty()) sets += ",";
    sets += db->Quote(column) + "=?";
    args.push_back(value);
  }
  // The SET values come first, and the condition arguments follow, matching the placeholder order.
  // Unlike Write, a key of 0 is sent as given.
  args.insert(args.end(), args_.begin(), args_.end());
  return db->Exec("UPDATE " + db->Quote(table_) + " SET " + sets + WhereClause(*db),
                  std::move(args));
}

Result Model::Delete() const {
  // Order, limit and offset are not used by a delete; every row matching the conditions is
  // removed.
  if (conditions_.empty()) return Result{"database: a delete needs a condition", 0, 0};
  auto db = database();
  return db->Exec("DELETE FROM " + db->Quote(table_) + WhereClause(*db), args_);
}

}  // namespace vantry::db
