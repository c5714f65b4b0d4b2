/*
 * Describes Doc as a record and gives it write operations on one shared table model. Besides its
 * fields, the description exposes five methods that templates can call on a Doc. Each wraps an
 * HTML operation and turns its result, text or a TocList, into a Value. For writes, the whole
 * record becomes a row through db::ToRow, and Update and Delete select the row by Id.
 */
#include "models/doc.h"

namespace vantry::models {

const RecordType& Doc::Type() {
  static const RecordType type =
      RecordBuilder<Doc>("Doc")
          .Field("Id", &Doc::Id, R"(orm:"id,primary" json:"id")")
          .Field("DocId", &Doc::DocId, R"(orm:"doc_id" json:"doc_id")")
          .Field("Slug", &Doc::Slug, R"(orm:"slug" json:"slug")")
          .Field("Title", &Doc::Title, R"(orm:"title" json:"title")")
          .Field("BookId", &Doc::BookId, R"(orm:"book_id" json:"book_id")")
          .Field("BookNamespace", &Doc::BookNamespace,
                 R"(orm:"book_namespace" json:"book_namespace")")
          .Field("BookSlug", &Doc::BookSlug, R"(orm:"book_slug" json:"book_slug")")
          .Field("BookName", &Doc::BookName, R"(orm:"book_name" json:"book_name")")
          .Field("UserId", &Doc::UserId, R"(orm:"user_id" json:"user_id")")
          .Field("UserName", &Doc::UserName, R"(orm:"user_name" json:"user_name")")
          .Field("BodyMarkdown", &Doc::BodyMarkdown, R"(orm:"body_markdown" json:"body_markdown")")
          .Field("BodyHtml", &Doc::BodyHtml, R"(orm:"body_html" json:"body_html")")
          .Field("BodyLake", &Doc::BodyLake, R"(orm:"body_lake" json:"body_lake")")
          .Field("CreatorId", &Doc::CreatorId, R"(orm:"creator_id" json:"creator_id")")
          .Field("Public", &Doc::Public, R"(orm:"public" json:"public")")
          .Field("Status", &Doc::Status, R"(orm:"status" json:"status")")
          .Field("LikesCount", &Doc::LikesCount, R"(orm:"likes_count" json:"likes_count")")
          .Field("CommentsCount", &Doc::CommentsCount,
                 R"(orm:"comments_count" json:"comments_count")")
          .Field("CreatedAt", &Doc::CreatedAt, R"(orm:"created_at" json:"created_at")")
          .Field("UpdatedAt", &Doc::UpdatedAt, R"(orm:"updated_at" json:"updated_at")")
          .Field("Tags", &Doc::Tags, R"(orm:"tags" json:"tags")")
          .Field("Description", &Doc::Description, R"(orm:"description" json:"description")")
          .Method("Doc2Html",
                  [](const Doc& d, std::span<const Value>) { return Value(d.Doc2Html()); })
          .Method("Doc2Html2Toc",
                  [](const Doc& d, std::span<const Value>) {
                    // Renders the body first and builds the table of contents from that HTML, so a
                    // Markdown body gets its anchors before its headings are read.
                    return ValueTraits<TocList>::To(d.Doc2Html2Toc());
                  })
          .Method("BodyHtml2Toc",
                  [](const Doc& d, std::span<const Value>) {
                    // Reads the stored BodyHtml as it is, without rendering the Markdown.
                    return ValueTraits<TocList>::To(d.BodyHtml2Toc());
                  })
          .Method("Content2Toc",
                  [](const Doc&, std::span<const Value> args) {
                    // The only method that takes an argument: exactly one text, the HTML to scan.
                    // Any other count or kind throws ValueError, and the Doc itself is not used.
                    if (args.size() != 1 || !args[0].IsString())
                      throw ValueError("Content2Toc: want one text argument");
                    return ValueTraits<TocList>::To(Doc::Content2Toc(args[0].AsString()));
                  })
          .Method("Doc2Description",
                  [](const Doc& d, std::span<const Value>) { return Value(d.Doc2Description()); })
          .Build();
  return type;
}

const db::Model& ModelDoc() {
  // Made once, on the first call, and shared by every Doc operation.
  static const db::Model model(TableDoc);
  return model;
}

db::Result Doc::Insert() const {
  return ModelDoc().Insert(db::ToRow(*this));
}
db::Result Doc::Replace() const {
  return ModelDoc().Replace(db::ToRow(*this));
}
db::Result Doc::Save() const {
  return ModelDoc().Save(db::ToRow(*this));
}
db::Result Doc::Update() const {
  // Writes every column to the row whose id equals Id.
  return ModelDoc().Where("id=?", Id).Update(db::ToRow(*this));
}
db::Result Doc::Delete() const {
  return ModelDoc().Where("id=?", Id).Delete();
}

}  // namespace vantry::models
