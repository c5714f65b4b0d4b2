/*
 * Defines the document-details action. GetParam builds a Details_Param and hands it to SetParam.
 * Handle looks the slug up through DocService and answers with a Details_Data copied from the
 * document it finds. The two Type functions describe the records' fields, request parameter names
 * and JSON keys.
 */
#include "api/blog/details.h"

#include "service/docservice.h"

namespace vantry::api::blog {

const RecordType& Details_Param::Type() {
  // params:"slug" is the name FieldParamName finds, so the request parameter slug fills Slug;
  // gvalid "slug@required" reports a blank slug under the key "slug" with the required rule.
  static const RecordType type =
      RecordBuilder<Details_Param>("Details_Param")
          .Field("Slug", &Details_Param::Slug,
                 R"(params:"slug" gvalid:"slug@required" des:"文档路径")")
          .Build();
  return type;
}

// Copies every field Details_Data has; a new field needs a line here to be filled and a Field
// entry in Type to be described, or it stays at its default.
Details_Data Details_Data::FromDoc(const models::Doc& doc) {
  Details_Data data;
  data.DocId = doc.DocId;
  data.Slug = doc.Slug;
  data.Title = doc.Title;
  data.BookId = doc.BookId;
  data.BookNamespace = doc.BookNamespace;
  data.BookSlug = doc.BookSlug;
  data.BookName = doc.BookName;
  data.UserId = doc.UserId;
  data.UserName = doc.UserName;
  data.BodyMarkdown = doc.BodyMarkdown;
  data.BodyHtml = doc.BodyHtml;
  data.CreatorId = doc.CreatorId;
  data.Public = doc.Public;
  data.Status = doc.Status;
  data.LikesCount = doc.LikesCount;
  data.CommentsCount = doc.CommentsCount;
  data.CreatedAt = doc.CreatedAt;
  data.UpdatedAt = doc.UpdatedAt;
  data.Description = doc.Description;
  return data;
}

const RecordType& Details_Data::Type() {
  using D = Details_Data;
  // Fields are registered in this order, and each json tag gives the key the field has in the
  // answer.
  static const RecordType type =
      RecordBuilder<D>("Details_Data")
          .Field("DocId", &D::DocId, R"(json:"doc_id" des:"文档ID")")
          .Field("Slug", &D::Slug, R"(json:"slug" des:"文档路径")")
          .Field("Title", &D::Title, R"(json:"title" des:"标题")")
          .Field("BookId", &D::BookId, R"(json:"book_id" des:"仓库编号")")
          .Field("BookNamespace", &D::BookNamespace, R"(json:"book_namespace" des:"仓库完整路径")")
          .Field("BookSlug", &D::BookSlug, R"(json:"book_slug" des:"仓库路径")")
          .Field("BookName", &D::BookName, R"(json:"book_name" des:"仓库名称")")
          .Field("UserId", &D::UserId, R"(json:"user_id" des:"用户/团队编号")")
          .Field("UserName", &D::UserName, R"(json:"user_name" des:"用户/团队名")")
          .Field("BodyMarkdown", &D::BodyMarkdown,
                 R"(json:"body_markdown" des:"正文 Markdown 源代码，可为空")")
          .Field("BodyHtml", &D::BodyHtml, R"(json:"body_html" des:"转换过后的正文 HTML")")
          .Field("CreatorId", &D::CreatorId, R"(json:"creator_id" des:"文档创建人 User Id")")
          .Field("Public", &D::Public, R"(json:"public" des:"公开级别 [0 - 私密, 1 - 公开]")")
          .Field("Status", &D::Status, R"(json:"status" des:"状态 [0 - 草稿, 1 - 发布]")")
          .Field("LikesCount", &D::LikesCount, R"(json:"likes_count" des:"赞数量")")
          .Field("CommentsCount", &D::CommentsCount, R"(json:"comments_count" des:"评论数量")")
          .Field("CreatedAt", &D::CreatedAt, R"(json:"created_at" des:"创建时间")")
          .Field("UpdatedAt", &D::UpdatedAt, R"(json:"updated_at" des:"更新时间")")
          .Field("Description", &D::Description, R"(json:"description" des:"描述")")
          .Build();
  return type;
}

void Details::New() {
  ApiDescription = "文档详情";
  Auth = false;
  Sign = false;
  // With both verbs present, SourcesForVerbs yields Sources::All.
  Verbs = "get,post";
}

// The record starts default-constructed, so Slug stays empty until SetParam fills it.
base::AnyRecord Details::GetParam() {
  base::AnyRecord param = base::AnyRecord::Make<Details_Param>();
  SetParam(param);
  return param;
}

std::vector<base::RequestParam> Details::GetRequestParam() const {
  return GetRequestReflectInfo(base::AnyRecord::Make<Details_Param>());
}

std::vector<base::ResponseData> Details::GetResponseData() const {
  return GetResponseReflectInfo("", base::AnyRecord::Make<Details_Data>());
}

base::Result Details::Handle(const base::AnyRecord& param, const base::User* user) {
  const Details_Param* p = param.As<Details_Param>();
  // When As yields no Details_Param, the request ends in UnknowFail without any lookup.
  if (!p) return UnknowFail();
  std::optional<models::Doc> doc = service::DocService().GetBySlug(p->Slug);
  // An empty optional from GetBySlug becomes NotFound; a found document is copied through FromDoc
  // and wrapped by RecordValue.
  if (!doc) return NotFound();
  return Success("success", RecordValue(Details_Data::FromDoc(*doc)));
}

std::string Details::ReturnJson() const {
  // A fixed text; Handle never consults it.
  return R"({
  "code": 200,
  "data": {
    "body_html": "",
    "body_markdown": "",
    "book_id": 1024,
    "book_name": "技术笔记",
    "book_namespace": "vantry/notes",
    "book_slug": "notes",
    "comments_count": 0,
    "created_at": "2019-12-10 07:22:26",
    "creator_id": 0,
    "description": "",
    "doc_id": 2048,
    "likes_count": 0,
    "public": 1,
    "slug": "hello-vantry",
    "status": 0,
    "tags": "",
    "title": "你好，Vantry",
    "updated_at": "2019-12-12 09:30:00",
    "user_id": 512,
    "user_name": "vantry"
  },
  "message": "success"
})";
}

}  // namespace vantry::api::blog
