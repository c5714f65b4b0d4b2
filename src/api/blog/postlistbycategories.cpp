/*
 * Implements the "v1.blog.postlistbycategories" action in the same shape as the other blog list
 * actions. Type() describes the three request fields for binding, validation and the documentation
 * pages. New() sets the description, open access and the accepted verbs. GetParam() binds a fresh
 * record from the request. Handle() turns that record into one page from DocService's category
 * query.
 */
#include "api/blog/postlistbycategories.h"

#include "service/docservice.h"

namespace vantry::api::blog {

const RecordType& PostListByCategories_Param::Type() {
  using P = PostListByCategories_Param;
  static const RecordType type =
      RecordBuilder<P>("PostListByCategories_Param")
          .Field("KeyWord", &P::KeyWord, R"(params:"keyword" des:"分类名关键字")")
          .Field("PageIndex", &P::PageIndex,
                 R"(params:"pageindex" gvalid:"pageindex@required" demo:"1" des:"页码")")
          .Field("PageSize", &P::PageSize,
                 R"(params:"pagesize" gvalid:"pagesize@required" demo:"10" des:"每页数量")")
          .Build();
  return type;
}

void PostListByCategories::New() {
  ApiDescription = "根据分类获取文档列表";
  Auth = false;
  Sign = false;
  Verbs = "get,post";
}

base::AnyRecord PostListByCategories::GetParam() {
  base::AnyRecord param = base::AnyRecord::Make<PostListByCategories_Param>();
  SetParam(param);
  return param;
}

std::vector<base::RequestParam> PostListByCategories::GetRequestParam() const {
  return GetRequestReflectInfo(base::AnyRecord::Make<PostListByCategories_Param>());
}

std::vector<base::ResponseData> PostListByCategories::GetResponseData() const {
  return DocPageResponseData<PostListByCategories_Data>(*this);
}

base::Result PostListByCategories::Handle(const base::AnyRecord& param, const base::User* user) {
  const PostListByCategories_Param* p = param.As<PostListByCategories_Param>();
  // Anything but this action's own record type yields UnknowFail instead of a query.
  if (!p) return UnknowFail();
  service::DocPage page =
      service::DocService().GetCategoriesList(p->KeyWord, "", p->PageIndex, p->PageSize);
  return Success("success", DocPageValue<PostListByCategories_Data>(page));
}

}  // namespace vantry::api::blog
