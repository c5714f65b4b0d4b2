/*
 * Runs the doc table's queries through fresh ModelDoc builders. Single lookups go through
 * FirstDoc, which treats a missing row or an Id of 0 as none. Lists go through Page, which counts
 * and then fetches one ordered page. Writes go through SetIdAfterWrite, which gives a new document
 * the inserted id. Public reads add public=1, and keyword filters build a LIKE pattern with
 * Contains.
 */
#include "service/docservice.h"

namespace vantry::service {
namespace {

using models::Doc;
using models::ModelDoc;

constexpr std::string_view kDefaultOrder = "doc_id desc";

std::optional<Doc> FirstDoc(const db::Model& query) {
  db::RowResult found = query.One();
  if (!found.row) return std::nullopt;
  Doc doc = db::FromRow<Doc>(*found.row);
  // A row that decodes with Id 0 counts as absent.
  if (doc.Id == 0) return std::nullopt;
  return doc;
}

// "%" + keyword + "%": the keyword's own % and _ stay wildcards, a backslash
// stays a plain character.
std::string Contains(std::string_view keyword) {
  std::string pattern = "%";
  // The keyword is escaped by the default database's LikePattern before the surrounding % signs
  // are added.
  pattern.append(db::Database::Default()->LikePattern(keyword)).push_back('%');
  return pattern;
}

// The count of `query`, and the page of it: LIMIT pageSize, then OFFSET
// pageSize*(pageIndex-1) unless that is negative (any page below 1 is the first).
DocPage Page(const db::Model& query, std::string_view order, int64_t pageIndex, int64_t pageSize) {
  DocPage page;
  // The count is taken before the page-size check, so a pageSize of 0 or below still gives the
  // total with an empty list.
  page.count = query.Count().count;
  if (pageSize <= 0) return page;
  db::Model rows =
      query.Order(order.empty() ? kDefaultOrder : order, kDefaultOrder).Limit(pageSize);
  int64_t pagesBefore = 0, offset = 0;
  // Page 3 at size 10 gives offset 20, and page 0 gives −10. A product that overflows for a
  // positive pageIndex returns the count with no rows. For pageIndex INT64_MIN, or a negative
  // product that overflows, offset becomes −1.
  if (__builtin_sub_overflow(pageIndex, 1, &pagesBefore) ||
      __builtin_mul_overflow(pageSize, pagesBefore, &offset)) {
    if (pageIndex > 0) return page;  // so far past the end that no row is there
    offset = -1;
  }
  // A negative offset skips OFFSET, so any page below 1 fetches the first page.
  if (offset >= 0) rows = rows.Offset(offset);
  db::RowsResult found = rows.All();
  page.list.reserve(found.rows.size());
  for (const db::Row& row : found.rows) page.list.push_back(db::FromRow<Doc>(row));
  return page;
}

void SetIdAfterWrite(Doc& doc, const db::Result& written) {
  if (written.ok() && doc.Id == 0) doc.Id = written.last_insert_id;
}

}  // namespace

void DocService::Save(Doc& doc) const {
  // Taking the stored Id for the same slug makes Save update that row instead of adding a
  // duplicate.
  if (auto existing = ModelDoc().Where("slug=?", doc.Slug).One(); existing.row) {
    Doc found = db::FromRow<Doc>(*existing.row);
    if (found.Id > 0) doc.Id = found.Id;
  }
  SetIdAfterWrite(doc, ModelDoc().Save(db::ToRow(doc)));
}

void DocService::Insert(Doc& doc) const {
  // No slug lookup is done, so the write always goes out as an insert.
  SetIdAfterWrite(doc, ModelDoc().Insert(db::ToRow(doc)));
}

void DocService::Clean() const {
  // Where("1=1") gives the delete an explicit condition that matches every row.
  ModelDoc().Where("1=1").Delete();
}

void DocService::DeleteBySlug(std::string_view slug) const {
  ModelDoc().Where("slug=?", slug).Delete();
}

void DocService::DeleteByDocId(int64_t doc_id) const {
  ModelDoc().Where("doc_id=?", doc_id).Delete();
}

std::optional<Doc> DocService::GetByDocId(int64_t doc_id) const {
  return FirstDoc(ModelDoc().Where("doc_id=?", doc_id));
}

std::optional<Doc> DocService::GetBySlug(std::string_view slug) const {
  return FirstDoc(ModelDoc().Where("public=1").Where("slug=?", slug));
}

DocPage DocService::SearchList(std::string_view keyword, std::string_view order, int64_t pageIndex,
                               int64_t pageSize) const {
  db::Model query = ModelDoc().Where("public=1");
  if (!keyword.empty()) {
    std::string pattern = Contains(keyword);
    // The same pattern is bound to both placeholders, so a match in either column selects the
    // document.
    query = query.Where("title like ? or body_html like ?", pattern, pattern);
  }
  return Page(query, order, pageIndex, pageSize);
}

DocPage DocService::GetPostList(std::string_view order, int64_t pageIndex, int64_t pageSize) const {
  return Page(ModelDoc().Where("public=1"), order, pageIndex, pageSize);
}

DocPage DocService::GetCategoriesList(std::string_view keyword, std::string_view order,
                                      int64_t pageIndex, int64_t pageSize) const {
  db::Model query = ModelDoc().Where("public=1");
  if (!keyword.empty()) query = query.Where("book_name like ?", Contains(keyword));
  return Page(query, order, pageIndex, pageSize);
}

std::optional<Doc> DocService::GetPrev(const Doc& doc) const {
  // Neighbours are chosen by local row id, not doc_id; the previous one is the nearest lower id.
  return FirstDoc(ModelDoc().Where("public=1 and id<?", doc.Id).Order("id desc"));
}

std::optional<Doc> DocService::GetNext(const Doc& doc) const {
  return FirstDoc(ModelDoc().Where("public=1 and id>?", doc.Id).Order("id asc"));
}

}  // namespace vantry::service
