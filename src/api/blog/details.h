// The action "v1.blog.details": one public document by its slug.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/base/baseapi.h"
#include "framework/value/record.h"
#include "models/doc.h"

namespace vantry::api::blog {

struct Details_Param {
  std::string Slug;

  static const RecordType& Type();
};

// The answer data, copied field by field from models::Doc.
struct Details_Data {
  int64_t DocId = 0;
  std::string Slug;
  std::string Title;
  int64_t BookId = 0;
  std::string BookNamespace;
  std::string BookSlug;
  std::string BookName;
  int64_t UserId = 0;
  std::string UserName;
  std::string BodyMarkdown;
  std::string BodyHtml;
  int64_t CreatorId = 0;
  int Public = 0;
  int Status = 0;
  int LikesCount = 0;
  int CommentsCount = 0;
  vantry::Time CreatedAt;
  vantry::Time UpdatedAt;
  std::string Description;

  static Details_Data FromDoc(const models::Doc& doc);
  static const RecordType& Type();
};

class Details : public base::ClonableApi<Details> {
 public:
  void New() override;
  base::AnyRecord GetParam() override;
  std::vector<base::RequestParam> GetRequestParam() const override;
  std::vector<base::ResponseData> GetResponseData() const override;
  // Success with the document; NotFound when no public document has the slug.
  base::Result Handle(const base::AnyRecord& param, const base::User* user) override;
  std::string ReturnJson() const override;
};

}  // namespace vantry::api::blog
