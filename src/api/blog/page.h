// The action "v1.blog.page": one local Markdown page of `setting.pagePath`,
// by its name, with its title and its body as HTML.
//
// Only files directly in the page directory are reachable: a name holding "/",
// "\", ".." or a NUL byte, or an unset page directory, answers not found
// without touching the file system.
#pragma once

#include <string>
#include <vector>

#include "api/base/baseapi.h"
#include "framework/value/record.h"

namespace vantry::api::blog {

struct Page_Param {
  std::string Slug;

  static const RecordType& Type();
};

struct Page_Data {
  std::string Title;
  std::string BodyHtml;

  static const RecordType& Type();
};

class Page : public base::ClonableApi<Page> {
 public:
  void New() override;
  base::AnyRecord GetParam() override;
  std::vector<base::RequestParam> GetRequestParam() const override;
  std::vector<base::ResponseData> GetResponseData() const override;
  // Success with the page's title and HTML; NotFound for a missing file.
  base::Result Handle(const base::AnyRecord& param, const base::User* user) override;
  std::string ReturnJson() const override;
};

}  // namespace vantry::api::blog
