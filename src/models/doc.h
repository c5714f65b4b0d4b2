// One Yuque document: a row of the table `doc`, identified by its slug across
// all repositories, plus the HTML operations the theme calls on it (heading
// anchors, table of contents, summary). The operations only read the record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/db/db.h"
#include "framework/value/record.h"
#include "models/toc.h"

namespace vantry::models {

inline constexpr const char* TableDoc = "doc";

struct Doc {
  int64_t Id = 0;
  int64_t DocId = 0;
  std::string Slug;
  std::string Title;
  int64_t BookId = 0;
  std::string BookNamespace;
  std::string BookSlug;
  std::string BookName;
  int64_t UserId = 0;
  std::string UserName;
  std::string BodyMarkdown;
  std::string BodyHtml;
  std::string BodyLake;
  int64_t CreatorId = 0;
  int Public = 0;
  int Status = 0;
  int LikesCount = 0;
  int CommentsCount = 0;
  vantry::Time CreatedAt;
  vantry::Time UpdatedAt;
  std::string Tags;
  std::string Description;

  // HTML of the body: BodyHtml when BodyMarkdown is empty, else the Markdown
  // rendered with an id anchor on every plain heading.
  std::string Doc2Html() const;
  // Table of contents of anchored h1/h2/h3 headings in `html`.
  static TocList Content2Toc(std::string_view html);
  TocList BodyHtml2Toc() const { return Content2Toc(BodyHtml); }
  TocList Doc2Html2Toc() const { return Content2Toc(Doc2Html()); }
  // Description, or the first 300 characters of the body's text; "..." appended.
  std::string Doc2Description() const;

  // Record operations on ModelDoc(), naming every column; Update and Delete
  // address the row by Id. Each answers the database's result.
  db::Result Insert() const;
  db::Result Replace() const;
  db::Result Save() const;  // upsert: insert, or update the colliding row
  db::Result Update() const;
  db::Result Delete() const;

  static const RecordType& Type();
};

// The model of the table `doc`, made once and shared by every thread; it runs
// on the default database.
const db::Model& ModelDoc();

}  // namespace vantry::models
