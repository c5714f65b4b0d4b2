/*
 * Saves and reads book rows through ModelBook query builders, and each method starts a fresh
 * query.
 */
#include "service/bookservice.h"

namespace vantry::service {

using models::Book;
using models::ModelBook;

void BookService::Save(Book& book) const {
  db::RowResult found = ModelBook().Where("namespace=?", book.Namespace).One();
  // Reusing the stored Id makes Save update the row with the same namespace rather than insert
  // another; a failed lookup leaves Id untouched.
  if (found.row) {
    Book existing = db::FromRow<Book>(*found.row);
    if (existing.Id > 0) book.Id = existing.Id;
  }
  db::Result saved = ModelBook().Save(db::ToRow(book));
  // last_insert_id is taken only after a successful write of a book that had no id.
  if (saved.ok() && book.Id == 0) book.Id = saved.last_insert_id;
}

void BookService::Clean() const {
  ModelBook().Where("1=1").Delete();
}

std::vector<Book> BookService::GetList() const {
  std::vector<Book> books;
  db::RowsResult rows = ModelBook().Where("public=1").All();
  books.reserve(rows.rows.size());
  for (const db::Row& row : rows.rows) books.push_back(db::FromRow<Book>(row));
  return books;
}

}  // namespace vantry::service
