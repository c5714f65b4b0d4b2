/*
 * Implements the "v1.blog.postlist" action on the shared action base. Type() describes the
 * parameter record field by field, with request name, validation rule and demo value, for binding
 * and for the documentation pages. New() sets the description, open access and accepted verbs.
 * GetParam() makes a record and lets SetParam fill it from the request. Handle() reads that record
 * and wraps the page that DocService returns.
 */
#include "api/blog/postlist.h"

#include "service/docservice.h"

namespace vantry::api::blog {

const RecordType& PostList_Param::Type() {
  static const RecordType type =
      RecordBuilder<PostList_Param>("PostList_Param")
          .Field("PageIndex", &PostList_Param::PageIndex,
                 R"(params:"pageindex" gvalid:"pageindex@required" demo:"1" des:"页码")")
          .Field("PageSize", &PostList_Param::PageSize,
                 R"(params:"pagesize" gvalid:"pagesize@required" demo:"10" des:"每页数量")")
          .Build();
  return type;
}

void PostList::New() {
  ApiDescription = "文档列表";
  Auth = false;
  Sign = false;
  Verbs = "get,post";
}

base::AnyRecord PostList::GetParam() {
  base::AnyRecord param = base::AnyRecord::Make<PostList_Param>();
  SetParam(param);
  return param;
}

std::vector<base::RequestParam> PostList::GetRequestParam() const {
  return GetRequestReflectInfo(base::AnyRecord::Make<PostList_Param>());
}

std::vector<base::ResponseData> PostList::GetResponseData() const {
  return DocPageResponseData<PostList_Data>(*this);
}

base::Result PostList::Handle(const base::AnyRecord& param, const base::User* user) {
  const PostList_Param* p = param.As<PostList_Param>();
  // A record of any other type yields UnknowFail, and no query is made.
  if (!p) return UnknowFail();
  service::DocPage page = service::DocService().GetPostList("", p->PageIndex, p->PageSize);
  return Success("success", DocPageValue<PostList_Data>(page));
}

}  // namespace vantry::api::blog
