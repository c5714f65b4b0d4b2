// The front matter (ContentHeader) and the summary/content split (ContentBody)
// of a local Markdown file.
#pragma once

#include <string>
#include <vector>

#include "framework/value/record.h"

namespace vantry::models {

struct ContentHeader {
  std::string Title;
  std::vector<std::string> Categories;
  std::vector<std::string> Tags;
  std::string Slug;
  std::string PageType;  // the record field "Type" (the name Type() describes the record)
  std::string FilePath;
  std::string Description;
  bool Draft = false;
  std::string PostTimes;
  std::vector<std::string> Images;
  bool Comment = false;
  std::string Password;
  int Weight = 0;
  std::string PublishTimes;
  bool Toc = false;
  std::string Head;
  std::string Language;

  static const RecordType& Type();
};

struct ContentBody {
  std::string Summary;
  std::string Content;
  bool More = false;

  static const RecordType& Type();
};

}  // namespace vantry::models
