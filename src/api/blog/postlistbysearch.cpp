/*
 * Implements the "v1.blog.postlistbysearch" action in the same shape as the other blog list
 * actions. Type() describes the keyword and paging fields for binding, validation and the
 * documentation pages. New() sets the description, open access and the accepted verbs. GetParam()
 * binds a fresh record from the request. Handle() turns that record into one page of DocService's
 * search.
 */
#include "api/blog/postlistbysearch.h"

#include "service/docservice.h"

namespace vantry::api::blog {

const RecordType& PostListBySearch_Param::Type() {
  using P = PostListBySearch_Param;
  static const RecordType type =
      RecordBuilder<P>("PostListBySearch_Param")
          .Field("KeyWord", &P::KeyWord, R"(params:"keyword" des:"关键字")")
          .Field("PageIndex", &P::PageIndex,
                 R"(params:"pageindex" gvalid:"pageindex@required" demo:"1" des:"页码")")
          .Field("PageSize", &P::PageSize,
                 R"(params:"pagesize" gvalid:"pagesize@required" demo:"10" des:"每页数量")")
          .Build();
  return type;
}

void PostListBySearch::New() {
  ApiDescription = "根据关键字搜索文档列表";
  Auth = false;
  Sign = false;
  Verbs = "get,post";
}

base::AnyRecord PostListBySearch::GetParam() {
  base::AnyRecord param = base::AnyRecord::Make<PostListBySearch_Param>();
  SetParam(param);
  return param;
}

std::vector<base::RequestParam> PostListBySearch::GetRequestParam() const {
  return GetRequestReflectInfo(base::AnyRecord::Make<PostListBySearch_Param>());
}

std::vector<base::ResponseData> PostListBySearch::GetResponseData() const {
  return DocPageResponseData<PostListBySearch_Data>(*this);
}

base::Result PostListBySearch::Handle(const base::AnyRecord& param, const base::User* user) {
  const PostListBySearch_Param* p = param.As<PostListBySearch_Param>();
  if (!p) return UnknowFail();
  service::DocPage page =
      service::DocService().SearchList(p->KeyWord, "", p->PageIndex, p->PageSize);
  return Success("success", DocPageValue<PostListBySearch_Data>(page));
}

}  // namespace vantry::api::blog
