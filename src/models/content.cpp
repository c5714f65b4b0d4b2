/*
 * Describes the front matter and the body of a Markdown file as records that carry only JSON
 * names, with no orm column tags.
 */
#include "models/content.h"

namespace vantry::models {

// Each record field is named after its member except PageType, which is shown as "Type" because
// the static Type() takes that member name. The JSON names also differ for PostTimes ("date") and
// PublishTimes ("publish_time").
const RecordType& ContentHeader::Type() {
  static const RecordType type =
      RecordBuilder<ContentHeader>("ContentHeader")
          .Field("Title", &ContentHeader::Title, R"(json:"title")")
          .Field("Categories", &ContentHeader::Categories, R"(json:"categories")")
          .Field("Tags", &ContentHeader::Tags, R"(json:"tags")")
          .Field("Slug", &ContentHeader::Slug, R"(json:"slug")")
          .Field("Type", &ContentHeader::PageType, R"(json:"type")")
          .Field("FilePath", &ContentHeader::FilePath, R"(json:"filePath")")
          .Field("Description", &ContentHeader::Description, R"(json:"description")")
          .Field("Draft", &ContentHeader::Draft, R"(json:"draft")")
          .Field("PostTimes", &ContentHeader::PostTimes, R"(json:"date")")
          .Field("Images", &ContentHeader::Images, R"(json:"images")")
          .Field("Comment", &ContentHeader::Comment, R"(json:"comment")")
          .Field("Password", &ContentHeader::Password, R"(json:"password")")
          .Field("Weight", &ContentHeader::Weight, R"(json:"weight")")
          .Field("PublishTimes", &ContentHeader::PublishTimes, R"(json:"publish_time")")
          .Field("Toc", &ContentHeader::Toc, R"(json:"toc")")
          .Field("Head", &ContentHeader::Head, R"(json:"head")")
          .Field("Language", &ContentHeader::Language, R"(json:"language")")
          .Build();
  return type;
}

const RecordType& ContentBody::Type() {
  // Summary, Content and More are exposed under lowercase JSON names; the description is built
  // once, on the first call.
  static const RecordType type = RecordBuilder<ContentBody>("ContentBody")
                                     .Field("Summary", &ContentBody::Summary, R"(json:"summary")")
                                     .Field("Content", &ContentBody::Content, R"(json:"content")")
                                     .Field("More", &ContentBody::More, R"(json:"more")")
                                     .Build();
  return type;
}

}  // namespace vantry::models
