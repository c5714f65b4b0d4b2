// The action "v1.blog.postlist": one page of the public documents, newest first,
// with the total count.
#pragma once

#include <string>
#include <vector>

#include "api/base/baseapi.h"
#include "api/blog/docitem.h"
#include "framework/value/record.h"

namespace vantry::api::blog {

struct PostList_Param {
  int PageIndex = 0;
  int PageSize = 0;

  static const RecordType& Type();
};

struct PostListDataName {
  static constexpr const char* kName = "PostList_Data";
};
using PostList_Data = DocItem<PostListDataName>;

class PostList : public base::ClonableApi<PostList> {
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
