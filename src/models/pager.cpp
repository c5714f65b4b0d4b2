/*
 * Builds the page-link row of list pages. PageNav::FromRequest records the request's address and
 * query. Pager::InitWithWindow turns a page number, page size and item count into the page total,
 * the current page, its neighbours and a window of page numbers. GetUrl then rebuilds a page
 * address from the recorded path and query. EffectivePageSize puts kDefaultPageSize in place of an
 * unusable configured size and logs each bad key once across threads, and Type exposes the fields
 * and GetUrl to templates.
 */
#include "models/pager.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "framework/config/config.h"
#include "framework/log/log.h"

namespace vantry::models {
namespace {

// The decoded, normalised path escaped again segment by segment.
std::string EscapedPath(std::string_view path) {
  std::string out;
  size_t start = 0;
  // Looping while start <= size lets a trailing slash give an empty last segment. For "a/b" the
  // segments are "a" (slash at 1) and "b" (slash set to 3), and start then becomes 4, which ends
  // the loop.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    out += http::PathEscape(path.substr(start, slash - start));
    if (slash < path.size()) out += '/';
    start = slash + 1;
  }
  // An empty path leaves `out` empty, and that becomes "/".
  return out.empty() ? "/" : out;
}

// The path as the client wrote it when that spelling still names the request's
// path (so "%2F" inside a segment survives); else the path escaped again.
std::string AddressPath(const http::Request& request) {
  std::string_view raw = request.RequestURI();
  // The query and fragment are cut off before the spelling is compared with the decoded path.
  raw = raw.substr(0, raw.find_first_of("?#"));
  while (raw.size() > 1 && raw.back() == '/') raw.remove_suffix(1);
  if (!raw.empty() && raw.front() == '/') {
    // The raw spelling is kept only when it decodes to exactly request.Path(); a failed decode or
    // any difference falls back to escaping the path again.
    if (auto decoded = http::PathUnescape(raw); decoded && *decoded == request.Path()) {
      return std::string(raw);
    }
  }
  return EscapedPath(request.Path());
}

// Clamping the reserve to 0 keeps a negative count from turning into a huge size_t; such a count
// gives an empty vector.
std::vector<int64_t> Run(int64_t from, int64_t count) {
  std::vector<int64_t> out;
  out.reserve(static_cast<size_t>(std::max<int64_t>(count, 0)));
  for (int64_t i = 0; i < count; ++i) out.push_back(from + i);
  return out;
}

}  // namespace

PageNav PageNav::FromRequest(const http::Request& request, int64_t total, int64_t page_size,
                             int64_t current) {
  return PageNav{total, page_size, current, AddressPath(request), request.RawQuery()};
}

// Each bad key is remembered in a process-wide set guarded by a mutex, so the error is logged once
// per key even when several threads meet it; the log call runs outside the lock.
int64_t EffectivePageSize(int64_t configured, std::string_view config_key) {
  if (configured >= 1) return configured;
  static std::mutex mu;
  static std::set<std::string, std::less<>> reported;
  bool first = false;
  {
    std::lock_guard lock(mu);
    first = reported.emplace(config_key).second;
  }
  if (first) {
    log::Error("configuration error:", config_key, "is", configured,
               "but must be at least 1; using", kDefaultPageSize);
  }
  return kDefaultPageSize;
}

void Pager::Init(int64_t page, int64_t prepage, int64_t nums) {
  InitWithWindow(page, prepage, nums, config::Int("app.pagerLen", 5));
}

void Pager::InitWithWindow(int64_t page, int64_t prepage, int64_t nums, int64_t window) {
  if (prepage < 1) prepage = kDefaultPageSize;
  const int64_t L = std::max<int64_t>(window, 0);
  // Page count rounded up: 23 items at 10 per page give 3, and zero or fewer items give 0.
  const int64_t T = nums > 0 ? (nums + prepage - 1) / prepage : 0;
  int64_t c = page;
  // Clamping to T first and then to 1 makes CurrPage 1 when T is 0.
  if (c > T) c = T;
  if (c < 1) c = 1;

  TotalPages = T;
  CurrPage = c;
  // The previous and next pages stop at 1 and T; when T is 0, LastPage is 0.
  FirstPage = std::max<int64_t>(1, c - 1);
  LastPage = std::min(c + 1, T);

  if (T <= L) {
    Pages = Run(1, T);
    return;
  }
  int64_t start;
  // With T = 20 and L = 5, pages 1 and 2 show 1–5 and page 10 starts at 8 (8–12). Pages 15 and 16
  // start at c − 2 (13–17 and 14–18), and from page 17 on the window is the last five pages,
  // 16–20.
  if (c <= 2) {
    start = 1;
  } else if (c >= T - L) {
    start = (c == T - L || c == T - L + 1) ? c - L / 2 : T - L + 1;
  } else {
    start = c - 2;
  }
  // Keep the window inside 1…T (a long window near the start could leave it).
  start = std::clamp<int64_t>(start, 1, T - L + 1);
  // Here T > L, so Pages always holds exactly L numbers.
  Pages = Run(start, L);
}

// Any existing page values are replaced by the single value n, and the other parameters keep
// theirs.
std::string Pager::GetUrl(int64_t n) const {
  http::Params params = http::ParseQuery(navPage.query);
  params["page"] = {std::to_string(n)};
  return navPage.path + "?" + http::EncodeQuery(params);
}

// Built on the first call as a function-local static and shared afterwards.
const RecordType& Pager::Type() {
  static const RecordType type =
      RecordBuilder<Pager>("Pager")
          .Field("Pages", &Pager::Pages)
          .Field("TotalPages", &Pager::TotalPages)
          .Field("FirstPage", &Pager::FirstPage)
          .Field("LastPage", &Pager::LastPage)
          .Field("CurrPage", &Pager::CurrPage)
          .Method("GetUrl",
                  [](const Pager& p, std::span<const Value> args) {
                    // A float argument is truncated toward zero, so 2.9 gives page 2; no argument,
                    // several arguments or a non-number throw ValueError.
                    if (args.size() != 1 || !args[0].IsNumber())
                      throw ValueError("GetUrl: want one page number");
                    int64_t n =
                        args[0].IsInt() ? args[0].AsInt() : static_cast<int64_t>(args[0].AsFloat());
                    return Value(p.GetUrl(n));
                  })
          .Build();
  return type;
}

}  // namespace vantry::models
