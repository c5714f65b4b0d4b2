// One Yuque repository ("book"): a row of the table `book`, identified by its
// namespace. Field tags give the column (`orm`) and JSON (`json`) names.
#pragma once

#include <cstdint>
#include <string>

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

  static const RecordType& Type();
};

}  // namespace vantry::models
