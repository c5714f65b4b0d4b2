// Rows ↔ described records through the fields' `orm` tags.
#include "framework/db/db.h"

namespace vantry::db {
namespace {

// The column of a field ("doc_id" of `orm:"doc_id"`), and whether it is the key.
std::string ColumnOf(const FieldDesc& field, bool* primary = nullptr) {
  auto tag = field.tags.Get("orm");
  if (!tag) return "";
  std::string_view text = *tag;
  size_t comma = text.find(',');
  if (primary) {
    *primary = false;
    for (std::string_view rest = comma == std::string_view::npos ? "" : text.substr(comma + 1);
         !rest.empty();) {
      size_t next = rest.find(',');
      if (rest.substr(0, next) == "primary") *primary = true;
      rest = next == std::string_view::npos ? "" : rest.substr(next + 1);
    }
  }
  std::string column(text.substr(0, comma));
  return column == "-" ? "" : column;
}

}  // namespace

Row ToRow(const RecordType& type, const void* record) {
  Row row;
  for (const FieldDesc& field : type.fields()) {
    std::string column = ColumnOf(field);
    if (!column.empty()) row.insert_or_assign(std::move(column), field.get(record));
  }
  return row;
}

void FillFromRow(const RecordType& type, const Row& row, void* record) {
  for (const FieldDesc& field : type.fields()) {
    std::string column = ColumnOf(field);
    if (column.empty()) continue;
    const Value* value = Column(row, column);
    if (!value || value->IsNull()) continue;
    try {
      field.set(record, *value);
    } catch (const std::exception&) {
      // A value of another kind leaves the field as it was.
    }
  }
}

std::string PrimaryColumn(const RecordType& type) {
  for (const FieldDesc& field : type.fields()) {
    bool primary = false;
    std::string column = ColumnOf(field, &primary);
    if (primary && !column.empty()) return column;
  }
  return "";
}

}  // namespace vantry::db
