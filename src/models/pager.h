// The page-link row of the website's list pages: the number of pages, the
// current page, its neighbours, a short window of page numbers around it, and
// the address of any page built from the address of the current request.
//
// A Pager belongs to one request. Fill it with SetNavPage, then Init; after that
// it is only read (templates reach TotalPages, CurrPage, FirstPage, LastPage,
// Pages and `.GetUrl n` through its record description).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/http/request.h"
#include "framework/value/record.h"

namespace vantry::models {

// The pagination object: the numbers a list was cut with and the address of the
// request that asked for it. Only the address is used to build page addresses.
struct PageNav {
  int64_t total = 0;      // number of items
  int64_t page_size = 0;  // items per page
  int64_t current = 0;    // requested page number, as the request gave it
  std::string path;       // request path in its escaped form ("/categories/a%20b")
  std::string query;      // raw query, without "?"

  static PageNav FromRequest(const http::Request& request, int64_t total, int64_t page_size,
                             int64_t current);
};

struct Pager {
  PageNav navPage;
  std::vector<int64_t> Pages;  // window of page numbers, ascending, within 1…TotalPages
  int64_t TotalPages = 0;
  int64_t FirstPage = 0;  // the "previous" page, at least 1
  int64_t LastPage = 0;   // the "next" page, at most TotalPages
  int64_t CurrPage = 0;   // between 1 and TotalPages (1 when there are no pages)

  void SetNavPage(PageNav nav) { navPage = std::move(nav); }

  // Fills every field but navPage from the requested page number (not validated),
  // the page size and the number of items, with the window length read from
  // `app.pagerLen` (default 5).
  void Init(int64_t page, int64_t prepage, int64_t nums);
  // The same with an explicit window length. A page size below 1 counts as
  // kDefaultPageSize; a negative window length as 0.
  void InitWithWindow(int64_t page, int64_t prepage, int64_t nums, int64_t window);

  // The current request's escaped path, "?", and its query with `page` set to n
  // (names ascending, values in arrival order, all percent-encoded).
  std::string GetUrl(int64_t n) const;

  static const RecordType& Type();
};

inline constexpr int64_t kDefaultPageSize = 10;

// A configured page size made usable: values below 1 become kDefaultPageSize,
// and the first such value of each key is logged as a configuration error.
int64_t EffectivePageSize(int64_t configured, std::string_view config_key);

}  // namespace vantry::models
