/*
 * Serves the blog's pages: the home list, the year-grouped post archive, the category list and
 * search, keyword search and post details. Each handler calls SetRequest first, reads page and
 * keyword values from the request and queries DocService or BookService. It packs the results into
 * a Map with a `code` naming the page and hands that to RenderByLayout with the theme's template.
 * List pages share a pager built from the request, page, size and total count.
 */
#include "controller/blog.h"

#include <algorithm>

#include "framework/config/config.h"
#include "models/book.h"
#include "models/pager.h"
#include "service/bookservice.h"
#include "service/docservice.h"

namespace vantry::controller {
namespace {

Value DocList(const std::vector<models::Doc>& docs) {
  List list;
  list.reserve(docs.size());
  for (const auto& doc : docs) list.push_back(RecordValue(doc));
  return Value(std::move(list));
}

int64_t PageSize(std::string_view key) {
  // Both the configured value and its key go to models::EffectivePageSize, which settles the size
  // used.
  return models::EffectivePageSize(config::Int(key), key);
}

Value MakePager(const http::Request& request, int64_t page, int64_t size, int64_t count) {
  models::Pager pager;
  // The navigation part is set from the request before Init fills in the page numbers.
  pager.SetNavPage(models::PageNav::FromRequest(request, count, size, page));
  pager.Init(page, size, count);
  return RecordValue(std::move(pager));
}

}  // namespace

Value YearMap(const std::vector<models::Doc>& docs) {
  OrderedMap years;
  for (const auto& doc : docs) {
    int64_t year = 0;
    // Docs with an invalid creation time are filed under year 0.
    if (doc.CreatedAt.valid) {
      Time local = doc.CreatedAt;
      local.utc = false;
      // The year is read from a copy with utc cleared, leaving the doc itself untouched.
      year = local.Breakdown().year;
    }
    // At creates a null entry for a new year, which becomes an empty list on first use.
    Value& list = years.At(Value(year));
    if (list.IsNull()) list = Value(List{});
    list.MutableList().push_back(RecordValue(doc));
  }
  // Stable sort: newest year first, year 0 last, and docs keep their input order within a year.
  // Example: years 2021, 0, 2023 are ordered 2023, 2021, 0.
  std::stable_sort(years.entries.begin(), years.entries.end(), [](const auto& a, const auto& b) {
    int64_t ya = a.first.AsInt(), yb = b.first.AsInt();
    if ((ya == 0) != (yb == 0)) return yb == 0;  // the year 0 goes last
    return ya > yb;
  });
  return Value(std::move(years));
}

void Blog::Index(http::Request& request, http::Response& response) {
  SetRequest(request, response);
  const int64_t page = request.GetInt("page", 1);
  const int64_t size = PageSize("app.indexPageSize");
  // The `lang` parameter, or else app.defaultLanguage, becomes I18nLanguage, which makes
  // RenderByLayout translate the page.
  const std::string lang = request.GetString("lang", config::String("app.defaultLanguage"));

  service::DocPage result = service::DocService().GetPostList("", page, size);
  Map data;
  data.emplace("dataList", DocList(result.list));
  data.emplace("pager", MakePager(request, page, size, result.count));
  data.emplace("code", Value("home"));
  data.emplace("I18nLanguage", Value(lang));
  RenderByLayout(ConvertThemePath("index.html"), std::move(data));
}

void Blog::Post(http::Request& request, http::Response& response) {
  SetRequest(request, response);
  const int64_t page = request.GetInt("page", 1);
  const int64_t size = PageSize("app.listPageSize");

  service::DocPage result = service::DocService().GetPostList("", page, size);
  Map data;
  // The archive shows this page's docs grouped by year, plus the total count.
  data.emplace("dataMap", YearMap(result.list));
  data.emplace("postCount", Value(result.count));
  data.emplace("pager", MakePager(request, page, size, result.count));
  data.emplace("code", Value("post"));
  RenderByLayout(ConvertThemePath("post.html"), std::move(data));
}

void Blog::Categories(http::Request& request, http::Response& response) {
  SetRequest(request, response);
  List books;
  for (auto& book : service::BookService().GetList()) books.push_back(RecordValue(book));
  Map data;
  data.emplace("code", Value("categories"));
  data.emplace("dataList", Value(std::move(books)));
  RenderByLayout(ConvertThemePath("categories.html"), std::move(data));
}

void Blog::CategoriesSearch(http::Request& request, http::Response& response) {
  SetRequest(request, response);
  const int64_t page = request.GetInt("page", 1);
  const std::string keyword = request.GetString("keyword");
  const int64_t size = PageSize("app.listPageSize");

  service::DocPage result = service::DocService().GetCategoriesList(keyword, "", page, size);
  Map data;
  data.emplace("dataMap", YearMap(result.list));
  data.emplace("postCount", Value(result.count));
  data.emplace("pager", MakePager(request, page, size, result.count));
  data.emplace("code", Value("categories"));
  RenderByLayout(ConvertThemePath("categories_search.html"), std::move(data));
}

void Blog::Search(http::Request& request, http::Response& response) {
  SetRequest(request, response);
  const int64_t page = request.GetInt("page", 1);
  const int64_t size = PageSize("app.listPageSize");
  const std::string keyword = request.GetString("keyword");

  service::DocPage result = service::DocService().SearchList(keyword, "", page, size);
  Map data;
  data.emplace("dataList", DocList(result.list));
  data.emplace("pager", MakePager(request, page, size, result.count));
  data.emplace("code", Value("search"));
  data.emplace("keyword", Value(keyword));
  RenderByLayout(ConvertThemePath("search.html"), std::move(data));
}

void Blog::PostDetails(http::Request& request, http::Response& response) {
  SetRequest(request, response);
  Map data = Details(request, "post");
  data.insert_or_assign("code", Value("post_details"));
  RenderByLayout(ConvertThemePath("post_details.html"), std::move(data));
}

Map Blog::Details(http::Request& request, std::string_view kind) {
  Map data;
  service::DocService docs;
  std::optional<models::Doc> doc = docs.GetBySlug(request.GetString("slug"));
  if (!doc) Resp->Redirect("/");

  data.emplace("canShow", Value(true));
  // Title and description feed GetTitle and GetDescription, replacing the site defaults in the
  // layout.
  SetTitle(doc->Title);
  SetDescription(doc->Description);
  if (kind == "post") {
    // Neighbours are looked up only for posts; a missing one is stored as a null Value.
    std::optional<models::Doc> prev = docs.GetPrev(*doc);
    std::optional<models::Doc> next = docs.GetNext(*doc);
    data.emplace("prexModel", prev ? RecordValue(*prev) : Value());
    data.emplace("nextModel", next ? RecordValue(*next) : Value());
  }
  // The doc is moved only after prev and next were looked up from it.
  data.emplace("model", RecordValue(std::move(*doc)));
  return data;
}

}  // namespace vantry::controller
