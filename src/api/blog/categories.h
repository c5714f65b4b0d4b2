// The action "v1.blog.categories": the names of the public repositories.
#pragma once

#include <string>
#include <vector>

#include "api/base/baseapi.h"
#include "framework/value/record.h"

namespace vantry::api::blog {

// No parameters.
struct Categories_Param {
  static const RecordType& Type();
};

struct Categories_Data {
  std::string Name;

  static const RecordType& Type();
};

class Categories : public base::ClonableApi<Categories> {
 public:
  void New() override;
  // Also prints the (empty) record on one line to standard output.
  base::AnyRecord GetParam() override;
  std::vector<base::RequestParam> GetRequestParam() const override;
  std::vector<base::ResponseData> GetResponseData() const override;
  // Success with one {name} per public repository (an empty array when none).
  base::Result Handle(const base::AnyRecord& param, const base::User* user) override;
  std::string ReturnJson() const override;
};

}  // namespace vantry::api::blog
