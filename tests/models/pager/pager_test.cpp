/*
 * Tests Pager: the page list and numbers InitWithWindow computes for many counts and page numbers,
 * the fallbacks for bad settings, the query GetUrl rebuilds, what a template reaches through the
 * record, and the window length Init reads from the configuration. Wherever there are pages,
 * FirstPage and LastPage come out one below and one above the current page, kept within 1 and
 * TotalPages. ExpectInit runs one row and compares all five results.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/config/config.h"
#include "framework/http/request.h"
#include "models/pager.h"

namespace vantry::models {
namespace {

struct InitCase {
  int64_t page, prepage, nums, window;
  std::vector<int64_t> pages;
  int64_t total, curr, first, last;
};

http::Request RequestFor(std::string target) {
  http::RequestInit init;
  init.target = std::move(target);
  return http::Request::Make(std::move(init));
}

void ExpectInit(const InitCase& c) {
  Pager p;
  p.InitWithWindow(c.page, c.prepage, c.nums, c.window);
  // The trace names the row's inputs, because in a loop every failure is otherwise reported at the
  // same line.
  SCOPED_TRACE(testing::Message() << "page " << c.page << " prepage " << c.prepage << " nums "
                                  << c.nums << " window " << c.window);
  EXPECT_EQ(p.Pages, c.pages);
  EXPECT_EQ(p.TotalPages, c.total);
  EXPECT_EQ(p.CurrPage, c.curr);
  EXPECT_EQ(p.FirstPage, c.first);
  EXPECT_EQ(p.LastPage, c.last);
}

// The window is five pages around the current one, clipped at 1 (page 4 gives 2…6). From
// TotalPages − 3 on, here page 7 of 10, it is the last five pages.
TEST(PagerTest, WindowOfFiveOverTenPages) {
  const InitCase cases[] = {
      {1, 10, 100, 5, {1, 2, 3, 4, 5}, 10, 1, 1, 2},
      {2, 10, 100, 5, {1, 2, 3, 4, 5}, 10, 2, 1, 3},
      {3, 10, 100, 5, {1, 2, 3, 4, 5}, 10, 3, 2, 4},
      {4, 10, 100, 5, {2, 3, 4, 5, 6}, 10, 4, 3, 5},
      {5, 10, 100, 5, {3, 4, 5, 6, 7}, 10, 5, 4, 6},
      {6, 10, 100, 5, {4, 5, 6, 7, 8}, 10, 6, 5, 7},
      {7, 10, 100, 5, {6, 7, 8, 9, 10}, 10, 7, 6, 8},
      {8, 10, 100, 5, {6, 7, 8, 9, 10}, 10, 8, 7, 9},
      {9, 10, 100, 5, {6, 7, 8, 9, 10}, 10, 9, 8, 10},
      {10, 10, 100, 5, {6, 7, 8, 9, 10}, 10, 10, 9, 10},
  };
  for (const auto& c : cases) ExpectInit(c);
}

TEST(PagerTest, WindowOfFiveOverSevenPages) {
  for (int64_t c = 1; c <= 7; ++c) {
    std::vector<int64_t> want =
        c <= 3 ? std::vector<int64_t>{1, 2, 3, 4, 5} : std::vector<int64_t>{3, 4, 5, 6, 7};
    // Over seven pages the last five show from page 4 on, again TotalPages − 3.
    ExpectInit(
        {c, 10, 70, 5, want, 7, c, std::max<int64_t>(1, c - 1), std::min<int64_t>(c + 1, 7)});
  }
}

// TotalPages is the item count divided by the page size, rounded up: 11 items at 10 per page make
// 2 pages. Page numbers out of range are clamped. Pages is empty with no items or no window, and
// LastPage is 0 when there are no items.
TEST(PagerTest, EdgesOfCountsAndPageNumbers) {
  const InitCase cases[] = {
      {1, 10, 0, 5, {}, 0, 1, 1, 0},                      // nothing to page
      {1, 10, 10, 5, {1}, 1, 1, 1, 1},                    // exactly one page
      {1, 10, 11, 5, {1, 2}, 2, 1, 1, 2},                 // one more item opens a page
      {99, 10, 100, 5, {6, 7, 8, 9, 10}, 10, 10, 9, 10},  // beyond the last
      {-3, 10, 100, 5, {1, 2, 3, 4, 5}, 10, 1, 1, 2},     // below the first
      {0, 10, 100, 5, {1, 2, 3, 4, 5}, 10, 1, 1, 2},      // a non-number reads 0
      {4, 10, 100, 0, {}, 10, 4, 3, 5},                   // no window
  };
  for (const auto& c : cases) ExpectInit(c);
}

TEST(PagerTest, OurChoicesForBadSettings) {
  // A window longer than half the pages still gives that many pages inside 1…TotalPages: window 7
  // at page 8 of 8 gives 2…8. A page size below 1 is read as 10, so 25 items make 3 pages.
  const InitCase cases[] = {
      // A long window near the start stays within 1…TotalPages.
      {3, 10, 80, 6, {1, 2, 3, 4, 5, 6}, 8, 3, 2, 4},
      {8, 10, 80, 7, {2, 3, 4, 5, 6, 7, 8}, 8, 8, 7, 8},
      // A negative window counts as 0.
      {2, 10, 100, -4, {}, 10, 2, 1, 3},
      // A page size below 1 counts as 10.
      {2, 0, 25, 5, {1, 2, 3}, 3, 2, 1, 3},
      {1, -5, 25, 5, {1, 2, 3}, 3, 1, 1, 2},
  };
  for (const auto& c : cases) ExpectInit(c);
  // EffectivePageSize keeps a positive size and answers kDefaultPageSize for 0 or a negative size.
  EXPECT_EQ(EffectivePageSize(0, "app.listPageSize"), kDefaultPageSize);
  EXPECT_EQ(EffectivePageSize(-1, "app.listPageSize"), kDefaultPageSize);
  EXPECT_EQ(EffectivePageSize(7, "app.listPageSize"), 7);
}

TEST(PagerTest, GetUrlReplacesPageAndSortsTheQuery) {
  struct Case {
    std::string target;
    int64_t n;
    std::string want;
  } cases[] = {
      {"/search?keyword=tea&page=1", 3, "/search?keyword=tea&page=3"},
      {"/categories/travel", 3, "/categories/travel?page=3"},
      {"/?lang=en&a=1", 3, "/?a=1&lang=en&page=3"},
      {"/post/?page=2&page=5", 1, "/post?page=1"},  // normalised path, every page value replaced
      {"/search?keyword=%E8%8C%B6+time&tag=b&tag=a", 2,
       "/search?keyword=%E8%8C%B6+time&page=2&tag=b&tag=a"},
      {"/categories/a%20b%2Fc?x=%26", 2, "/categories/a%20b%2Fc?page=2&x=%26"},
  };
  // GetUrl normalises the path (a trailing slash is dropped), removes every earlier page value and
  // adds page=n. It sorts parameters by name, while repeated values keep their order and escapes
  // stay as received.
  for (const auto& c : cases) {
    http::Request request = RequestFor(c.target);
    Pager p;
    p.SetNavPage(PageNav::FromRequest(request, 100, 10, 1));
    EXPECT_EQ(p.GetUrl(c.n), c.want) << c.target;
  }
}

TEST(PagerTest, TemplatesReachTheNumbersAndGetUrl) {
  http::Request request = RequestFor("/search?keyword=tea");
  Pager p;
  p.SetNavPage(PageNav::FromRequest(request, 30, 10, 2));
  // With 30 items at 10 per page, the window of 5 is clipped to the three pages.
  p.InitWithWindow(2, 10, 30, 5);
  Value v = RecordValue(p);
  const RecordType& type = *v.AsRecord().type;
  const void* object = v.AsRecord().object.get();
  EXPECT_EQ(type.FindField("TotalPages")->get(object), Value(3));
  EXPECT_EQ(type.FindField("CurrPage")->get(object), Value(2));
  EXPECT_EQ(ToDisplayString(type.FindField("Pages")->get(object)), "[1 2 3]");
  const Value arg[] = {Value(3)};
  EXPECT_EQ(type.FindMethod("GetUrl")->call(object, arg), Value("/search?keyword=tea&page=3"));
  // GetUrl given a non-integer throws ValueError, and navPage has no field in the record.
  const Value bad[] = {Value("three")};
  EXPECT_THROW(type.FindMethod("GetUrl")->call(object, bad), ValueError);
  EXPECT_EQ(type.FindField("navPage"), nullptr);
}

TEST(PagerTest, InitReadsTheWindowLengthFromTheConfiguration) {
  namespace fs = std::filesystem;
  // The directory name carries the process id, so concurrent test processes do not share one
  // config.toml.
  const fs::path dir = fs::temp_directory_path() / ("vantry-pager-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto& store = config::Store::Instance();
  store.SetSearchDirs({dir.string()});
  struct Case {
    std::string file;
    std::vector<int64_t> want;
  } cases[] = {
      {"[app]\ntitle = \"t\"\n", {2, 3, 4, 5, 6}},  // default 5
      {"[app]\npagerLen = 3\n", {2, 3, 4}},
      {"[app]\npagerLen = 0\n", {}},
  };
  for (const auto& c : cases) {
    std::ofstream(dir / "config.toml") << c.file;
    // Reload makes the store read the file just written. Init then takes pagerLen from [app]: 5
    // when the key is absent, and no page list when it is 0.
    store.Reload();
    Pager p;
    p.Init(4, 10, 100);
    EXPECT_EQ(p.Pages, c.want) << c.file;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vantry::models
