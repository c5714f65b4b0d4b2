// The document item of the list actions (PostList_Data, PostListByCategories_Data
// and PostListBySearch_Data share this one layout) and the pieces the three list
// actions have in common: the {count, list} answer, its metadata rows and its
// example answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/base/baseapi.h"
#include "framework/value/record.h"
#include "models/doc.h"
#include "service/docservice.h"

namespace vantry::api::blog {

// One document of a list answer, copied field by field from models::Doc.
// `Name` gives the record type's name (for example "PostList_Data").
template <class Name>
struct DocItem {
  int64_t DocId = 0;
  std::string Slug;
  std::string Title;
  int64_t BookId = 0;
  std::string BookNamespace;
  std::string BookSlug;
  std::string BookName;
  int64_t UserId = 0;
  std::string UserName;
  int64_t CreatorId = 0;
  int Public = 0;
  int Status = 0;
  int LikesCount = 0;
  int CommentsCount = 0;
  vantry::Time CreatedAt;
  vantry::Time UpdatedAt;
  std::string Description;

  static DocItem FromDoc(const models::Doc& doc) {
    DocItem item;
    item.DocId = doc.DocId;
    item.Slug = doc.Slug;
    item.Title = doc.Title;
    item.BookId = doc.BookId;
    item.BookNamespace = doc.BookNamespace;
    item.BookSlug = doc.BookSlug;
    item.BookName = doc.BookName;
    item.UserId = doc.UserId;
    item.UserName = doc.UserName;
    item.CreatorId = doc.CreatorId;
    item.Public = doc.Public;
    item.Status = doc.Status;
    item.LikesCount = doc.LikesCount;
    item.CommentsCount = doc.CommentsCount;
    item.CreatedAt = doc.CreatedAt;
    item.UpdatedAt = doc.UpdatedAt;
    item.Description = doc.Description;
    return item;
  }

  static const RecordType& Type() {
    static const RecordType type =
        RecordBuilder<DocItem>(Name::kName)
            .Field("DocId", &DocItem::DocId, R"(json:"doc_id" des:"文档ID")")
            .Field("Slug", &DocItem::Slug, R"(json:"slug" des:"文档路径")")
            .Field("Title", &DocItem::Title, R"(json:"title" des:"标题")")
            .Field("BookId", &DocItem::BookId, R"(json:"book_id" des:"仓库编号")")
            .Field("BookNamespace", &DocItem::BookNamespace,
                   R"(json:"book_namespace" des:"仓库完整路径")")
            .Field("BookSlug", &DocItem::BookSlug, R"(json:"book_slug" des:"仓库路径")")
            .Field("BookName", &DocItem::BookName, R"(json:"book_name" des:"仓库名称")")
            .Field("UserId", &DocItem::UserId, R"(json:"user_id" des:"用户/团队编号")")
            .Field("UserName", &DocItem::UserName, R"(json:"user_name" des:"用户/团队名")")
            .Field("CreatorId", &DocItem::CreatorId,
                   R"(json:"creator_id" des:"文档创建人 User Id")")
            .Field("Public", &DocItem::Public,
                   R"(json:"public" des:"公开级别 [0 - 私密, 1 - 公开]")")
            .Field("Status", &DocItem::Status, R"(json:"status" des:"状态 [0 - 草稿, 1 - 发布]")")
            .Field("LikesCount", &DocItem::LikesCount, R"(json:"likes_count" des:"赞数量")")
            .Field("CommentsCount", &DocItem::CommentsCount,
                   R"(json:"comments_count" des:"评论数量")")
            .Field("CreatedAt", &DocItem::CreatedAt, R"(json:"created_at" des:"创建时间")")
            .Field("UpdatedAt", &DocItem::UpdatedAt, R"(json:"updated_at" des:"更新时间")")
            .Field("Description", &DocItem::Description, R"(json:"description" des:"描述")")
            .Build();
    return type;
  }
};

// The answer data of a list action: {"count": total, "list": [items…]}, the
// list an empty array (never null) when the page is empty.
template <class Item>
vantry::Value DocPageValue(const service::DocPage& page) {
  List items;
  items.reserve(page.list.size());
  for (const auto& doc : page.list) items.push_back(RecordValue(Item::FromDoc(doc)));
  Map data;
  data.emplace("count", Value(page.count));
  data.emplace("list", Value(std::move(items)));
  return Value(std::move(data));
}

// The metadata of a list answer: "count" (int, "数据总数"), then one row per
// item field prefixed "list/".
template <class Item>
std::vector<base::ResponseData> DocPageResponseData(const base::BaseApi& action) {
  std::vector<base::ResponseData> rows{{"count", "int", "数据总数"}};
  for (auto& row : action.GetResponseReflectInfo("list/", base::AnyRecord::Make<Item>()))
    rows.push_back(std::move(row));
  return rows;
}

// The example answer shared by the three list actions.
const std::string& DocPageExample();

}  // namespace vantry::api::blog
