// The action "v1.blog.postlistbysearch": one page of the public documents whose title or HTML body
// contains the keyword (all of them for an empty keyword), with the total count.
#pragma once

#include <string>
#include <vector>

#include "api/base/baseapi.h"
#include "api/blog/docitem.h"
#include "framework/value/record.h"

namespace vantry::api::blog {

struct PostListBySearch_Param {
  std::string KeyWord;
  int PageIndex = 0;
  int PageSize = 0;

  static const RecordType& Type();
};

struct PostListBySearchDataName {
  static constexpr const char* kName = "PostListBySearch_Data";
};
using PostListBySearch_Data = DocItem<PostListBySearchDataName>;

class PostListBySearch : public base::ClonableApi<PostListBySearch> {
 public:
  void New() override;
  base::AnyRecord GetParam() override;
  std::vector<base::RequestParam> GetRequestParam() const override;
  std::vector<base::ResponseData> GetResponseData() const override;
  // Success with {count, list}.
  base::Result Handle(const base::AnyRecord& param, const base::User* user) override;
  std::string ReturnJson() const override { return DocPageExample(); }
};

}  // namespace vantry::api::blog
