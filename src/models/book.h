// One Yuque repository ("book"): a row of the table `book`, identified by its
// namespace. Field tags give the column (`orm`) and JSON (`json`) names.
#pragma once

#include <cstdint>
#include <string>

#include "framework/db/db.h"
#include "framework/value/record.h"

namespace vantry::models {

inline constexpr const char* TableBook = "book";

struct Book {
  int64_t Id = 0;
  int64_t BookId = 0;
  std::string Type;
  std::string Slug;
  std::string Name;
  std::string Namespace;
  int64_t UserId = 0;
  std::string Toc;
  std::string TocYml;
  std::string Description;
  int64_t CreatorId = 0;
  int Public = 0;
  int ItemCount = 0;
  int LikesCount = 0;
  int WatchesCount = 0;
  vantry::Time CreatedAt;
  vantry::Time UpdatedAt;

  // Record operations on ModelBook(), naming every column; Update and Delete
  // address the row by Id. Each answers the database's result.
  db::Result Insert() const;
  db::Result Replace() const;
  db::Result Save() const;  // upsert: insert, or update the colliding row
  db::Result Update() const;
  db::Result Delete() const;

  // The record's description (named Describe because a field is named Type).
  static const RecordType& Describe();
};

// The model of the table `book`, made once and shared by every thread; it runs
// on the default database.
const db::Model& ModelBook();

}  // namespace vantry::models
