// Write and read operations on the table `book`. Stateless: make one anywhere.
// No operation reports or logs a database error; failures give empty results.
#pragma once

#include <vector>

#include "models/book.h"

namespace vantry::service {

class BookService {
 public:
  // Insert or update by Namespace; sets book.Id when it was 0 and a row was made.
  void Save(models::Book& book) const;
  // Removes every row.
  void Clean() const;
  // Every public repository, in the database's order.
  std::vector<models::Book> GetList() const;
};

}  // namespace vantry::service
