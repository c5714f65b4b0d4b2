/*
 * Defines the categories action, which takes no parameters. GetParam fills and prints an empty
 * Categories_Param. Handle ignores both the parameter and the user, and turns each book in
 * BookService's list into a {name} record.
 */
#include "api/blog/categories.h"

#include "service/bookservice.h"

namespace vantry::api::blog {

const RecordType& Categories_Param::Type() {
  static const RecordType type = RecordBuilder<Categories_Param>("Categories_Param").Build();
  return type;
}

const RecordType& Categories_Data::Type() {
  static const RecordType type =
      RecordBuilder<Categories_Data>("Categories_Data")
          .Field("Name", &Categories_Data::Name, R"(json:"name" des:"名称")")
          .Build();
  return type;
}

void Categories::New() {
  ApiDescription = "获取分类列表";
  Auth = false;
  Sign = false;
  Verbs = "get,post";
}

base::AnyRecord Categories::GetParam() {
  base::AnyRecord param = base::AnyRecord::Make<Categories_Param>();
  SetParam(param);
  base::PrintLine(ToDisplayString(param.ToValue()));
  return param;
}

std::vector<base::RequestParam> Categories::GetRequestParam() const {
  return GetRequestReflectInfo(base::AnyRecord::Make<Categories_Param>());
}

std::vector<base::ResponseData> Categories::GetResponseData() const {
  return GetResponseReflectInfo("", base::AnyRecord::Make<Categories_Data>());
}

base::Result Categories::Handle(const base::AnyRecord& param, const base::User* user) {
  List names;
  // Output order follows GetList, and Name is the only field taken from each book.
  for (const auto& book : service::BookService().GetList())
    names.push_back(RecordValue(Categories_Data{book.Name}));
  return Success("success", Value(std::move(names)));
}

std::string Categories::ReturnJson() const {
  // A fixed text; Handle never consults it.
  return R"({
  "code": 200,
  "data": [
    {
      "name": "技术笔记"
    },
    {
      "name": "生活随笔"
    }
  ],
  "message": "success"
})";
}

}  // namespace vantry::api::blog
