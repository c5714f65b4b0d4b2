/*
 * Describes Book as a record and gives it write operations on one shared table model. Each
 * operation turns the whole record into a row with db::ToRow and hands it to ModelBook(). Update
 * and Delete first narrow the model to the row whose id equals Id.
 */
#include "models/book.h"

namespace vantry::models {

const RecordType& Book::Describe() {
  static const RecordType type =
      RecordBuilder<Book>("Book")
          .Field("Id", &Book::Id, R"(orm:"id,primary" json:"id")")
          .Field("BookId", &Book::BookId, R"(orm:"book_id" json:"book_id")")
          .Field("Type", &Book::Type, R"(orm:"type" json:"type")")
          .Field("Slug", &Book::Slug, R"(orm:"slug" json:"slug")")
          .Field("Name", &Book::Name, R"(orm:"name" json:"name")")
          .Field("Namespace", &Book::Namespace, R"(orm:"namespace" json:"namespace")")
          .Field("UserId", &Book::UserId, R"(orm:"user_id" json:"user_id")")
          .Field("Toc", &Book::Toc, R"(orm:"toc" json:"toc")")
          .Field("TocYml", &Book::TocYml, R"(orm:"toc_yml" json:"toc_yml")")
          .Field("Description", &Book::Description, R"(orm:"description" json:"description")")
          .Field("CreatorId", &Book::CreatorId, R"(orm:"creator_id" json:"creator_id")")
          .Field("Public", &Book::Public, R"(orm:"public" json:"public")")
          .Field("ItemCount", &Book::ItemCount, R"(orm:"item_count" json:"item_count")")
          .Field("LikesCount", &Book::LikesCount, R"(orm:"likes_count" json:"likes_count")")
          .Field("WatchesCount", &Book::WatchesCount, R"(orm:"watches_count" json:"watches_count")")
          .Field("CreatedAt", &Book::CreatedAt, R"(orm:"created_at" json:"created_at")")
          .Field("UpdatedAt", &Book::UpdatedAt, R"(orm:"updated_at" json:"updated_at")")
          .Build();
  return type;
}

const db::Model& ModelBook() {
  // Made on the first call and reused afterwards, so every Book operation shares one model of the
  // table.
  static const db::Model model(TableBook);
  return model;
}

db::Result Book::Insert() const {
  return ModelBook().Insert(db::ToRow(*this));
}
db::Result Book::Replace() const {
  return ModelBook().Replace(db::ToRow(*this));
}
db::Result Book::Save() const {
  return ModelBook().Save(db::ToRow(*this));
}
db::Result Book::Update() const {
  // Every column of the record is written, not only changed ones; the where clause binds Id to the
  // placeholder.
  return ModelBook().Where("id=?", Id).Update(db::ToRow(*this));
}
db::Result Book::Delete() const {
  // Removes the row whose id equals Id; the other fields play no part.
  return ModelBook().Where("id=?", Id).Delete();
}

}  // namespace vantry::models
