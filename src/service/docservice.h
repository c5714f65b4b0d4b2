// Write and read operations on the table `doc`. Stateless: make one anywhere.
// No operation reports or logs a database error: a failed list query gives an
// empty list, a failed count 0, a failed single-row query none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/doc.h"

namespace vantry::service {

struct DocPage {
  std::vector<models::Doc> list;
  int64_t count = 0;
};

class DocService {
 public:
  // Insert or update by Slug; sets doc.Id when it was 0 and a row was made.
  void Save(models::Doc& doc) const;
  // Plain INSERT of every column.
  void Insert(models::Doc& doc) const;
  void Clean() const;
  void DeleteBySlug(std::string_view slug) const;
  void DeleteByDocId(int64_t doc_id) const;

  // The document (public or not) with that Yuque document id.
  std::optional<models::Doc> GetByDocId(int64_t doc_id) const;
  // The public document with that slug.
  std::optional<models::Doc> GetBySlug(std::string_view slug) const;
  // Public documents whose title or body_html contains the keyword (LIKE, its own
  // % and _ keep their wildcard meaning); every public one for an empty keyword.
  DocPage SearchList(std::string_view keyword, std::string_view order, int64_t pageIndex,
                     int64_t pageSize) const;
  DocPage GetPostList(std::string_view order, int64_t pageIndex, int64_t pageSize) const;
  // Public documents whose book_name contains the keyword.
  DocPage GetCategoriesList(std::string_view keyword, std::string_view order, int64_t pageIndex,
                            int64_t pageSize) const;
  // Public neighbours by local row id.
  std::optional<models::Doc> GetPrev(const models::Doc& doc) const;
  std::optional<models::Doc> GetNext(const models::Doc& doc) const;
};

}  // namespace vantry::service
